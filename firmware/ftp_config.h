// FTP server control. panelapp never talks to the FTP server (vsftpd,
// started per connection by inetd); it steers it through files only: the
// server's configuration, its user list, the inetd and services tables, a
// system account with its password, flag files in "/usr/local", the login
// lock-out record and the TLS material in "/dev/shm". Account programs
// (adduser, deluser, passwd) run through the board's command runner with
// argument vectors; a password goes on passwd's input and is never logged.
// Main thread only.
#pragma once

#include "store/machine_config.h"

#if PANEL_HAS_ETHERNET
// The FTP server's settings, handed over one by one and written together.
void ftp_get_init_config(FTP_CONFIG* ftp);
int ftp_set_ftp_enable(int enabled);
int ftp_set_anonymous(int anonymous);
int ftp_set_user_name(const char* name);
int ftp_set_user_pass(const char* pass);
int ftp_set_idle_time(int seconds);
int ftp_set_ftp_ctrl_port(int port);
int ftp_set_ssl(int enabled);
int ftp_write_config();
// Reads and rewrites the server line of "/etc/inetd.conf" and the port line
// of "/etc/services"; 0, or -1 when a file cannot be opened.
int ftp_get_inetd_config();
int ftp_set_inetd_config(int enabled);
int ftp_get_service_config();
int ftp_set_service_config(int port);
// Puts the module's table back to the values the panel starts with.
void init_ftp_config();
#endif

#if PANEL_HAS_ETHERNET
// The configuration's FTP part as it was at start, for later comparison.
extern FTP_CONFIG g_ftp_conf_bk;
#endif

int ftp_get_config();
int ftp_clear_transfer_prohibited_flag();
int ftp_clear_unable_connect_flag();
int init_ftp_cipher_data();

// The FTP login lock-out record shared with the FTP server.
#if PANEL_HAS_ETHERNET
typedef struct _QV_FTP_SHARE_DATA {
    uint16_t login_fails;
    uint16_t lockout_time; // seconds; the server sets it, the panel ends it
} QV_FTP_SHARE_DATA;
static_assert(sizeof(QV_FTP_SHARE_DATA) == 4);
// The mapped record; null when it could not be mapped.
extern QV_FTP_SHARE_DATA* pFtpShareData;
void make_ftp_share_data();
// An FTP server process is transferring.
extern "C" BOOL ftp_check_state_is_busy();
extern "C" int ftp_set_transfer_prohibited_flag();
// Ends every running FTP server process.
int ftp_kill_process();
// Creates the flag file that makes the server refuse connections.
int ftp_set_unable_connect_flag();
#endif
