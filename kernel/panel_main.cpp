// Start-up of the panel application and its main loop.
#include "kernel/panel_main.h"

#include "board/board_fb.h"
#include "board/board_models.h"
#include "board/board_path.h"
#include "board/board_stop.h"
#include "compiler/scantable_build.h"
#include "firmware/emmc_image.h"
#include "firmware/firm_update.h"
#include "firmware/ftp_config.h"
#include "firmware/splash.h"
#include "graphics/canvas.h"
#include "graphics/mark.h"
#include "graphics/redraw.h"
#include "graphics/screen_message.h"
#include "kernel/change_screen.h"
#include "kernel/clock.h"
#include "kernel/draw_display.h"
#include "kernel/event_mng.h"
#include "kernel/event_timer.h"
#include "kernel/hardware.h"
#include "kernel/machine_info.h"
#include "kernel/main_loop.h"
#include "kernel/main_turn.h"
#include "kernel/message.h"
#include "kernel/mmap.h"
#include "kernel/model.h"
#include "kernel/qv_error.h"
#include "kernel/rtc.h"
#include "kernel/startup_screen.h"
#include "kernel/startup_trace.h"
#include "kernel/task_table.h"
#include "kernel/timer_mng.h"
#include "kernel/touch.h"
#include "logging/data_logging.h"
#include "parts/alarm_ctrl.h"
#include "parts/alarm_hist.h"
#include "parts/alarmlist.h"
#include "parts/flowdisplay.h"
#include "parts/hist_mng.h"
#include "parts/line_ctrl.h"
#include "parts/line_hist.h"
#include "parts/linegraph.h"
#include "plccom/device_ref.h"
#include "plccom/device_value.h"
#include "plccom/device_work.h"
#include "plccom/hold_device.h"
#include "plccom/read_denbun.h"
#include "plccom/read_device.h"
#include "plccom/refer_device.h"
#include "plccom/write_device.h"
#include "plccom/link_ctrl.h"
#include "plccom/plc_config.h"
#include "drivers/plc_driver.h"
#include "plccom/plc_drv.h"
#include "plccom/plc_info_table.h"
#include "plccom/plc_com.h"
#include "plccom/plc_port.h"
#include "plccom/plc_recv.h"
#include "plccom/plc_send.h"
#include "recipe/plc_file.h"
#include "scan/scanning.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_screen_copy.h"
#include "store/basic_com.h"
#include "store/config_load.h"
#include "store/data_address.h"
#include "store/data_area.h"
#include "store/data_file.h"
#include "store/file_write.h"
#include "store/machine_config.h"
#include "store/machine_status.h"
#include "store/mram.h"
#include "store/own_config.h"
#include "store/watch_segment.h"
#include "sysscreens/sysmenu.h"
#include "toolcom/toolcom.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#if PANEL_MODEL == MODEL_QV350
int sio0_port = 2;
#else
int sio0_port = 4;
#endif
uint16_t first_screen = 0xFFFF;
std::atomic<BOOL> is_set_scr_num{FALSE};
std::atomic<uint16_t> linegraph_scr_num{0xFFFF};

namespace {
constexpr uint16_t SCREEN_NONE = 0xFFFF;
constexpr uint16_t SCREEN_LOAD_ERROR = 0xE106;
constexpr uint16_t SCREEN_NO_DRIVER = 0xE108;
constexpr uint16_t SCREEN_SHIPPING = 0xE021;


constexpr const char* CONFIG_FILE = "/qv/data/user/02-04-00000000";
constexpr const char* DEFAULT_DRIVER_FILES[] = {
    "/qv/data/system/01-51-00000000",
    "/qv/data/system/01-51-00000001",
    "/qv/data/system/01-51-00000002",
    "/qv/data/system/01-51-00000003",
};

BOOL sys_started = FALSE;
BOOL battery_error_flag = FALSE;
// The user splash picture could not be written at start.
bool splash_user_error = false;
// The panel's active link settings, which com_config points to.

bool is_file_present(const char* panel_path) {
    struct stat st;
    return ::stat(board_path(panel_path).c_str(), &st) == 0;
}

// Aligns the splash areas of the raw eMMC with the splash-state byte and
// the stored files. Returns true when a splash area was written: the panel
// then restarts before anything else runs.
bool repair_splash() {
    trace_startup("splash");
    uint8_t state = 1;
    if (image_read(EMMC_SPLASH_STATE_OFFSET, &state, 1) != 0) state = 1;
    bool written = false;
    if (is_file_present(SPLASH_DEFAULT_FILE)) {
        if (state == 4) {
            ::unlink(board_path(SPLASH_DEFAULT_FILE).c_str());
            ::sync();
        } else if (image_splash_defall_write() == 0) {
            written = true;
        }
    }
    if (!is_file_present(CONFIG_FILE) && state != 1) {
        if (image_splash_def_write() == 0) written = true;
    }
    int8_t s = static_cast<int8_t>(state);
    if (s == 1 || s == 2) {
        // nothing to do
    } else if (s == 4) {
        if (image_splash_usr_write() == 0) {
            written = true;
        } else {
            splash_user_error = true;
        }
    } else {
        if (image_splash_def_write() == 0) written = true;
    }
    return written;
}

constexpr const char* PANEL_OPTIONS = "d:p:f:";
const struct option no_long_options[] = {{nullptr, 0, nullptr, 0}};

// Options "d:p:f:"; returns the index of the first driver file argument.
int parse_options(int argc, char** argv) {
    optind = 1;
    int c;
    while ((c = getopt_long(argc, argv, PANEL_OPTIONS, no_long_options, nullptr)) != -1) {
        if (c == 'p') sio0_port = static_cast<int>(std::strtoul(optarg, nullptr, 0));
        // -d and -f take an argument and have no effect.
    }
#if PANEL_MODEL != MODEL_QV350
    if (sio0_port == 4) sio0_port = get_com_type();
#endif
    return optind;
}

void load_plc_driver(const char* path) {
    std::string step = std::string("setup_plc_drv ") + path;
    trace_startup(step.c_str());
    setup_plc_drv(path);
}

void load_plc_drivers(int argc, char** argv, int first) {
    trace_startup("setup_plc_drv");
#if PANEL_MODEL == MODEL_QV350
    load_plc_driver(first < argc ? argv[first] : DEFAULT_DRIVER_FILES[0]);
#else
    if (first < argc) {
        for (int i = first; i < argc; ++i) load_plc_driver(argv[i]);
    } else {
        for (const char* path : DEFAULT_DRIVER_FILES) load_plc_driver(path);
    }
#endif
}

// Gives the frame-buffer driver the addresses of the two flags it clears
// itself when the supply fails.
void register_power_flags() {
    trace_startup("fb_power_flags");
    __atomic_store_n(&power_on, 1, __ATOMIC_RELAXED);
    __atomic_store_n(&need_lcd_on, 0, __ATOMIC_RELAXED);
    int fd = ::open(board_path("/dev/fb0").c_str(), O_RDWR);
    if (fd < 0) {
        std::fprintf(stderr, "open(FB_DEVICE) : %s\n", strerror(errno));
        return;
    }
    if (board_fb_ioctl(fd, FBIO_MX2FB_SET_POW_ON_FRAG_ADDR, (void*)&power_on) < 0) {
        std::fprintf(stderr, "ioctl(FBIO_MX2FB_SET_POW_ON_FRAG_ADDR): %s\n", strerror(errno));
    } else if (board_fb_ioctl(fd, FBIO_MX2FB_BACKLIGHT_ON_FRAG_ADDR, &machine_info.backlight_on) < 0) {
        std::fprintf(stderr, "ioctl(FBIO_MX2FB_BACKLIGHT_ON_FRAG_ADDR): %s\n", strerror(errno));
    }
    ::close(fd);
}

void init_system_middleware() {
    if (is_exist_sd_card() && sd_power_down() == 0) {
        init_sd_drv_(0);
    } else {
        is_initialized_sd = FALSE;
    }
}

bool is_current_driver_loaded() {
    const int slot = get_active_plc_slot();
    return slot >= 0 && slot < PLC_DRV_SLOT_NUM && get_plc_drv_model_idx(slot) != 255;
}

// The model index a configured PLC model needs: the three link models run
// on the model-6 driver.
int configured_model_index(int model) {
    return model >= 0 && model <= 0xFF && is_general_model(static_cast<uint8_t>(model)) ? PLC_MODEL_GENERAL_DRIVER_INDEX : model;
}

PLC_DEVICE internal_device(uint8_t type, uint32_t addr) {
#if PANEL_MODEL == MODEL_QV350
    return make_plc_device(0, type, addr);
#else
    return make_plc_device(0, type, addr, 0, 0);
#endif
}

void clear_hmx_devices() {
    const HOLD_DEVICE& hold = machine_config.hold_device;
    PLC_DEVICE regist = (hold.inn.hold & 0x01) ? hold.inn.regist : internal_device(0xA6, 2048);
    clear_hmx_device(&regist);
    PLC_DEVICE relay = (hold.inn.hold & 0x10) ? hold.inn.relay : internal_device(0xA2, 256);
    clear_hmx_device(&relay);
    if (hold.plc.hold && (hold.plc.device.dev_type & DEVTYPE_INTERNAL)) copy_hold_value();
}

// Every driver of a slot configured for a link model takes the port.
void set_hardware_config() {
    trace_startup("set_hardware_config");
#if PANEL_MODEL == MODEL_QV350
    open_plc_com(init_plc_com());
#else
    init_plc_com();
    for (int i = 0; i < PLC_INFO_NUM; ++i) {
        uint8_t slot = plc_info_table.plc_info[i].plc_num;
        if (slot >= PLC_MODEL_SLOT_MAX) continue;
        uint8_t model = machine_config.plc_model_config[slot].model;
        if (is_general_serial_model(model)) {
            plc_info_table.req_plc_index = static_cast<uint8_t>(i);
            change_plc_com();
        }
    }
    init_tool_ether();
    reset_ether();
#endif
    restore_touch_val();
}

void start_timers() {
    trace_startup("start_timers");
    start_timer();
    start_blink_timer();
    start_flow_timer();
    start_backlight_timer();
}

// A panel with no project (no configuration stored) has no PLC and no
// screens of its own; the LCD shows a status screen that names neither the
// files nor the way to add them, so the terminal says it, once a start.
// Only on a root: the board itself (no root) has no such commands.
void report_missing_project() {
    if (is_exist_machine_config() || get_board_root().empty()) return;
    const char* model = board_model_of(PANEL_MODEL)->name;
    const std::string root = get_board_root();
    const std::string sample = root + "-sample";
    std::string missing = "no configuration (" + board_path(CONFIG_FILE) + ")";
    if (!is_file_present(DEFAULT_DRIVER_FILES[0]))
        missing += " and no PLC driver (" + board_path(DEFAULT_DRIVER_FILES[0]) + "), so the LCD shows \"PLC driver missing\"";
    std::fprintf(stderr,
                 "panelapp: no project on %s: %s; add the sample project with: mksample --model %s %s && mkroot "
                 "--model %s --root %s --sample %s (./scripts/panel %s --root %s does both)\n",
                 root.c_str(), missing.c_str(), model, sample.c_str(), model, root.c_str(), sample.c_str(), model,
                 root.c_str());
}

// Driver check of a regular start: every configured slot must hold the
// driver of its model.
// Said on the terminal, as the LCD's no-driver screen says nothing of the
// file: the slot, its driver file and what the panel does without it.
void report_missing_driver(int slot, int idx) {
    // A panel without a project (no configuration stored) has no PLC to
    // miss: it shows the screen that says it has no screen data.
    if (!is_exist_machine_config()) return;
    const std::string file = board_path(DEFAULT_DRIVER_FILES[slot]);
    std::fprintf(stderr,
                 "panelapp: PLC driver slot %d: %s (%s): the panel shows the no-driver screen (%04X) and "
                 "talks to no PLC\n",
                 slot, idx == 255 ? "no usable driver file" : "its driver is not the configured PLC's",
                 file.c_str(), SCREEN_NO_DRIVER);
}

uint16_t check_plc_drivers(uint16_t scr) {
#if PANEL_MODEL == MODEL_QV350
    int idx = is_current_driver_loaded() ? get_plc_drv_model_idx(get_active_plc_slot()) : 255;
    if (idx == 255 || configured_model_index(machine_config.basic_config.plc_model) != idx) {
        scr = SCREEN_NO_DRIVER;
        report_missing_driver(0, idx);
    }
#else
    for (int slot = 0; slot < PLC_MODEL_SLOT_MAX; ++slot) {
        const PLC_MODEL_CONFIG& cfg = machine_config.plc_model_config[slot];
        if (cfg.port == 0) continue;
        int idx = get_plc_drv_model_idx(slot);
        if (idx == 255 || configured_model_index(cfg.model) != idx) {
            scr = SCREEN_NO_DRIVER;
            report_missing_driver(slot, idx);
        }
    }
#endif
    return scr;
}

// init_app steps 2-11; returns the start screen (0xE106 on a failure).
uint16_t load_configuration(uint16_t scr) {
    trace_startup("load_machine_config");
    if (load_machine_config() != 0) {
        std::fprintf(stderr, "panelapp: the configuration %s cannot be read (corrupt): the panel shows the "
                     "load-error screen (%04X)\n", board_path(CONFIG_FILE).c_str(), SCREEN_LOAD_ERROR);
        return SCREEN_LOAD_ERROR;
    }

    report_missing_project();

    trace_startup("com_config");
    plc_com_config.basic_info = machine_config.basic_config;
    plc_com_config.com_port = machine_config.com_config.com_port;
    plc_com_config.tool_port = machine_config.com_config.tool_port;
    com_config = &plc_com_config;
#if PANEL_HAS_ETHERNET
    g_ftp_conf_bk = machine_config.ftp_config;
#endif
    load_machine_info();

#if PANEL_HAS_ETHERNET
    trace_startup("init_plc_info_table");
    init_plc_info_table();
#endif

    trace_startup("load_data_logging_config");
    if (load_data_logging_config() != 0) return SCREEN_LOAD_ERROR;
    init_data_logging_mng();
    init_logging_graph_mng();
    if (first_startup == FIRST_STARTUP_CLEAR) {
        data_logging_sram_clear();
        for (int area = 0; area < 16; ++area) clear_ring_buffer_record_area(area);
    }

    if (scr == SCREEN_NONE) {
        trace_startup("check_plc_drivers");
        scr = check_plc_drivers(scr);
    }

    trace_startup("init_hold_device");
    init_hold_device();
    clear_hmx_devices();

    trace_startup("init_histories");
    init_sound_info();
    init_history_modules();

    if (is_current_driver_loaded()) {
        trace_startup("init_link_ctrl");
        if (init_link_ctrl() != 0) return SCREEN_LOAD_ERROR;
        trace_startup("MachineconfToScantable");
        if (MachineconfToScantable() != nullptr) return SCREEN_LOAD_ERROR;
    }

    trace_startup("init_file_data");
    if (init_file_data() != OK) return SCREEN_LOAD_ERROR;
    return scr;
}

#define INIT_MODULE(call)     \
    do {                      \
        trace_startup(#call); \
        call();               \
    } while (0)
}  // namespace

void init_hmx_device() {
    trace_startup("init_hmx_device");
    // Sizes in bytes, the unit set_plc_device_ counts in: 256 relay words,
    // 2048 register words, the history area (read as words too) and the two
    // system-menu word areas.
    struct {
        uint8_t type;
        int32_t bytes;
    } ranges[] = {
        {0xA2, 256 * 2},
        {0xA6, 2048 * 2},
        {0xAA, get_mmap_length(MMAP_ID_HISTORY)},
        {SYSMENU_DEV_WORDS_E, SYSMENU_DEV_WORDS_E_NUM * 2},
        {SYSMENU_DEV_WORDS_F, SYSMENU_DEV_WORDS_F_NUM * 2},
    };
    // Registered as watched: the internal ranges belong to the permanent
    // prefix of the work list and keep the first bytes of the value area
    // (the bytes backup memory mirrors) across every screen change.
    for (auto& r : ranges) {
        PLC_DEVICE dev = internal_device(r.type, 0);
        set_plc_device_(&dev, r.bytes > 0 ? r.bytes : 0, 0, TRUE, FALSE, 255, FALSE, -1);
    }
    create_read_denbun();
}

void system_started() {
    if (!sys_started) write_first_startup(FIRST_STARTUP_DONE);
    sys_started = TRUE;
}

void set_system_initial() { write_first_startup(FIRST_STARTUP_CLEAR); }

bool are_panel_options_valid(int argc, char** argv) {
    optind = 1;
    int c;
    bool valid = true;
    // getopt names each unknown option and each missing argument itself.
    while ((c = getopt_long(argc, argv, PANEL_OPTIONS, no_long_options, nullptr)) != -1) {
        if (c == '?' || c == ':') valid = false;
    }
    optind = 1;
    return valid;
}

BOOL is_first_power_on() { return first_startup != FIRST_STARTUP_DONE; }
BOOL is_battery_error() { return battery_error_flag; }
BOOL is_system_started() { return sys_started; }

STATUS init_modules() {
    INIT_MODULE(init_frame_address);
    // The held words are zeroed only when the backup memory itself asked for
    // a clear (a new chip or an unknown marker), as the value and history
    // areas are; a failed read leaves them as they are there.
    if (is_first_power_on() && is_first_startup_read()) INIT_MODULE(init_hold_device_value);
    INIT_MODULE(init_firmware_update);
    INIT_MODULE(init_event);
    INIT_MODULE(init_blink_timer);
    INIT_MODULE(init_trigger_timer);
    INIT_MODULE(init_hist_mng);
    INIT_MODULE(init_scanning);
    INIT_MODULE(init_global_scantable);
    INIT_MODULE(init_machine_config);
    INIT_MODULE(init_change_lang);
    INIT_MODULE(init_machine_status);
    INIT_MODULE(init_basic_com_bit);
    INIT_MODULE(init_basic_com_word);
    INIT_MODULE(init_auto_paging);
    INIT_MODULE(init_menu_modules);
    INIT_MODULE(init_security_module);
    INIT_MODULE(init_security_timer);
    INIT_MODULE(init_security_set_screen);
    INIT_MODULE(init_plc_file_screen);
    INIT_MODULE(init_security_data);
    INIT_MODULE(init_own_config_data);
    INIT_MODULE(init_screen_data);
    INIT_MODULE(init_sound_data);
    INIT_MODULE(init_sd_sound_file);
    INIT_MODULE(init_flow_data);
    INIT_MODULE(init_wrdev_data);
    INIT_MODULE(init_recipe_data);
    INIT_MODULE(init_passwd_data);
    INIT_MODULE(init_font_data);
    INIT_MODULE(init_write_file_from);
    INIT_MODULE(init_shipment_data);
    INIT_MODULE(init_usersetlcd_data);
    INIT_MODULE(init_plc_moni_setting_data);
    INIT_MODULE(init_variable_file_data);
    INIT_MODULE(init_touch);
    INIT_MODULE(init_sd_sound);
    INIT_MODULE(init_sd_copy);
    INIT_MODULE(init_sd_copy_firm);
    INIT_MODULE(init_sd_plc_autocopy);
    INIT_MODULE(init_tool_com);
    INIT_MODULE(init_write_firmware);
    INIT_MODULE(init_plc_monitor_init_app);
    INIT_MODULE(init_device_work);
    INIT_MODULE(init_read_device);
    INIT_MODULE(init_read_denbun);
    INIT_MODULE(init_write_device);
    INIT_MODULE(init_write_denbun);
    INIT_MODULE(init_refer_device);

    trace_startup("init_plc_driver");
#if PANEL_MODEL == MODEL_QV350
    if (is_current_driver_loaded()) call_init_plc_driver(get_active_plc_slot());
#else
    for (int slot = 0; slot < 4; ++slot) {
        if (get_plc_drv_model_idx(slot) != 255) call_init_plc_driver(slot);
    }
#endif
    trace_startup("get_plc_errcode");
    is_zb7_mode = FALSE;
    is_device_table_new = FALSE;
    if (is_current_driver_loaded()) {
        is_zb7_mode = call_get_plc_errcode(get_active_plc_slot(), 5) != 0 ? TRUE : FALSE;
        is_device_table_new = call_get_plc_errcode(get_active_plc_slot(), 6) != 0 ? TRUE : FALSE;
    }

    INIT_MODULE(init_plc_send);
    INIT_MODULE(init_plc_recv);
    INIT_MODULE(init_memcom);
    INIT_MODULE(init_plc_com_error);
    trace_startup("input_data_change_screen");
    input_data_change_screen = FALSE;
    INIT_MODULE(init_alarmlist_first);
    INIT_MODULE(init_linegraph_first);
    INIT_MODULE(init_flowdisplay_use);
    INIT_MODULE(init_keyboard_doc);
    INIT_MODULE(init_key_screen);
    INIT_MODULE(init_switch_data);
    INIT_MODULE(init_screen_message);
    INIT_MODULE(init_custom_parts_module);
    INIT_MODULE(init_redraw_control);
    INIT_MODULE(init_startup_screen);
    INIT_MODULE(init_change_screen);
    INIT_MODULE(init_tasktable);
    return OK;
}

STATUS init_system() {
    trace_startup("init_system");
    sys_started = FALSE;
    set_default_icon_rect();
    set_put_rect();
    set_error_rect();
    init_qv_error();
    trace_startup("start_rtc");
    start_rtc();
    trace_startup("init_system_middleware");
    init_system_middleware();
    battery_error_flag = is_rtc_down() ? TRUE : FALSE;
    trace_startup("init_qv_canvas");
    init_qv_canvas();
    return OK;
}

STATUS root_task() {
    trace_startup("init_hardware");
    init_hardware();
    init_system();
    return OK;
}

STATUS start_clock_and_recover() {
    trace_startup("clock");
    run_rtc(0);
    if (check_rtc_running() != 0) {
        run_rtc(1);
        check_rtc_running();
    }
    set_systime_from_rtc();
    // The recovery decides by the time of day whether a work file kept at
    // power-on still belongs to its day or month: it takes the RTC's time.
    if (!is_first_power_on()) {
        trace_startup("data_logging_reset");
        data_logging_reset();
    }
    // A time the status step's next clock refresh always sees as a change.
    machine_info.systime = DATETIME{45, 59, 9, 1, 1, 9, 0};
    return OK;
}

STATUS init_app() {
    uint16_t scr = first_screen;
    trace_startup("init_modules");
    init_modules();
    init_hmx_device();

    scr = load_configuration(scr);
    // The gesture's corners follow the mounting the configuration names.
    set_systemmenu_point();
    // What the data files gave: the user screens loaded and whether a
    // project configuration is stored.
    std::string project = "project screens=" + std::to_string(machine_info.screen_cnt) +
                          " configuration=" + (is_erased_all_from() ? "0" : "1");
    trace_startup(project.c_str());

    trace_startup("init_menu");
    init_menu();
    load_touch_lcd_param();
    set_hardware_config();
    start_timers();

    start_clock_and_recover();

    trace_startup("start_screen");
    if (scr == SCREEN_NONE) {
        set_startup_screen();
    } else if (scr == SCREEN_SHIPPING) {
        set_change_menu(RUNMODE_SET_SHUKKA, SCREEN_SHIPPING);
    } else {
        curr_screen.screen_no = scr;
    }

    trace_startup("post_event");
    is_lcd_halfturn = FALSE;
    post_event(EVENT_CHANGE_SCREEN);
    root_thread_create();
    if (get_data_log_data_address() != nullptr || (machine_config.alarm_history.setting & 0x03) != 0) task_wakeup(TASK_ID_SD);
    return OK;
}

int root_thread_create() {
    trace_startup("root_thread_create");
    thread_t th;
    int err = thread_create(&th, 1, THREAD_STACK_SIZE, linegraph_task, nullptr);
    if (err != 0) {
        put_message("%s(): thread_create() - %s", "root_thread_create", strerror(err));
        return -1;
    }
    return 0;
}

int post_linegraph_set_scrnum() {
    is_set_scr_num = TRUE;
    return 0;
}

int check_set_linegraph_scrnum() {
    if (is_set_scr_num && !machine_info.screen_changing) {
        linegraph_scr_num = curr_screen.screen_no;
        is_set_scr_num = FALSE;
    }
    return 0;
}

void* linegraph_task(void*) {
    for (;;) {
        sleep_ms(1000);
        // Draws, reads device values and the card, and may show an error:
        // between two passes of the main loop.
        MainTurn turn;
        if (check_wakeup() == 0) {
            check_set_linegraph_scrnum();
            check_linegraph();
        }
    }
    return nullptr;
}

void* sd_access_task(void*) {
    // Kept for the dispatch table's task id; nothing starts it.
    for (;;) sleep_ms(1000);
    return nullptr;
}

int panel_main(int argc, char** argv) {
    board_catch_stop_signals();
    // A card-to-panel copy cut by a power loss: its switch is completed, or
    // the old project kept, before anything reads the data files.
    finish_sd_copy_switch();
    if (repair_splash()) {
        init_mmap();
        toolcom_reset(1);
        return 0;
    }
    trace_startup("options");
    int first_driver = parse_options(argc, argv);
    std::string port_step = "sio0_port " + std::to_string(sio0_port);
    trace_startup(port_step.c_str());

    trace_startup("init_signal");
    init_signal();
    trace_startup("init_mmap");
    init_mmap();
    // Stopped while start-up waited for the power-good line.
    if (board_stop_requested()) return 0;
    trace_startup("init_sd_exist_card");
    init_sd_exist_card();
#if PANEL_HAS_ETHERNET
    trace_startup("ftp_get_config");
    ftp_get_config();
#endif
    trace_startup("check_dipsw_startup");
    first_screen = check_dipsw_startup();

    load_plc_drivers(argc, argv, first_driver);
    register_power_flags();

    trace_startup("root_task");
    root_task();
    trace_startup("init_app");
    init_app();

#if PANEL_HAS_ETHERNET
    trace_startup("ftp_flags");
    ftp_clear_transfer_prohibited_flag();
    ftp_clear_unable_connect_flag();
    init_ftp_cipher_data();
#endif
    if (splash_user_error) {
        trace_startup("splash_error");
        err_code_table[7] = 0x103;
        alarming_error |= 0x0100;
        put_various_error();
    }

    trace_startup("main_loop");
    while (!board_stop_requested()) {
        int event = main_loop_pass();
        main_loop_idle(event);
    }
    // No port thread may run on while the process takes its objects down.
    stop_plc_com();
    stop_tool_port();
    return 0;
}
