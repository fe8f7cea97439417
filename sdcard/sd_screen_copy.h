// Screen data between the card and the panel: the card's screen-data
// folders ("/mnt/card/qv_data/<name>", one project each) listed for this
// model, a folder copied into the panel's data folders one file per step,
// and the panel's project copied into a folder one file per step with a
// backup of the folder it replaces and a byte verification at the end.
// The SD menu steps the copies (sdcard/sd_copy.h) and shows the progress.
//
// Card names are bare data-file names LL-CC-00NNNNNN; a PLC driver file
// (location 1, file code 0x51) carries a 14-byte data-file header on the
// card that the panel does not keep. Main loop only.
#pragma once

#include <string>

#include "kernel/model.h"
#include "kernel/types.h"
#include "kernel/utils.h"
#include "sdcard/sd_list.h"

inline constexpr const char* SD_QVDATA_FOLDER = "/mnt/card/qv_data";
inline constexpr const char* SD_FIRMWARE_NAME = "00-50-00000000";
inline constexpr const char* SD_FORCE_FILE_NAME = "__upver_.key";
// Longest listed folder name (QV310, QV320; QV350 lists any length).
inline constexpr size_t SD_FOLDER_NAME_MAX = 16;
// Room limits of a card-to-panel copy.
inline constexpr uint64_t SD_COPY_RAM_MAX = PANEL_MODEL == MODEL_QV350 ? 0x2600000 : 0x800000;
inline constexpr uint64_t SD_COPY_ROM_MAX = PANEL_MODEL == MODEL_QV350 ? 0x4C00000 : 0x1000000;

// ---- names ------------------------------------------------------------------------------
// Bare data-file names in one static buffer that the next call overwrites.
const char* get_sd_config_filename();
const char* get_sd_firmware_filename();
const char* get_sd_plcdrv_filename(WORD number);
const char* get_sd_sound_filename(WORD number);
// "/mnt/card/qv_data/" with *length 19 (the text and its zero).
const char* get_catqdfolder(int* length);
// LL-CC-00NNNNNN in hex digits of either case, nothing more.
BOOL is_data_file_name(const char* name);
// The entry of the current card folder whose name equals `name` in any
// letter case (FAT names may differ in case); false when there is none.
bool find_sd_name_nocase(const char* name, std::string* found);

// ---- card to panel ------------------------------------------------------------------------
// A card-to-panel copy never leaves a half-replaced panel: the card's files
// are checked (each head names its file and its exact length; a file code
// the panel has no place for refuses the copy, entries that are no data
// files stay on the card; the room counts every byte written), staged one per step in QV_COPY_STAGE_DIR ("user"
// and "system" below it, on the data file system), and the set is checked
// (this panel's configuration). Then QV_COPY_SWITCH_MARK decides the
// switch: the old project's files are erased and the staged ones moved in,
// in two phases that a later start can run again.
inline constexpr const char* QV_COPY_STAGE_DIR = "/qv/data/sdcopy.new";
inline constexpr const char* QV_COPY_SWITCH_MARK = "/qv/data/sdcopy.switch";

// The switch marker: "SWCP" and the phase the switch has reached (1 the
// old project is being erased, 2 the staged files are being moved in).
typedef struct _COPY_SWITCH_MARK {
    BYTE magic[4];
    BYTE phase;
} PACKED COPY_SWITCH_MARK;
static_assert(sizeof(COPY_SWITCH_MARK) == 5);

// At start-up, before the data files are read: completes a switch the
// marker decided (1), or drops a staging cut before its switch, the
// panel's project kept (-1, logged); 0 when no copy was under way.
int finish_sd_copy_switch();

BOOL is_copy_data_backup(const char* name);
BOOL is_my_qvdata(const char* path);
BOOL is_able_to_copy(const char* folder);
STATUS get_sd_scr_list(SD_LIST* list);
STATUS set_sd_read_folder(const char* folder_name);
// One step; write_mode 1 on the first (scan and checks, the staging made);
// the last step switches. 0 or -1 (nothing of the panel's project changed
// unless the switch was decided).
STATUS copy_sd_to_qv(int write_mode);
STATUS read_file_write(DSTAT* statobj);
BOOL check_rom_mngfile(const char* filename);
BOOL get_sd_ram_filesize(const char* filename, uint32_t* enablesize);

// ---- panel to card ------------------------------------------------------------------------
STATUS init_sd_copy_to_sd();
BOOL get_is_over_write();
STATUS set_sd_write_folder(const char* folder_name);
const char* get_target_folder();
STATUS set_rename_folder(const char* name);
// One step: 0 done or nothing to do this call, -1 failure.
STATUS copy_qv_to_sd();
STATUS copy_qv_to_sd_prepare();
STATUS copy_qv_to_sd_plcdrv(WORD file_num);
STATUS init_sd_verify();
// 0 step done, 1 all verified, 2 failure.
int sd_verify();
STATUS sd_verify_file(const char* filename);
int fdiff(const char* fname1, const char* fname2, uchar location_code, uchar file_code, WORD filenum);
int get_verify_firm_cnt();
// The copy stage (0 idle, 10 done) for the SD menu and tests.
int get_sd_copy_stage();

// ---- firmware on the card -----------------------------------------------------------------
BOOL is_copy_firmware(WORD* copy_version, WORD* copy_hw_version);
BOOL is_err_copy_firm();
STATUS is_copy_firmware_err();
uchar prepare_copy_to_sd_firm(const char* file_name);
uchar copy_to_sd_firm();
uchar prepare_copy_qv_to_sd_firm();
uchar copy_qv_to_sd_firm();
STATUS cancel_copy_to_sd_firm();
int get_firm_pcfd();
STATUS set_firm_to_sd_err();
