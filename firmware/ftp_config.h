// FTP server configuration.
#pragma once

#include "store/machine_config.h"

#if PANEL_HAS_ETHERNET
// The configuration's FTP part as it was at start, for later comparison.
extern FTP_CONFIG g_ftp_conf_bk;
#endif

int ftp_get_config();
int ftp_clear_transfer_prohibited_flag();
int ftp_clear_unable_connect_flag();
int init_ftp_cipher_data();
