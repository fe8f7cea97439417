// Loading and refreshing the machine configuration: the stored file behind
// the record, the defaults, the panel's own network check, the LCD, touch
// and language settings, the devices the configuration names, the station
// table and the write-back into the stored file.
#include "store/config_load.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "board/board_path.h"
#include "firmware/emmc_record.h"
#include "firmware/ftp_config.h"
#include "kernel/diag.h"
#include "kernel/endian.h"
#include "kernel/lcd.h"
#include "kernel/machine_info.h"
#include "kernel/message.h"
#include "kernel/utils.h"
#include "parts/hist_mng.h"
#include "plccom/device_work.h"
#include "plccom/link_ctrl.h"
#include "plccom/plc_drv.h"
#include "plccom/plc_port.h"
#include "plcutil/plcutil.h"
#include "store/data_file.h"
#include "store/data_sector.h"
#include "store/file_write.h"
#include "store/ip_file.h"
#include "store/machine_config.h"
#include "store/own_config.h"
#include "sysscreens/sysmenu.h"
#include "toolcom/toolcom.h"

// Rebuilds the global record machine_config from the configuration file in the data image, or from
// defaults, and writes the record back into that file. A refresh runs in a fixed order, driver
// flags, clearing, decoding or defaults, touch and LCD values, then device registration, because
// later steps read what earlier ones left. config_sector holds the state of the file's area, and
// its sector_used decides whether a file counts as stored. The rewrite goes the other way: copy
// the stored bytes, let the writer patch them, store them on disk, then refill the image.
SECTOR_MNG config_sector;

namespace {

#if PANEL_MODEL == MODEL_QV350
constexpr uint32_t CONFIG_AREA = 0x2700000;
constexpr uint8_t DEFAULT_PLC_MODEL = 6;
constexpr uint8_t DEFAULT_BRIGHTNESS = 63;
constexpr int16_t DEFAULT_TOUCH[4] = {91, 132, 4022, 3834};
#else
constexpr uint32_t CONFIG_AREA = 0x2720000;
constexpr uint8_t DEFAULT_PLC_MODEL = 255;
constexpr uint8_t DEFAULT_BRIGHTNESS = 14;
constexpr int16_t DEFAULT_TOUCH[4] = {3900, 560, 190, 3750};
#endif
constexpr uint8_t BRIGHTNESS_MAX = 14;
// Bytes of the empty area a rewrite starts from when no file is stored.
constexpr uint32_t EMPTY_CONFIG_COPY = 133;
// check_net_config refuses this port for the panel's own IPv4 setting.
constexpr uint16_t NETSET_PORT = 9090;

// Work copy of the rewrite: the stored file and room for what the writer
// adds.
std::array<BYTE, CONFIG_WORK_SIZE> config_work;

const char* config_disk_name() { return get_filename(1, FILECODE_CONFIG, 0); }

// A model index of 255 marks a slot without a driver; the refresh asks this before each driver
// call.
bool has_driver(int slot) { return get_plc_drv_model_idx(slot) != 255; }

// A configuration file that is stored but was left out of the data image
// (empty, its length not the one its header states, or lengths no file can
// have) is refused as loudly as a file that fails its decoding: the panel
// then runs on defaults, and says why.
void report_unloaded_config() {
    const std::string path = board_path(config_disk_name());
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;  // no file: the defaults are what the panel has
    struct stat st {};
    BYTE head[8] = {};
    const bool sized = ::fstat(fd, &st) == 0;
    // After a failed fstat nothing is read and the function leaves without a message; otherwise
    // got tells how many of the 8 header bytes exist.
    const ssize_t got = sized ? ::pread(fd, head, sizeof head, 0) : -1;
    ::close(fd);
    if (!sized) return;
    const uint64_t size = uint64_t(st.st_size);
    // The first header word counts the bytes behind itself, hence + 4, the second those behind
    // both words, hence + 8. The sums are 64 bits wide because 0xFFFFFFFF + 4 would wrap to 3 in
    // 32 bits. After a short read head still holds its zeros, and the test of got comes before
    // either sum is used.
    const uint64_t whole = uint64_t(get_be32(head)) + 4;
    const uint64_t valid = uint64_t(get_be32(head + 4)) + 8;
    char why[96];
    if (size == 0) {
        std::snprintf(why, sizeof why, "empty file");
    } else if (got != ssize_t(sizeof head)) {
        std::snprintf(why, sizeof why, "%llu bytes hold no header", static_cast<unsigned long long>(size));
    } else if (whole != size) {
        std::snprintf(why, sizeof why, "%llu bytes, header states %llu", static_cast<unsigned long long>(size),
                      static_cast<unsigned long long>(whole));
    } else if (valid < FILE_HEADER_SIZE || valid > whole) {
        // Example: a file of 100 bytes whose second word is 100 gives a valid length of 108, which
        // is more than the whole file.
        std::snprintf(why, sizeof why, "valid length %llu impossible", static_cast<unsigned long long>(valid));
    } else {
        std::snprintf(why, sizeof why, "not loaded");
    }
    put_message("config refused: %s", why);
    // The file named on the terminal (the message line is too short for a
    // path): a user who put it there knows which one to mend.
    std::fprintf(stderr, "panelapp: the configuration %s is refused (%s): the panel runs on the default configuration\n",
                 path.c_str(), why);
}

// The driver-side link settings follow the record.
void refresh_com_config() {
    if (com_config == nullptr) return;
    // The target is filled back to back with BASIC_INFO, the com port and the tool port, dst
    // moving on by each size. Its reader has to use the same order and sizes, or the port settings
    // shift.
    BYTE* dst = reinterpret_cast<BYTE*>(com_config);
    std::memcpy(dst, &machine_config.basic_config, sizeof(BASIC_INFO));
    dst += sizeof(BASIC_INFO);
    std::memcpy(dst, &machine_config.com_config.com_port, sizeof(PORT_PARAM));
    dst += sizeof(PORT_PARAM);
    std::memcpy(dst, &machine_config.com_config.tool_port, sizeof(PORT_PARAM));
}

void set_default_area(PLC_DEVICE* dev, uint8_t dev_type) {
    // Clearing first leaves the fields not named here at zero. With PLC_IFACE_OLD the field for
    // the unit depends on is_zb7_mode, so that flag must be settled before defaults are loaded.
    std::memset(dev, 0, sizeof(*dev));
    dev->dev_type = dev_type;
    dev->dev_addr_org = 0;
#ifdef PLC_IFACE_OLD
    // Unit 238: in extended addressing the low byte of the unit word.
    if (is_zb7_mode)
        dev->port_no_org = 238;
    else
        dev->unit_no_org = 238;
#endif
}

// The settings record of a stored LCD file (0 user, 1 factory), copied;
// false when the file is not stored. A record of 27 bytes or fewer has no
// menu language.
bool get_setting_record(int type, MACHINE_SETTING* rec) {
    // Cleared first so that the fields a short user record does not reach are 0 and not stack
    // contents.
    std::memset(rec, 0, sizeof(*rec));
    // Only type 0 reads the user file; any other value takes the factory record and answers true.
    if (type != 0) {
        *rec = *get_shipment_data_address();
        return true;
    }
    const BYTE* src = get_usersetlcd_data_address();
    uint32_t n = MACHINE_SETTING_SIZE;
    if (src == nullptr) return false;
    // The copy takes the smaller of the file's stated length and the record size: a longer file
    // cannot run over rec, and a shorter one gives only the bytes it has.
    n = uint32_t(std::min<uint64_t>(get_header_whole_length(src), n));
    std::memcpy(rec, src, n);
    if (n < MACHINE_SETTING_SIZE) rec->default_menu_lang = get_setting_default_menu_lang();
    return true;
}

// Applies lcd_config.bright to the backlight.
void apply_lcd_level() {
#if PANEL_MODEL == MODEL_QV350
    set_brightness(machine_config.lcd_config.bright);
    // Read back after set_brightness, so the user area follows machine_info_brightness and not the
    // level that was asked for.
    user_area_brightness = machine_info_brightness;
#else
    uint8_t level = machine_config.lcd_config.bright;
    machine_info_brightness = level;
    int white = 0, red = 0;
    // Colours count from 1, so colour 1 uses row 0. Colour 0, or one above BACKLIGHT_COLORS, reads
    // no row and sets both LEDs to 0.
    if (machine_info_backlightcolor != 0 && machine_info_backlightcolor <= BACKLIGHT_COLORS) {
        const BACKLIGHT_LED_BRIGHTNESS& row = machine_info_backlight_led_brightness[machine_info_backlightcolor - 1];
        white = row.led_white[level];
        red = row.led_red[level];
    }
    set_backlight_bright_white(white);
    set_backlight_bright_red(red);
    user_area_brightness = machine_info_brightness;
#endif
}

// Stored records and defaults both end here. The values go into the record and at once to the
// backlight, so a call has a visible effect.
void set_lcd_values(uint8_t contrast, uint8_t vcom, uint8_t bright) {
    machine_config.lcd_config.contrast = contrast;
    machine_config.lcd_config.vcom = vcom;
    machine_config.lcd_config.bright = bright;
#if PANEL_MODEL != MODEL_QV350
    make_brightnesstable(230, 230);
    // The cap must come before apply_lcd_level, which uses the level as an index into the LED
    // rows: a stored 63 becomes 14.
    if (machine_config.lcd_config.bright > BRIGHTNESS_MAX) machine_config.lcd_config.bright = BRIGHTNESS_MAX;
#endif
    apply_lcd_level();
}

// Callers choose only the device and its byte count, and the other arguments are the same for each
// of them. The line trigger and the SD stop device are registered with a count of 0.
void register_device(PLC_DEVICE* dev, int32_t bytes) { set_plc_device_(dev, bytes, 0, 1, 0, 255, 0, -1); }

// Rounds up to whole bytes: 8 bits give 1, 9 bits give 2, and a count of zero or less gives 0.
int bytes_of_bits(int bits) { return bits <= 0 ? 0 : (bits + 7) / 8; }

// A history group's record device takes its place in the history area.
void take_hist_device(PLC_DEVICE* rec, const PLC_DEVICE* place) {
    // A group without a place in the history area keeps the device its record already names.
    if (place == nullptr) return;
#ifdef PLC_IFACE_OLD
    *rec = *place;
#else
    // Only type and address are taken over; the model and index fields of the reference stay as
    // they are.
    rec->dev_type = place->dev_type;
    rec->dev_addr_org = place->dev_addr_org;
#endif
}

#if PANEL_HAS_ETHERNET
// The eMMC record keeps each number least significant byte first.
void fill_emmc_ipv4(const PORT_PARAM_ETHER& e) {
    BYTE* raw = reinterpret_cast<BYTE*>(&qv_ethernet_ipv4);
    raw[offsetof(SET_IPV4, use_DHCP)] = e.ipv4_dhcp;
    // Writing by byte offset makes the order independent of the processor: 0x11223344 is stored as
    // 44 33 22 11.
    put_le32(raw + offsetof(SET_IPV4, ip_address), e.ipv4_addr);
    put_le32(raw + offsetof(SET_IPV4, subnet_mask), e.ipv4_mask);
    put_le32(raw + offsetof(SET_IPV4, default_gateway), e.ipv4_gw);
    put_le16(raw + offsetof(SET_IPV4, port_no), e.ipv4_port);
}
#endif

}  // namespace

// ---- the stored file ----------------------------------------------------------

STATUS init_machine_config() {
    // Ties config_sector to its area of the image. The functions below that test, fill or erase
    // the file work through this sector, so this call belongs ahead of them.
    init_from_file(&config_sector, get_from_image_address(CONFIG_AREA));
    is_vertical_type = 0;
    return OK;
}

int write_machine_config(const BYTE* bytes, uint32_t n, BYTE flags) {
    // Only a first block starts a new file: later blocks continue it.
    if (flags & BLOCK_FIRST) {
        set_writefile_first_flg(1);
        set_writefile_location_code(LOCATION_USER);
        set_writefile_filecode(FILECODE_CONFIG);
        set_writefile_src_num(0);
    }
    return write_from_file(&config_sector, bytes, n, flags);
}

int erase_machine_config() {
    // Removes the disk copy, then the image copy, and answers with the result of the image step.
    // machine_config keeps its old values until the next refresh.
    pc_unlink(config_disk_name());
    return erase_from_file(&config_sector);
}

// Looks at the sector state and not at the disk, so a file on disk that was not taken into the
// image counts as absent.
BOOL is_exist_machine_config() { return config_sector.sector_used != 0 ? TRUE : FALSE; }

BOOL is_default_machine_config() {
    if (!is_exist_machine_config()) return FALSE;
    const BYTE* file = get_machine_config_address();
    if (file == nullptr) return FALSE;
    // Offset 14 is where MachineconfToFROM_ puts six bytes of 0xFF in a new file; the first two of
    // them decide.
    return get_be16(file + 14) == 0xFFFF ? TRUE : FALSE;
}

BOOL is_vacant_machine_config(uint32_t bytes) { return is_vacant_from_file(&config_sector, bytes); }

void change_machine_config_bank() { from_bank_enabled(config_sector.curr_bank); }

BYTE* get_machine_config_address(void) {
    if (malloc_area1 != nullptr) {
        // The bank is selected before the address is handed out, since the caller reads the bytes
        // straight through that address.
        change_machine_config_bank();
        return config_sector.fdata_addr;
    }
    // Without an image the disk copy is read into the shared work buffer. A
    // missing file is not created.
    read_stored_file(config_disk_name(), sound_data_buf, SOUND_DATA_BUF_SIZE, false, "get_machine_config_address");
    // The bytes last only until the next user of this buffer, so a caller that needs them longer
    // copies them, as rewrite_machine_config does.
    return sound_data_buf;
}

STATUS rewrite_machine_config() {
    BYTE* work = config_work.data();
    const bool stored = is_exist_machine_config();
    if (stored) {
        const BYTE* src = get_machine_config_address();
        uint64_t whole = src == nullptr ? 0 : uint64_t(get_be32(src)) + 4;
        // This is the only bound on the memcpy below. A length too short for a header or above
        // MACHINE_CONFIG_READ_MAX is refused, and a null address counts as length 0 and ends here
        // too.
        if (whole < FILE_HEADER_SIZE || whole > MACHINE_CONFIG_READ_MAX) {
            put_message("rewrite_machine_config: stored file of %llu bytes refused",
                        static_cast<unsigned long long>(whole));
            return NG;
        }
        std::memcpy(work, src, size_t(whole));
    } else {
        // The empty area's bytes, as the image holds them.
        std::memset(work, 0xFF, EMPTY_CONFIG_COPY);
    }
    uint32_t length = 0;
    // The writer changes only the work copy, so a failure here leaves disk and image untouched.
    if (MachineconfToFROM_(work, uint32_t(config_work.size()), &length) != 0) {
        put_message("rewrite_machine_config: rewritten file does not fit");
        return NG;
    }
    // The area is accounted in even sizes: 133 bytes count as 134. Only this number is rounded;
    // the copy into the image uses the true length.
    uint32_t stored_bytes = length + (length & 1);
    // Tested before the disk is written, because a file too long for the area must not replace the
    // stored one. Without an image area this limit does not apply.
    if (config_sector.start_addr != nullptr && stored_bytes > uint32_t(config_sector.total_size)) {
        put_message("rewrite_machine_config: %u bytes do not fit the area", length);
        return NG;
    }
    // The new file goes to disk under a temporary name and replaces the
    // stored one only when it is complete; until then the old file and the
    // image stay as they were.
    set_writefile_first_flg(1);
    set_writefile_location_code(LOCATION_USER);
    set_writefile_filecode(FILECODE_CONFIG);
    set_writefile_src_num(0);
    // These are the values of the two header words: a file of 200 bytes has 196 and 192.
    set_writefile_allsize(length - 4);
    set_writefile_validsize(length - 8);
    if (write_from_block(nullptr, work, length, BLOCK_SINGLE) != length) {
        put_message("rewrite_machine_config: storing failed, the stored file is kept");
        return NG;
    }
    if (config_sector.start_addr != nullptr) {
        // The file's address is asked for again after the erase, and the bytes are in place before
        // update_sector_info records their size.
        erase_from_file(&config_sector);
        config_sector.fdata_addr = get_new_from_address(&config_sector);
        std::memcpy(config_sector.fdata_addr, work, length);
        update_sector_info(&config_sector, stored_bytes);
    }
    // The FTP settings are also kept outside this file; with 0 they are written only if they
    // differ from the last saved ones.
    write_machine_config_to_ftp_config(0);
    return OK;
}

// ---- loading and refreshing -----------------------------------------------------

int load_machine_config() { return refresh_machine_config(0) == 0 ? 0 : -1; }

// The first decoder that refuses its data ends the refresh with NG. The steps behind it, device
// registration included, are then not run, and the defaults are not loaded in place of a stored
// file.
STATUS refresh_machine_config(BOOL is_write_userset) {
#if PANEL_MODEL == MODEL_QV350
    if (has_driver(plc_drv_idx)) call_init_plc_driver(plc_drv_idx);
#else
    for (int slot = 0; slot < PLC_MODEL_SLOT_MAX; ++slot)
        if (has_driver(slot)) call_init_plc_driver(slot);
#endif
    // Both flags start at 0 so that a slot without a driver does not keep the answers of an
    // earlier one. They are asked for after the driver's initialisation and before decoding and
    // defaults, which may depend on them.
    is_zb7_mode = 0;
    is_device_table_new = 0;
    if (has_driver(plc_drv_idx)) {
        is_zb7_mode = call_get_plc_errcode(plc_drv_idx, 5) != 0 ? 1 : 0;
        is_device_table_new = call_get_plc_errcode(plc_drv_idx, 6) != 0 ? 1 : 0;
    }

    // Threads look up the current station's PLC in the record meanwhile.
    std::lock_guard<std::mutex> hold(machine_config_lock);
    // The lock is held from here to the return. std::mutex is not recursive, so nothing called
    // below may take machine_config_lock again; the driver calls above run before it is taken.
    clear_machine_config();
    if (is_exist_machine_config()) {
        if (Analysis_mainpart() != 0) return NG;
        if (!is_write_userset) trans_ban_flag = machine_config.trans_ban_config.setting != 0 ? 1 : 0;
        // link_type is known only after a first decode. With bit 0x02 set the file is decoded once
        // more over the same record, without clearing it in between.
        if (machine_config.network_config.link_type & 0x02) {
            if (Analysis_mainpart() != 0) return NG;
        }
#if PANEL_HAS_ETHERNET
        init_plc_select_data(ReadSelectPLC());
#endif
        if (is_write_userset) write_userset_contrast_brightness();
#if PANEL_HAS_ETHERNET
        // The check stands before the copy into the eMMC record, so a refused setting never
        // reaches it and the default values go there instead.
        if (machine_config.ether_setting_enable.enabled == 1) {
            if (check_net_config() != 0) load_default_net_config();
            fill_emmc_ipv4(machine_config.com_config.ether_port);
            Update_EMMC_IPAddress();
        }
#endif
    } else {
        report_unloaded_config();
        load_default_machine_config();
    }
#if PANEL_HAS_ETHERNET
    Get_EMMC_IPAddress();
#endif
    // Runs after decoding, so touch range, LCD values and menu language from the settings files,
    // or their defaults, replace what the configuration file put into those fields.
    load_touch_lcd_param();
#if PANEL_MODEL == MODEL_QV350
    // A stored IP file is decoded over the address settings loaded so far; without one the network
    // defaults take their place.
    if (is_exist_ip_addr_data()) {
        if (Analysis_ipaddress(get_ip_addr_data_address()) != 0) return NG;
    } else {
        load_default_net_config();
    }
#endif
    if (machine_config.network_config.link_type & 0x01) {
        if (is_exist_unit_num_data()) {
            if (Analysis_number_myself(get_unit_num_data_address()) != 0) return NG;
        } else {
            load_default_number_myself();
        }
        set_noncom_time();
    }
    // Registration walks the finished record, so a step that changes a device reference has to
    // stand above this line.
    set_config_devices();
#if PANEL_HAS_ETHERNET
    load_plc_info_table();
#endif
    return OK;
}

// Sets only the fields listed. The others keep what clear_machine_config left, so
// refresh_machine_config calls that one first.
void load_default_machine_config() {
    MACHINE_CONFIG& mc = machine_config;
    mc.network_config.link_type = 0;
    mc.network_config2.link_num = 0;
    mc.basic_config.hmx_model = model::zef_code;
    mc.basic_config.plc_model = DEFAULT_PLC_MODEL;
#if PANEL_HAS_ETHERNET
    // Where the default PLC model is 255 the writer puts this model list into the file, so each
    // slot needs a defined value even when no station is configured.
    mc.plc_model_config[0] = {6, 1};
    for (int i = 1; i < PLC_MODEL_SLOT_MAX; ++i) mc.plc_model_config[i] = {255, 0};
    mc.plc_station_config.info_cnt = 0;
#endif
    set_default_area(&mc.basic_config.basic_com.word_area, 0x26);
    set_default_area(&mc.basic_config.basic_com.bit_area, 0x22);

    PORT_PARAM& com = mc.com_config.com_port;
    com.src_unit = 255;
    com.dst_unit = 238;
    com.speed.baudrate = 10;
    com.speed.character = 0x81;
    com.wait_msec = 0;
    com.on_error = {3, 4, 2};
    com.thr_unit = 0;
    PORT_PARAM& tool = mc.com_config.tool_port;
    tool.speed.baudrate = 10;
    tool.speed.character = 0x81;
    tool.wait_msec = 0;
    mc.com_config.rs485.wait_msec = 0;
#if PANEL_HAS_ETHERNET
    PORT_PARAM_ETHER& e = mc.com_config.ether_port;
    e.method = 0;
    e.ipv6_dhcp = 0;
    std::memset(e.ipv6_addr, 0, sizeof e.ipv6_addr);
    e.ipv6_mask = 0;
    std::memset(e.ipv6_gw, 0, sizeof e.ipv6_gw);
    e.ipv6_port = 0;
    e.on_error = {3, 4, 2};
#endif
    // Supplies the IPv4 fields of ether_port, which the block above leaves out.
    load_default_net_config();

    mc.auto_paging.group_cnt = 0;
    mc.startup_screen = {0, 0};
    mc.clock_config.refer.setting = 1;
    mc.clock_config.output.setting = 0;
    mc.various_config.backlight_min = 0;
    mc.various_config.flags = 1;
    mc.hold_device.inn.hold = 0;
    mc.hold_device.plc.hold = 0;
    mc.recipe_config.setting = 0;
    mc.alarm_history.setting = 0;
    mc.line_history.setting = 0;
    mc.sound_config.sound_cnt = 0;
    std::memset(&mc.plcfile_config, 0, sizeof mc.plcfile_config);
    mc.csrs_config.csrs = 0;
    mc.sd_config.data_locate = 0;
    mc.sd_config.conn_mode = 1;
    mc.system_config.language = 0;
    mc.system_config.maker = 16;
    mc.font_config.font = 255;
    mc.sysmenu_lang_config.default_lang_no = 255;
    mc.sysmenu_lang_config.user_lang_linkage = 0;
#if PANEL_HAS_ETHERNET
    mc.ether_plc_config = {1, 0xC0A80114, 32769};
#else
    mc.ether_plc_config = {0, 0xC0A8010A, 32769};
#endif
    mc.splash_screen_config = {0, 1, 1};
#if PANEL_HAS_ETHERNET
    ftp_get_init_config(&mc.ftp_config);
    mc.compressed_mode.compr_mode = 1;
#endif
    // Copied last, when the basic and port settings are complete; earlier the drivers would get
    // half-filled values.
    refresh_com_config();
}

// Also the fallback for a setting check_net_config refuses. It leaves method, the IPv6 fields and
// the error settings of ether_port alone and switches ether_setting_enable off.
void load_default_net_config() {
#if PANEL_HAS_ETHERNET
    PORT_PARAM_ETHER& e = machine_config.com_config.ether_port;
    e.setting = 1;
    e.ipv4_dhcp = 0;
    e.ipv4_addr = 0xC0A8010A;
    e.ipv4_mask = 0xFFFFFF00;
    e.ipv4_gw = 0xC0A80101;
    e.ipv4_port = 9094;
    machine_config.ether_setting_enable.enabled = 0;
#else
    machine_config.net_config.setting = 0;
#endif
}

#if PANEL_HAS_ETHERNET
STATUS check_net_config() {
    const PORT_PARAM_ETHER& e = machine_config.com_config.ether_port;
    if (e.ipv4_dhcp != 0 && e.ipv4_dhcp != 1) return NG;
    // With DHCP the stored address, mask and gateway are not looked at, and only the port rule at
    // the end still applies.
    if (e.ipv4_dhcp == 0) {
        if ((e.ipv4_addr & 0xFF) == 0) return NG;
        if (e.ipv4_addr == 0xFFFFFFFF || e.ipv4_mask == 0xFFFFFFFF) return NG;
        // The nine values whose one bits all stand at the top of the octet, the only ones a
        // contiguous mask can contain.
        auto permitted = [](uint8_t v) {
            for (uint8_t p : {0, 128, 192, 224, 240, 248, 252, 254, 255})
                if (v == p) return true;
            return false;
        };
        uint8_t octet[4];
        put_be32(octet, e.ipv4_mask);
        // permitted accepts 0, so the first octet needs its own lower bound: a mask must begin
        // with a one bit.
        if (octet[0] < 128 || !permitted(octet[0])) return NG;
        // Among the permitted values only 255 ends in a one bit, so only behind 255 may more ones
        // follow; behind anything else the octet must be 0. 255, 255, 240, 0 passes, while 255,
        // 255, 0, 255 fails at the last octet.
        for (int i = 1; i < 4; ++i) {
            if (octet[i - 1] & 1) {
                if (!permitted(octet[i])) return NG;
            } else if (octet[i] != 0) {
                return NG;
            }
        }
        // A gateway of 0 passes; any other must have the same network part as the address under
        // this mask.
        if (e.ipv4_gw != 0 && (e.ipv4_addr & e.ipv4_mask) != (e.ipv4_gw & e.ipv4_mask)) return NG;
    }
    // Leaves ports 1024 to 65534, without 9090.
    if (e.ipv4_port < 1024 || e.ipv4_port == 0xFFFF || e.ipv4_port == NETSET_PORT) return NG;
    return OK;
}
#endif

void load_default_number_myself() { plc_str_sending = 0; }

int load_machine_info() {
    SYSMENU_LANG_CONFIG& lang = machine_config.sysmenu_lang_config;
    // 255 stands for a language not yet chosen. The factory language is then put into the record
    // itself, and the lines below work with that number.
    if (lang.default_lang_no == 255) lang.default_lang_no = load_sipment_default_lang_no();
    machine_info.menu_lang_no = lang.default_lang_no;
    // lang_no follows the menu language only while the linkage is on; otherwise it is left alone.
    if (lang.user_lang_linkage != 0) machine_info.lang_no = lang.default_lang_no;
    return 0;
}

// ---- touch, LCD and language --------------------------------------------------

int load_touch_lcd_param() {
    // The first source found wins: user file, factory file, constants. Touch, LCD and language are
    // all loaded by way of that one source.
    if (is_exist_usersetlcd_data())
        load_touch_lcd_file(0);
    else if (is_exist_shipment_data())
        load_touch_lcd_file(1);
    else
        load_default_touch_lcd();
    return 0;
}

int load_touch_lcd_file(int type) {
    load_touch_file(type);
    load_lcd_file(type);
    load_lang_file(type);
    return 0;
}

int load_touch_file(int type) {
    MACHINE_SETTING rec;
    if (!get_setting_record(type, &rec)) return -1;
    TOUCH_RANGE& t = machine_config.touch_range;
    // The record holds the coordinates least significant byte first. The cast makes them signed,
    // so 0xFFFF becomes -1.
    t.top_x = int16_t(get_le16(rec.lcd_touch.lefttop.x));
    t.top_y = int16_t(get_le16(rec.lcd_touch.lefttop.y));
    t.bottom_x = int16_t(get_le16(rec.lcd_touch.rightbottom.x));
    t.bottom_y = int16_t(get_le16(rec.lcd_touch.rightbottom.y));
    return 0;
}

int load_lcd_file(int type) {
    MACHINE_SETTING rec;
    if (!get_setting_record(type, &rec)) return -1;
    set_lcd_values(rec.lcd_param.contrast, rec.lcd_param.vcom, rec.lcd_param.bright);
    return 0;
}

int load_lang_file(int type) {
    MACHINE_SETTING rec;
    if (!get_setting_record(type, &rec)) return -1;
    machine_config.sysmenu_lang_config.default_lang_no = rec.default_menu_lang;
    return 0;
}

int load_default_touch_lcd() {
    load_default_touch();
    load_default_lcd();
    load_default_lang();
    return 0;
}

int load_default_touch() {
    machine_config.touch_range = {DEFAULT_TOUCH[0], DEFAULT_TOUCH[1], DEFAULT_TOUCH[2], DEFAULT_TOUCH[3]};
    return 0;
}

int load_default_lcd() {
    set_lcd_values(32, 210, DEFAULT_BRIGHTNESS);
    return 0;
}

// A language already decoded into the record stays, since only 255 is replaced. Unlike
// load_lang_file this also carries the number on into machine_info.
int load_default_lang() { return load_machine_info(); }

// ---- devices and stations -----------------------------------------------------

void set_config_devices() {
    MACHINE_CONFIG& mc = machine_config;
    start_basic_device();
    register_device(&mc.basic_config.basic_com.bit_area, 6);
    start_basic_device();
    register_device(&mc.basic_config.basic_com.word_area, 6);
    // The same bit tells the writer whether lang_device takes up room in the file, so the two
    // tests must agree.
    if (mc.various_config.flags & 0x08) register_device(&mc.various_config.lang_device, 4);
    if (mc.countdown_config.setting != 0) {
        register_device(&mc.countdown_config.ctrl_dev, 2);
        register_device(&mc.countdown_config.start_out_dev, 32);
    }
    // Setting 1 registers no device, 2 needs 14 bytes, and every other value, 0 included, needs 8.
    if (mc.clock_config.refer.setting != 1)
        register_device(&mc.clock_config.refer.device, mc.clock_config.refer.setting == 2 ? 14 : 8);
    // A word is two bytes, so 5 words are registered as 10 bytes.
    if (mc.hold_device.plc.hold != 0) register_device(&mc.hold_device.plc.device, mc.hold_device.plc.words * 2);
    ALARM_HISTORY& alarm = mc.alarm_history;
    if (alarm.setting & 0x80) register_device(&alarm.ctrl_dev, 4);
    for (int g = 0; g < ALARM_GROUP_MAX; ++g) {
        // Bit g switches group g and bit 0x80 the control device: 0x83 means the control device
        // with groups 0 and 1.
        if (!(alarm.setting & (1 << g))) continue;
        set_alarm_hist_count(g, alarm.group[g].rec_cnt);
        register_device(&alarm.group[g].watch_device, bytes_of_bits(alarm.group[g].watch_cnt));
    }
    LINE_HISTORY& line = mc.line_history;
    if (line.setting & 0x80) register_device(&line.ctrl_dev, 4);
    for (int g = 0; g < LINE_GROUP_MAX; ++g) {
        if (!(line.setting & (1 << g))) continue;
        LINE_GROUP& grp = line.group[g];
        set_line_hist_count(g, grp.data_type, grp.ch_cnt, grp.rec_cnt);
        if (grp.trigger_joken != 0) register_device(&grp.trigger.device, 0);
        // Bytes of one value times the channels: 4-byte values on 3 channels need 12 bytes.
        register_device(&grp.watch_device, get_graph_datasize(grp.data_type) * grp.ch_cnt);
    }
    // Places in the history area are asked for only when the counts of both histories are set.
    // Inside the loops above, the counts of later groups would still be missing.
    for (int g = 0; g < ALARM_GROUP_MAX; ++g)
        if (alarm.setting & (1 << g)) take_hist_device(&alarm.group[g].rec_device, get_alarm_hist_device(g));
    for (int g = 0; g < LINE_GROUP_MAX; ++g)
        if (line.setting & (1 << g)) take_hist_device(&line.group[g].rec_device, get_line_hist_device(g));
    if (mc.recipe_config.setting != 0) register_device(&mc.recipe_config.ctrl_dev, 8);
    if (mc.sound_config.sound_cnt != 0)
        register_device(&mc.sound_config.sound_device, bytes_of_bits(mc.sound_config.sound_cnt));
    if (mc.sd_config.stop.is_use == 1) register_device(&mc.sd_config.stop.dev, 0);
    if (mc.plcfile_config.setting != 0) register_device(&mc.plcfile_config.ctrl_dev, 8);
}

#if PANEL_HAS_ETHERNET
void load_plc_info_table() {
    const PLC_STATION_CONFIG& st = machine_config.plc_station_config;
    // The count comes from the configuration and is capped so that the loop stays inside the
    // station array.
    int count = std::min<int>(st.info_cnt, PLC_STATION_MAX);
    for (int i = 0; i < count; ++i) {
        const PLC_STA_INFO& sta = st.plc_sta_info[i];
        // info_idx, not the loop counter, names the row to fill. An index outside the table is
        // skipped, and of two stations with the same index the later one stays.
        if (sta.info_idx >= PLC_INFO_MAX) continue;
        PLC_INFO_DATA& rec = plc_info_table.plc_info[sta.info_idx];
        rec.plc_num = sta.model_idx;
        rec.dst_unit = sta.dst_unit;
        rec.src_unit = sta.src_unit;
        rec.method = sta.method;
        rec.port_no = sta.port_no;
        std::memset(&rec.dst_sock, 0, sizeof rec.dst_sock);
        if (sta.method == 0 || sta.method == 1) {
            // An IPv4 address fills only the first four bytes, so the rest is cleared of what an
            // earlier station left.
            std::memset(rec.ipaddr, 0, sizeof rec.ipaddr);
            put_be32(rec.ipaddr, sta.ipaddr.ipv4_addr);
            char text[20];
            uint32_t a = sta.ipaddr.ipv4_addr;
            // inet_addr turns the dotted text into the network byte order that s_addr needs. The
            // longest text has 15 characters and its end mark, within the 20 bytes.
            std::snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", (unsigned long)(a >> 24), (unsigned long)((a >> 16) & 0xFF),
                          (unsigned long)((a >> 8) & 0xFF), (unsigned long)(a & 0xFF));
            rec.dst_sock.sin_family = AF_INET;
            rec.dst_sock.sin_addr.s_addr = inet_addr(text);
            rec.dst_sock.sin_port = htons(sta.port_no);
        } else {
            // For the other methods the address bytes go over unchanged, and dst_sock stays zero
            // from the memset above.
            std::memcpy(rec.ipaddr, sta.ipaddr.ipv6_addr, sizeof rec.ipaddr);
        }
    }
    // The last row describes the serial com port. It is set after the loop, so these three values
    // win over a station that names the same row.
    PLC_INFO_DATA& serial = plc_info_table.plc_info[PLC_INFO_MAX - 1];
    serial.plc_num = 0;
    serial.dst_unit = 0;
    serial.src_unit = machine_config.com_config.com_port.src_unit;
    for (int k = 0; k < PLC_MODEL_SLOT_MAX; ++k) plc_info_table.port[k] = machine_config.plc_model_config[k].port;
}
#endif

// ---- FTP settings -------------------------------------------------------------

STATUS write_machine_config_to_ftp_config(int firm_update_flg) {
#if PANEL_HAS_ETHERNET
    const FTP_CONFIG& now = machine_config.ftp_config;
    const FTP_CONFIG& bk = g_ftp_conf_bk;
    // The text fields are compared only up to their end mark, so leftover bytes behind it do not
    // count as a change.
    bool changed = now.server_enabled != bk.server_enabled || now.anonymous != bk.anonymous ||
                   std::strncmp(now.name_user, bk.name_user, sizeof now.name_user) != 0 ||
                   std::strncmp(now.name_pass, bk.name_pass, sizeof now.name_pass) != 0 ||
                   now.timeout != bk.timeout || now.port != bk.port || now.ssl3_enabled != bk.ssl3_enabled;
    // A non-zero firm_update_flg forces the write even when nothing differs.
    if (!changed && firm_update_flg == 0) return OK;
    ftp_set_ftp_enable(now.server_enabled);
    ftp_set_anonymous(now.anonymous);
    ftp_set_user_name(now.name_user);
    ftp_set_user_pass(now.name_pass);
    ftp_set_idle_time(now.timeout);
    ftp_set_ftp_ctrl_port(now.port);
    ftp_set_ssl(now.ssl3_enabled);
    ftp_write_config();
    // Taken over after the write, so the next call compares with the settings last written.
    g_ftp_conf_bk = now;
#else
    (void)firm_update_flg;
#endif
    return OK;
}
