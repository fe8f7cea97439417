// The machine configuration: the one decoded copy of the configuration file
// (PLC models and stations, link and port parameters, basic-communication
// areas, paging, clock, hold devices, histories, LCD, SD card, security,
// multi-panel and 1:N links, FTP and the panel's own network settings), and
// the decoder that fills it from the stored file.
//
// Layout notes
// - Multi-byte numbers in the record are in the processor's byte order.
// - PLC_DEVICE, BASIC_INFO, PORT_PARAM, PORT_PARAM_ETHER and NETCONF_PLC_INFO
//   are packed. BASIC_INFO and the two PORT_PARAM blocks are copied byte for
//   byte into the link settings the driver plug-ins read, so those layouts
//   are shared with the plug-ins.
// - Every other member record keeps the natural alignment of the target.
// - Name members point into the stored configuration file in the data image
//   (the record is never written to a file or handed to a plug-in as a
//   whole). They are real pointers: on the 32-bit target the record has the
//   sizes the rest of the panel is laid out for (16,232 bytes; QV350 6,732),
//   on a 64-bit host the pointer members are wider and the record grows; both
//   sizes are asserted below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "kernel/model.h"
#include "kernel/types.h"
#include "plccom/plc_device.h"

// ---------------------------------------------------------------------------
// Records shared with the driver side (packed)

// The link records (SIO_PARAM, PORT_PARAM, BASIC_INFO, ...) are the ones the
// driver plug-ins read; they are defined once with the port records.
#include "plccom/plc_port.h"
typedef BASIC_COM_AREA BASIC_COM;
typedef ON_ERROR_PARAM ON_ERROR;
static_assert(sizeof(BASIC_INFO) == 6 + 2 * sizeof(PLC_DEVICE));
static_assert(sizeof(ON_ERROR) == 3);

typedef struct _PORT_PARAM_ETHER {
    uint8_t setting;
    uint8_t method;
    uint8_t ipv4_dhcp;      // 1 DHCP, 0 fixed address
    uint32_t ipv4_addr;     // first dotted octet in the most significant byte
    uint32_t ipv4_mask;
    uint32_t ipv4_gw;
    uint16_t ipv4_port;     // the panel's TCP tool port
    uint8_t ipv6_dhcp;
    uint8_t ipv6_addr[16];
    uint8_t ipv6_mask;
    uint8_t ipv6_gw[16];
    uint16_t ipv6_port;
    ON_ERROR on_error;
    uint8_t reserve[8];
    uint8_t mac_addr[6];
} PACKED PORT_PARAM_ETHER;
static_assert(sizeof(PORT_PARAM_ETHER) == 70);

// One entry of the 1:N PLC list. conn_info is read either as the bytes
// {port_no, plc_idx} or, for ZB7 units, as a little-endian 16-bit value with
// the station index in bits 0-9 and the port number in bits 10-15.
typedef struct _NETCONF_PLC_INFO {
    union {
        uint16_t conn_info;
        struct {
            uint8_t port_no;
            uint8_t plc_idx;
        } PACKED conn;
    } PACKED;
    uint8_t name_size;
    const char* name;
} PACKED NETCONF_PLC_INFO;
static_assert(sizeof(NETCONF_PLC_INFO) == 3 + sizeof(const char*));

// ---------------------------------------------------------------------------
// The other member records (natural alignment)

typedef struct _RS485_PARAM {
    uint16_t wait_msec;     // turnaround wait
} RS485_PARAM;

typedef struct _COM_CONFIG {
    PORT_PARAM com_port;
    PORT_PARAM tool_port;
    RS485_PARAM rs485;
#if PANEL_HAS_ETHERNET
    PORT_PARAM_ETHER ether_port;
#endif
} COM_CONFIG;

constexpr int AUTO_PAGING_GROUP_MAX = 1024;

typedef struct _PAGING_GROUPS {
    uint16_t curr_screen;
    uint8_t disp_sec;
    uint16_t jump_screen;
} PAGING_GROUPS;

typedef struct _AUTO_PAGING {
    uint16_t group_cnt;
    PAGING_GROUPS group[AUTO_PAGING_GROUP_MAX];
} AUTO_PAGING;

typedef struct _STARTUP_SCREEN {
    uint16_t screen_no;
    uint8_t delay_sec;
} STARTUP_SCREEN;

typedef struct _VARIOUS_CONFIG {
    int8_t backlight_min;   // backlight idle time in minutes, 0 never
    uint8_t flags;          // bit 0 touch beep, bit 1 low-battery warning, bit 3 PLC language device
    PLC_DEVICE lang_device;
    uint8_t summer_time;
} VARIOUS_CONFIG;

typedef struct _CLOCK_REFER {
    uint8_t setting;        // 1 own clock, 2 PLC clock in seven words, else PLC clock in BCD bytes
    PLC_DEVICE device;
} CLOCK_REFER;

typedef struct _CLOCK_OUTPUT {
    uint8_t setting;        // 0 no output, 2 seven words, else BCD bytes
    PLC_DEVICE device;
} CLOCK_OUTPUT;

typedef struct _CLOCK_CONFIG {
    CLOCK_REFER refer;
    CLOCK_OUTPUT output;
} CLOCK_CONFIG;

typedef struct _HOLD_INN_DEVICE {
    uint8_t hold;           // bit 0: regist is the register hold boundary; bit 4: relay the relay boundary
    PLC_DEVICE regist;
    PLC_DEVICE relay;
} HOLD_INN_DEVICE;

typedef struct _HOLD_PLC_DEVICE {
    uint8_t hold;           // 0 off
    PLC_DEVICE device;
    uint8_t words;
} HOLD_PLC_DEVICE;

typedef struct _HOLD_DEVICE {
    HOLD_INN_DEVICE inn;
    HOLD_PLC_DEVICE plc;
} HOLD_DEVICE;

typedef struct _RECIPE_CONFIG {
    uint8_t setting;        // 0 off
    PLC_DEVICE ctrl_dev;
} RECIPE_CONFIG;

constexpr int ALARM_GROUP_MAX = 2;
constexpr int ALARM_WATCH_MAX = 512;     // alarm bits a group watches at most
constexpr int LINE_GROUP_MAX = 5;

typedef struct _ALARM_GROUP {
    PLC_DEVICE watch_device;    // first bit watched
    int16_t watch_cnt;          // bits watched
    uint8_t device_level;
    uint8_t record_info;
    PLC_DEVICE rec_device;      // where records go
    uint16_t rec_cnt;           // records kept
    char size;                  // name length
    const char* name;           // group name, inside the stored file
} ALARM_GROUP;

typedef struct _ALARM_HISTORY {
    uint8_t setting;            // bit 0 group 0, bit 1 group 1, bit 7 control device used
    PLC_DEVICE ctrl_dev;
    ALARM_GROUP group[ALARM_GROUP_MAX];
} ALARM_HISTORY;

typedef union _LINE_TRIGGER {
    int16_t sampling_sec;       // trigger_joken 0: sampling interval
    PLC_DEVICE device;          // otherwise: trigger device
} LINE_TRIGGER;

typedef struct _LINE_GROUP {
    PLC_DEVICE watch_device;
    char ch_cnt;                // channels
    uint8_t data_type;
    uint8_t trigger_joken;      // 0 sampling by time, else by a trigger device
    LINE_TRIGGER trigger;
    PLC_DEVICE rec_device;
    uint16_t rec_cnt;
    char size;
    const char* name;
} LINE_GROUP;

typedef struct _LINE_HISTORY {
    uint8_t setting;            // bits 0-4 groups 0-4, bit 7 control device used
    PLC_DEVICE ctrl_dev;
    LINE_GROUP group[LINE_GROUP_MAX];
} LINE_HISTORY;

typedef struct _LCD_CONFIG {
    uint8_t bright;             // 0-14 (QV350 0-63)
    uint8_t contrast;
    uint8_t vcom;
} LCD_CONFIG;

typedef struct _ALARM_SPACE {
    uint8_t is_use;
    uint16_t size;              // KiB
    int32_t byte_size;          // size x 1024
    PLC_DEVICE dev;
} ALARM_SPACE;

typedef struct _SD_ALARM {
    uint8_t is_use;
    PLC_DEVICE dev;
} SD_ALARM;

typedef SD_ALARM SD_CONTROL;

typedef struct _SD_CONFIG {
    uint8_t data_locate;        // location of the sound data
    uint8_t conn_mode;          // 1: open the SD menu when a card is inserted
    ALARM_SPACE alarm_space;
    uint8_t show_access;
    SD_ALARM writing;
    SD_CONTROL stop;
    SD_ALARM error;
} SD_CONFIG;

typedef struct _SOUND_CONFIG {
    uint16_t sound_cnt;         // number of sounds, 0 off
    PLC_DEVICE sound_device;
} SOUND_CONFIG;

#if !PANEL_HAS_ETHERNET
// The panel's Ethernet settings, taken from the IP-address file.
typedef struct _ETHER_CONFIG {
    uint8_t setting;
    uint8_t dhcp_use;
    uint32_t ip_addr;
    uint32_t sub_mask;
    uint32_t def_gw;
    uint16_t port_no;
    uint8_t dns_use;
    uint32_t dns_prim;
    uint32_t dns_2nd;
    uint8_t mac_addr[6];
} ETHER_CONFIG;
#endif

typedef struct _TOUCH_RANGE {
    int16_t top_x;
    int16_t top_y;
    int16_t bottom_x;
    int16_t bottom_y;
} TOUCH_RANGE;

// Three-byte screen numbers (security_config.screen_no, plcfile_config's
// save_screen_no and trans_screen_no) hold the file's three bytes in reverse
// order; the screen number is bytes 1 and 2, least significant first.
typedef struct _SECURITY_CONFIG {
    uint8_t setting;            // 0 off
    uint8_t output_level;
    PLC_DEVICE level_dev;
    uint8_t denied_action;
    uint8_t login_num;
    uint8_t logout_min;
    uint8_t login_cancel_min;
    uint8_t change_cancel_min;
    uint8_t logout_screenchange;
    uint8_t screen_no[3];
} SECURITY_CONFIG;

typedef struct _LINK_CTRL {
    PLC_DEVICE device;
} LINK_CTRL;

typedef struct _CYCLE_TIME {
    uint8_t setting;
    PLC_DEVICE device;
} CYCLE_TIME;

// Multi-panel link; the file carries it as a byte image of this record.
typedef struct _NETWORK_CONFIG {
    uint8_t link_type;          // bit 0 multi-panel link on, bit 1 the 1:N PLC network on
    uint8_t reserve;
    uint8_t link_mode;
    uint8_t moment_act;
    uint8_t lock_mode;
    uint8_t lock_timeout;
    uint8_t token_timeout;
    uint8_t non_com_timeout_wakeup;
    uint8_t non_com_timeout;
    LINK_CTRL link_ctrl;
    CYCLE_TIME cycle_time;
    uint8_t is_show_waiting;
} NETWORK_CONFIG;
static_assert(sizeof(NETWORK_CONFIG) == 11 + 2 * sizeof(PLC_DEVICE));

constexpr int NETCONF_PLC_INFO_MAX = 999;

typedef struct _NETWORK_CONFIG2 {
    uint8_t link_num;
#if PANEL_HAS_ETHERNET
    NETCONF_PLC_INFO plc_info[NETCONF_PLC_INFO_MAX];
#else
    const BYTE* plc_info;       // the list's entries inside the stored file
#endif
} NETWORK_CONFIG2;

typedef struct _SYSTEM_CONFIG {
    uint8_t language;
    uint8_t maker;
} SYSTEM_CONFIG;

typedef struct _FONT_CONFIG {
    uint8_t font;               // 255 none
} FONT_CONFIG;

typedef struct _PLCFILE_CONFIG {
    uint8_t setting;            // 0 off
    PLC_DEVICE ctrl_dev;
    uint8_t select_timeout;
    uint8_t input_timeout;
    uint8_t save_scr_setting;
    uint8_t save_screen_no[3];
    uint8_t trans_scr_setting;
    uint8_t trans_screen_no[3];
} PLCFILE_CONFIG;

typedef struct _COM_1N_CONFIG {
    bool is_ignore_error_unit;
    uint16_t interval_retry;    // seconds
    uint8_t timeout;
} COM_1N_CONFIG;

typedef struct _CSRS_CONFIG {
    uint8_t csrs;
} CSRS_CONFIG;

typedef struct _ATTRIBUTE_MOMENTARY_OFF_CONFIG {
    uint8_t attribute_momentary_off;
} ATTRIBUTE_MOMENTARY_OFF_CONFIG;

typedef struct _TRANS_BAN_CONFIG {
    uint8_t setting;            // nonzero: transfers from the PC tool are refused
} TRANS_BAN_CONFIG;

typedef struct _HALFTURN_CONFIG {
    uint8_t setting;            // display turned by 180 degrees
} HALFTURN_CONFIG;

typedef struct _COUNTDOWN_CONFIG {
    uint8_t setting;            // 0 off
    PLC_DEVICE ctrl_dev;
    PLC_DEVICE start_out_dev;
} COUNTDOWN_CONFIG;

typedef struct _SYSMENU_LANG_CONFIG {
    uint8_t default_lang_no;    // 255: take the factory settings file's
    uint8_t user_lang_linkage;  // nonzero: the user language follows the menu language
} SYSMENU_LANG_CONFIG;

typedef struct _ETHER_PLC_CONFIG {
    uint8_t setting;
    uint32_t ip_addr;
    uint16_t port;
} ETHER_PLC_CONFIG;

typedef struct _SPLASH_SCREEN_CONFIG {
    uint8_t use_splash;
    uint8_t vpos;
    uint8_t hpos;
} SPLASH_SCREEN_CONFIG;

constexpr int PLC_MODEL_SLOT_MAX = 4;
constexpr int PLC_STATION_MAX = 64;

typedef struct _PLC_MODEL_CONFIG {
    uint8_t model;              // PLC model code, 255 none
    uint8_t port;               // port kind of the slot (1 serial, 2 Ethernet), 0 no PLC
} PLC_MODEL_CONFIG;

// PLC model codes served by the general protocol: the three link models
// (one driver, model index 6, runs them all) and its serial form.
inline constexpr uint8_t PLC_MODEL_GENERAL_24 = 24;
inline constexpr uint8_t PLC_MODEL_GENERAL_25 = 25;
inline constexpr uint8_t PLC_MODEL_GENERAL_26 = 26;
inline constexpr uint8_t PLC_MODEL_GENERAL_SERIAL = 114;
inline constexpr int PLC_MODEL_GENERAL_DRIVER_INDEX = 6;
// One of the three link models.
constexpr bool is_general_model(uint8_t model) {
    return model == PLC_MODEL_GENERAL_24 || model == PLC_MODEL_GENERAL_25 || model == PLC_MODEL_GENERAL_26;
}
// Any model the general protocol serves (the panel answers on the line).
constexpr bool is_general_serial_model(uint8_t model) {
    return is_general_model(model) || model == PLC_MODEL_GENERAL_SERIAL;
}
// The models whose queued writes of internal devices go out on the
// general protocol's output.
constexpr bool is_general_write_model(uint8_t model) {
    return model == PLC_MODEL_GENERAL_25 || model == PLC_MODEL_GENERAL_26;
}

typedef union _STA_IPADDR {
    uint32_t ipv4_addr;
    uint8_t ipv6_addr[16];
} STA_IPADDR;

typedef struct _PLC_STA_INFO {
    uint16_t info_idx;          // station record in the station table, 0-64
    char size;                  // name length
    const char* name;
    uint8_t model_idx;          // PLC driver slot
    uint16_t dst_unit;
    uint8_t src_unit;
    uint8_t method;             // 0 or 1 IPv4, other values IPv6
    STA_IPADDR ipaddr;
    uint16_t port_no;
} PLC_STA_INFO;

typedef struct _PLC_STATION_CONFIG {
    uint16_t info_cnt;
    PLC_STA_INFO plc_sta_info[PLC_STATION_MAX];
} PLC_STATION_CONFIG;

constexpr int FTP_NAME_MAX = 64;

typedef struct _FTP_CONFIG {
    uint8_t server_enabled;
    uint16_t port;
    uint8_t ssl3_enabled;
    uint8_t anonymous;
    uint16_t timeout;           // idle seconds
    char size_user;
    char name_user[FTP_NAME_MAX + 1];
    char size_pass;
    char name_pass[FTP_NAME_MAX + 1];
} FTP_CONFIG;
static_assert(sizeof(FTP_CONFIG) == 140);

typedef struct _ETHER_SETTING_ENABLE {
    uint16_t enabled;           // 1: the panel's IP settings come from this configuration
} ETHER_SETTING_ENABLE;

typedef struct _COMPRESSED_MODE {
    uint8_t compr_mode;         // bitmap compression mode
} COMPRESSED_MODE;

// ---------------------------------------------------------------------------
// The record

typedef struct _MACHINE_CONFIG {
    BASIC_INFO basic_config;
    COM_CONFIG com_config;
    AUTO_PAGING auto_paging;
    STARTUP_SCREEN startup_screen;
    VARIOUS_CONFIG various_config;
    CLOCK_CONFIG clock_config;
    HOLD_DEVICE hold_device;
    RECIPE_CONFIG recipe_config;
    ALARM_HISTORY alarm_history;
    LINE_HISTORY line_history;
    LCD_CONFIG lcd_config;
    SD_CONFIG sd_config;
    SOUND_CONFIG sound_config;
#if !PANEL_HAS_ETHERNET
    ETHER_CONFIG net_config;
#endif
    TOUCH_RANGE touch_range;
    SECURITY_CONFIG security_config;
    NETWORK_CONFIG network_config;
    NETWORK_CONFIG2 network_config2;
    SYSTEM_CONFIG system_config;
    FONT_CONFIG font_config;
    PLCFILE_CONFIG plcfile_config;
    COM_1N_CONFIG com_1n_config;
    CSRS_CONFIG csrs_config;
    ATTRIBUTE_MOMENTARY_OFF_CONFIG attribute_momentary_off_config;
    TRANS_BAN_CONFIG trans_ban_config;
    HALFTURN_CONFIG halfturn_config;
    COUNTDOWN_CONFIG countdown_config;
    SYSMENU_LANG_CONFIG sysmenu_lang_config;
    ETHER_PLC_CONFIG ether_plc_config;
    SPLASH_SCREEN_CONFIG splash_screen_config;
#if PANEL_HAS_ETHERNET
    PLC_MODEL_CONFIG plc_model_config[PLC_MODEL_SLOT_MAX];
    PLC_STATION_CONFIG plc_station_config;
    FTP_CONFIG ftp_config;
    ETHER_SETTING_ENABLE ether_setting_enable;
    COMPRESSED_MODE compressed_mode;
#endif
} MACHINE_CONFIG;

#if UINTPTR_MAX == 0xFFFFFFFF
// 32-bit target: the sizes the panel is laid out for.
#if PANEL_HAS_ETHERNET
static_assert(sizeof(MACHINE_CONFIG) == 16232);
#else
static_assert(sizeof(MACHINE_CONFIG) == 6732);
#endif
#else
// 64-bit host: 8-byte name pointers widen ALARM_GROUP, LINE_GROUP,
// PLC_STA_INFO, NETCONF_PLC_INFO and NETWORK_CONFIG2.
#if PANEL_HAS_ETHERNET
static_assert(sizeof(MACHINE_CONFIG) == 21040);
#else
static_assert(sizeof(MACHINE_CONFIG) == 6776);
#endif
#endif

extern MACHINE_CONFIG machine_config;

// The main loop clears and loads the record again (refresh_machine_config)
// and switches the current station's model (change_plc_drv) while two
// threads look up the PLC of the current station in it: the port timer
// (its port) and the tool port's framer (its model). The writers and those
// look-ups hold this lock; the station table's configured fields are
// filled under it too (init_plc_info_table).
extern std::mutex machine_config_lock;

// Index-device table (configuration section 14): row k-1 serves index
// number k; `no` is -1 (0xFF) for an empty row.
constexpr int INDEX_DEV_MAX = 64;

typedef struct _INDEX_DEV_INFO {
    int8_t no;
    PLC_DEVICE device;
    uint8_t format;             // byte count of the index value (2 or 4)
} INDEX_DEV_INFO;

typedef struct _INDEX_REFDEV {
    uint16_t data_num;
    INDEX_DEV_INFO data[INDEX_DEV_MAX];
} INDEX_REFDEV;

extern INDEX_REFDEV mc_index_refdev;

// ---------------------------------------------------------------------------
// Record and orientation

void clear_machine_config(void);

extern BOOL is_vertical_type;   // screens are drawn in portrait
BOOL is_vertical_model(void);   // hmx_model is the build's vertical-mount code
BOOL is_vertical(void);
void set_vertical_type(BOOL flag);

// ---------------------------------------------------------------------------
// The configuration file (location 2, file code 0x04, number 0)

// Bytes of memory readable from the address get_machine_config_address()
// gives, whether that is the file inside the data image or the 64 KiB work
// buffer the disk copy is read into. No stored file may be longer.
constexpr uint32_t MACHINE_CONFIG_READ_MAX = 65536;

// Flag file whose presence marks the first start after a firmware update.
constexpr const char* FIRM_UPDATE_FLG_FILE = "/usr/local/firm_update_flg.dat";

// Decodes the stored configuration file into machine_config. Answers 0, or
// -1 when no file is readable or the file is refused (truncated, a count or
// length beyond the record's tables, a section running past the file's end,
// no end section); a refused file leaves the record and the decoder's
// globals as they were and prints the reason.
int Analysis_mainpart(void);
// The same on a file given by its first byte and the number of bytes that
// may be read from there (the file's own lengths are bounded by it).
int Analysis_mainpart_(const BYTE* file, uint32_t readable);

// Position of type_plc in the stored file (23 + byte_title), or null when no
// file can be read.
const BYTE* get_config_plc_type(void);

// Bytes of the driver-side link settings: BASIC_INFO followed by the COM and
// tool port blocks, back to back (44 bytes; QV350 42).
constexpr size_t PLC_CONFIG_BYTES = sizeof(BASIC_INFO) + 2 * sizeof(PORT_PARAM);

// Stored file access (loading and refreshing module).
BYTE* get_machine_config_address(void);
STATUS write_machine_config_to_ftp_config(int firm_update_flg);
