// The SD-PLC connect API and the PLC type rules.
#include "sdcard/sd_plc_api.h"

#include <algorithm>
#include <initializer_list>

#include "kernel/diag.h"
#include "sdcard/sd_plc_com.h"
#include "sysscreens/set_screen.h"

namespace {

// Answers questions about the connected PLC's type from the one status record behind api_status(),
// and passes transfer steps on to the request layer. ZBOnline connects and has that record filled,
// so the type rules, frame sizes and area choice reflect the last status read and should be asked
// after it. The transfer steps hand back the lower layer's result as it is, while the
// master-memory and general-memory checks first turn the PLC's answer into a flag or state.
constexpr uint32_t API_MODE_PAUSE_MS = 100;

bool api_type_in(uint8_t v, std::initializer_list<uint8_t> l) { return std::find(l.begin(), l.end(), v) != l.end(); }

bool is_project_type(uint8_t type) { return type == 0xB0 || type == 0xB1; }
// Type 0x30 is not included, although it has an area 1 as well; GetZBFilePortion and CheckPLCType
// name it separately.
bool is_two_area_type(uint8_t type) { return type == 0x60 || type == 0x62; }

PLC_STATUS* api_status() { return get_plc_status_info(); }

// Program capacity in steps of the types with a fixed one.
struct CapaRow {
    std::initializer_list<uint8_t> types;
    int32_t steps;
};
// Searched before the computed rules in GetProgCapaStep, so a type listed here never reaches them.
// A match also sets the second area to -1.
const CapaRow capa_table[] = {
    {{0x40, 0x45}, 2720},
    {{0x41}, 5000},
    {{0x42}, 10000},
    {{0x43}, 12000},
    {{0x44, 0x47, 0x48, 0x49, 0x71, 0x74, 0x77, 0x7D, 0x7E}, 32000},
    {{0x46, 0x70, 0x73, 0x76}, 16000},
    {{0x72}, 2500},
    {{0x75}, 8192},
};

}  // namespace

// ---- set-up and status ----

int ZBOnline() {
    // Without a connection no status is requested, so the record is not refilled and its type and
    // mode must not be taken as current.
    if (Connect_to_PLC() != SD_PLC_OK) return -1;
    return GetPLCStatus(api_status());
}

BOOL IsPLCProgMode() { return (api_status()->mode & 0x01) == 0 ? TRUE : FALSE; }

int IsRemoteChangeMode(BOOL* flag) {
    // The flag is taken from the record even when ZBOnline failed; callers must look at the result
    // before relying on it.
    int r = ZBOnline();
    *flag = (api_status()->mode & 0x80) != 0 ? TRUE : FALSE;
    return r;
}

int SetPLCRunMode() {
    int r = Set_SD_PLCRunMode();
    // The pause follows a failed request too, so the call takes at least this long whatever the
    // result.
    milli_sleep(API_MODE_PAUSE_MS);
    return r;
}

int SetPLCProgMode() {
    int r = Set_SD_PLCProgMode();
    milli_sleep(API_MODE_PAUSE_MS);
    return r;
}

int ChangePLCType() {
    Change_PLC_Type(api_status()->change_type[0]);
    // A change that timed out and could not reconnect is reported by the
    // status read that follows.
    return ZBOnline();
}

uint8_t GetPLCType() { return api_status()->plc_type; }
uint8_t GetPLCProgNum() { return api_status()->prog_num; }
uint16_t GetPLCTotalProg() { return api_status()->total_prog; }

// ---- type rules ----

BOOL CheckPLCType(uint8_t type, uint16_t extension) {
    const PLC_STATUS* st = api_status();
    if (type != st->plc_type) return FALSE;
    // Only the low byte counts: an extension of 0x0101 is treated as 1.
    const uint8_t ext = static_cast<uint8_t>(extension & 0xFF);
    const uint16_t total = st->total_prog;
    // An extension sets a minimum program count. For 0x30, extension 2 needs 120 and extension 1
    // needs 60; for 0x60 and 0x62, extension 1 needs 120, so 119 programs fail and 120 pass.
    // Combinations without a rule fall through to TRUE once the type matches.
    if (type == 0x30) {
        if (ext == 2) return total >= 120 ? TRUE : FALSE;
        if (ext == 1) return total >= 60 ? TRUE : FALSE;
    } else if (is_two_area_type(type)) {
        if (ext == 1) return total >= 120 ? TRUE : FALSE;
    } else if (type == 'P') {
        if (ext != 0) return total >= 32 ? TRUE : FALSE;
    }
    return TRUE;
}

BOOL CheckPLCChangeType(uint8_t type, uint16_t /*extension*/) {
    // Only the first change_type entry is compared, the same one ChangePLCType sends; the
    // extension has no influence.
    return type == api_status()->change_type[0] ? TRUE : FALSE;
}

// The characters are type codes: '@' is 0x40, 'A' is 0x41 and 'B' is 0x42.
BOOL CheckPLCChangeCompatiType() { return api_type_in(api_status()->change_type[0], {'@', 'A', 'B'}) ? TRUE : FALSE; }

// Works from the program count alone. For 0x60 and 0x62, 59 programs give 2, 60 to 119 give 0 and
// 120 gives 1. For 'P', 31 gives 0 and 32 gives 1, the same limit CheckPLCType uses.
// GetProgCapaStep tells the same values 0, 1 and 2 apart.
uint16_t get_extension_plc_type(uint8_t type, uint16_t total_prog) {
    if (is_two_area_type(type)) {
        if (total_prog < 60) return 2;
        return total_prog < 120 ? 0 : 1;
    }
    if (type == 'P') return total_prog > 31 ? 1 : 0;
    return 0;
}

BOOL IsHaveGeneMem() {
    const PLC_STATUS* st = api_status();
    // For 'P' the type does not settle it: bit 2 of hard_info decides. The other types are decided
    // by the fixed list below.
    if (st->plc_type == 'P') return (st->hard_info & 0x04) != 0 ? TRUE : FALSE;
    return api_type_in(st->plc_type, {0x43, 0x44, 0x46, 0x47, 0x48, 0x49, 0x60, 0x62, 0x70, 0x71, 0x72, 0x73, 0x74,
                                      0x75, 0x76, 0x77, 0x7D, 0x7E, 0xA0, 0xA1, 0xA4, 0xA5, 0xA8, 0xB0, 0xB1})
               ? TRUE
               : FALSE;
}

STATUS GetProgCapaStep(uint8_t type, uint16_t extended, const uint16_t* sysreg, int32_t capacity[2]) {
    for (const CapaRow& row : capa_table) {
        if (api_type_in(type, row.types)) {
            capacity[0] = row.steps;
            capacity[1] = -1;
            return OK;
        }
    }
    if (type == 0x50) {
        // Clearing bit 0 rounds the word down to an even number: 33 becomes 32, and 32 * 1024 -
        // 513 gives 32255 steps. The word must be at least 2 for a positive capacity.
        capacity[0] = static_cast<int32_t>(sysreg[0] & ~1u) * 1024 - 513;
        capacity[1] = -1;
    } else if (is_two_area_type(type)) {
        // Extension 0 gives 62001 and -1, extension 1 gives 62001 for both areas, and extension 2
        // gives 32768 and -1. A second capacity of -1 marks an area that is not there.
        capacity[0] = extended == 0 || extended == 1 ? 62001 : 32768;
        capacity[1] = extended == 1 ? 62001 : -1;
    } else if (api_type_in(type, {0xA0, 0xA1, 0xA4, 0xA5, 0xA8})) {
        capacity[0] = static_cast<int32_t>(sysreg[0]) * 1000;
        capacity[1] = -1;
    }
    return OK;
}

// ---- frame sizes ----

int GetZBRecvOneSize(uint16_t sizes[2]) {
    const PLC_STATUS* st = api_status();
    const bool more_progs = st->prog_num > 1;
    // Project types are tested first, so neither the program count nor the small-frame rule
    // affects their sizes.
    if (is_project_type(st->plc_type)) {
        sizes[0] = 1016;
        sizes[1] = 1020;
    } else if (is_small_frame_plc(st)) {
        // With more than one program the first frame carries 7 bytes less, 45 instead of 52 here
        // and 1010 instead of 1017 below. Later frames keep their full size.
        sizes[0] = more_progs ? 45 : 52;
        sizes[1] = 55;
    } else {
        sizes[0] = more_progs ? 1010 : 1017;
        sizes[1] = 1020;
    }
    return 0;
}

int GetZorConfigRecvOneSize(uint16_t sizes[2]) {
    sizes[0] = 1019;
    sizes[1] = 1020;
    return 0;
}

int GetKPXRecvOneSize(uint16_t sizes[2]) {
    const bool small = is_small_frame_plc(api_status());
    // The first frame holds one byte less than the later ones in both frame classes.
    sizes[0] = small ? 54 : 1019;
    sizes[1] = small ? 55 : 1020;
    return 0;
}

// ---- transfer steps ----

int DldPLCROMPortion(CONDITION cond, const uint8_t* data, uint32_t bytes, PROG_AREA area) {
    return Send_SD_ROMData(cond, data, bytes, area);
}
int DldPLCProjectPortion(CONDITION cond, const uint8_t* data, uint32_t bytes) {
    return Send_SD_ProjectData(cond, data, bytes);
}
int DldZorConfigPortion(CONDITION cond, const uint16_t* words, uint32_t count, uint32_t start, uint32_t end) {
    return Send_SD_ZorConfigData(cond, words, count, start, end);
}
int DldKPXFilePortion(uint8_t type, CONDITION cond, const uint8_t* data, uint32_t bytes, int index) {
    return Send_SD_KPXData(type, cond, data, bytes, index);
}

int GetZBFilePortion(CONDITION cond, int prog, uint8_t* buf, uint16_t* bytes) {
    PROG_AREA area = PROG_AREA_2;
    if (prog == 1) {
        const uint8_t type = api_status()->plc_type;
        area = is_two_area_type(type) || type == 0x30 ? PROG_AREA_1 : PROG_AREA_NORM;
    }
    return Get_SD_ROMData(cond, buf, bytes, area);
}
int GetProjectDataPortion(CONDITION cond, uint8_t* buf, uint16_t* bytes) { return Get_SD_ProjectData(cond, buf, bytes); }
int GetZorConfigPortion(CONDITION cond, uint32_t start, uint32_t end, uint8_t* buf, uint16_t* bytes) {
    return Get_SD_ZorConfigData(cond, buf, bytes, start, end);
}
int GetKPXFilePortion(uint8_t type, CONDITION cond, int index, uint8_t* buf, uint16_t* bytes) {
    return Get_SD_KPXFile(type, cond, index, buf, bytes);
}
int GetRegisterPortion(PLC_REGISTER_CTRL_INFO* info, char* buf, uint16_t* count) {
    return Get_SD_RegisterData(info, buf, count);
}
int GetROMFileSize(uint32_t sizes[SD_PLC_UPLOAD_SIZES]) { return Get_SD_ROMFileInfo(sizes, api_status()); }
int GetProjectHeader(uint8_t header[PROJECT_HEADER_SIZE]) { return Get_SD_ProjectHeaderCore(header, api_status()); }
int GetKPXFileSize(uint8_t type, uint32_t* sizes, int* count) {
    // The callee returns no result, so the 0 below is constant; what was found shows only in sizes
    // and count.
    Get_SD_KPXFileInfo(type, sizes, count);
    return 0;
}
int GetKPXGenememInfo(uint8_t type, uint32_t* sizes, int* count) {
    get_kpxhead_info(type, sizes, count);
    return 0;
}
int GetSysRegHeadFile(uint8_t* buf, uint16_t bytes) { return Get_SD_SysRegHeader(buf, bytes); }
GENEMEM_STATE SetKPXTblArea(uint8_t type, uint32_t size) { return set_genemem_kpxtbl(type, size); }
int SetGenememWriteEnd() { return set_genemem_write_end(); }
int InitGeneMemMngTbl() {
    init_genemem_info_area();
    return 0;
}
// One abort serves every kind of exchange; the program and register upload cancels below both end
// up here.
int CancelPLCCom() { return send_abort(SD_PLC_TIMEOUT_MS); }
int CancelPLCUpload() { return CancelPLCCom(); }
int CancelRegisterUpload() { return CancelPLCCom(); }

// ---- checks ----

int CheckEquipMasterMemory(BOOL* flag) {
    *flag = FALSE;
    uint8_t r = check_master_memory(flag);
    if (r == SD_PLC_OK) return 0;
    // These two refusals mean the PLC does not know the request, which is an answer and not a
    // failure. The flag is cleared again because the request was given a pointer to it.
    if (sd_plc_errorcode == SD_PLC_ERR_NOT_SUPPORTED2 || sd_plc_errorcode == SD_PLC_ERR_NOT_SUPPORTED) {
        *flag = FALSE;
        return 0;
    }
    // A reply with a wrong block check leaves sd_plc_errorcode 0: the
    // request result keeps it a failure.
    return sd_plc_errorcode != 0 ? sd_plc_errorcode : r;
}

int GetGeneMemStatus(GENEMEM_STATE* state) {
    *state = GENEMEM_OK;
    // Settled from the type record alone, so a PLC without general memory is never asked for its
    // table.
    if (IsHaveGeneMem() == FALSE) {
        *state = GENEMEM_NO_MEM;
        return 0;
    }
    uint8_t r = get_sr_genememtblinfo();
    // *state still holds GENEMEM_OK at this point, so a caller must check the result before
    // reading the state.
    if (r != SD_PLC_OK) return r;
    // An incorrect memory is reported before any search for data, so GENEMEM_NO_DATA implies that
    // this check passed.
    if (IsGeneMemCorrect() == 0) {
        *state = GENEMEM_INCORRECT;
    } else if (is_project_type(api_status()->plc_type)) {
        // Project types keep their data under KPX_TYPE_PROJECT, so the other two kinds are not
        // looked for.
        if (IsHaveKPXData(KPX_TYPE_PROJECT) == FALSE) *state = GENEMEM_NO_DATA;
    } else if (get_backup_location() == 1) {
        // With backup location 1 either kind is enough, and only the absence of both gives
        // GENEMEM_NO_DATA. At other locations KPX_TYPE_KPX alone decides.
        if (IsHaveKPXData(KPX_TYPE_KPX) == FALSE && IsHaveKPXData(KPX_TYPE_CMT) == FALSE) *state = GENEMEM_NO_DATA;
    } else if (IsHaveKPXData(KPX_TYPE_KPX) == FALSE) {
        *state = GENEMEM_NO_DATA;
    }
    return 0;
}
