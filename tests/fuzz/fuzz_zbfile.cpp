// The card's ZB program files (".zb") and ZB7 project files
// ("AUTOEXEC.ZB0H") through the SD-PLC download, on any bytes. Byte 0:
//   bit 7     a project folder (else a program file)
//   bit 3     (project) the header's CRC stays as given (else it is made
//             to agree with the header, so that the fields behind it are
//             reached)
//   bit 0     the PLC's hardware information bit 2 (a type-'P' PLC has
//             general memory)
// The rest is the file: "/mnt/card/plc_data/PROG.zb", or the project's
// "/mnt/card/plc_data/PROJ/AUTOEXEC.ZB0H" with its header (bytes 0-127)
// and security part (128-287) given plain and enciphered here with the
// project key, as the PC software stores them. The download is set up as
// the SD menu sets it up for that target; the PLC is of the type the file
// names (the download's type check refuses any other PLC, or first changes
// the PLC to that type); the download is counted and run step by step
// for the steps it counted, each step's blocks sent to a PLC that answers
// every telegram with a well-formed reply of its command and no data. So
// the reader's parsing is what is exercised: whatever the file holds,
// nothing is read outside the buffers it fills, and no step is run past
// the last phase (the count and the phases agree).
//
// Seeds: files of the layouts of tests/support/zb_program_file.h
// (make_seeds.py).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "board/board_card.h"
#include "board/board_path.h"
#include "kernel/machine_info.h"
#include "plccom/plc_drv.h"
#include "plccom/plc_info_table.h"
#include "plccom/plc_port.h"
#include "plcutil/plcutil.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_list.h"
#include "sdcard/sd_plc_aes.h"
#include "sdcard/sd_plc_connect.h"
#include "sdcard/sd_plc_download.h"
#include "sdcard/sd_plc_file.h"
#include "store/machine_config.h"
#include "sysscreens/sysmenu.h"

namespace {
// The PLC: every telegram is answered with "<head>$<command>", its block
// check and CR, published as the port thread publishes a reply.
void answer_ok(int, PLC_PACKET*) {
    const uint8_t* req = plc_send_buff;
    const uint16_t n = plc_send_len;
    uint8_t* r = plc_recv_buff;
    int len = 0;
    for (int i = 0; i < 3; ++i) r[len++] = n > i ? req[i] : '0';
    r[len++] = '$';
    for (int i = 4; i < 6; ++i) r[len++] = n > i ? req[i] : 'R';
    len = strcat_bcc(r, len);
    r[len++] = '\r';
    plc_publish_received(uint16_t(len), PLC_RECEIVED_ANSWER);
}

PLC_DRIVER fake_plc{};

// The two files' host paths. Both stay on the card for the whole run and
// only the input's is written: a card's folder emptied and made again for
// each input would cost most of the run.
std::string program_path;
std::string project_path;

// The whole file written over the last one (a host file of the fuzz root).
void put_file(const std::string& host_path, const std::vector<uint8_t>& bytes) {
    const int fd = ::open(host_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) std::abort();
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) std::abort();
        done += size_t(n);
    }
    ::close(fd);
}

// The serial station current and running on driver slot 0, whose driver
// is the answering PLC, as the port leaves it after a connection.
void connect_plc() {
    fake_plc.plc_model[0] = 6;
    fake_plc.if_ver = 0x0100;
    fake_plc.func[DRV_PLC_DRV_SEND] = PLC_DRV_ENTRY(answer_ok);
    for (auto& m : machine_config.plc_model_config) m = PLC_MODEL_CONFIG{255, 0};
    machine_config.plc_model_config[0] = PLC_MODEL_CONFIG{6, PLC_PORT_SERIAL};
    if (init_plc_info_table() != OK) std::abort();
    plc_info_table.plc_info[PLC_INFO_SERIAL].plc_num = 0;
    plc_info_table.port[0] = PLC_PORT_SERIAL;
    set_cur_plc_index(PLC_INFO_SERIAL);
    set_plc_port_state(PLC_PORT_SERIAL, PLC_PORT_RUNNING);
    plc_driver_info[0] = &fake_plc;
    plc_drv_idx = 0;
    select_plc = {};
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_start_panel(false);
    fuzz_mount_card();
    // The card stays in its slot for the whole run: the stand-in's slot
    // state is removed once the card is mounted, so that no card operation
    // reads it (without it the stand-in refuses nothing). Three system
    // calls for each of the forty-odd card operations of a download would
    // cost most of the run.
    if (::unlink((fuzz_root() + BOARD_CARD_SLOT).c_str()) != 0) std::abort();
    connect_plc();
    program_path = fuzz_root() + PLC_FOLDER_CARD + "/PROG.zb";
    project_path = fuzz_root() + PLC_FOLDER_CARD + "/PROJ" + get_zb0h_auto_filename_slash();
    make_board_dirs((std::string(PLC_FOLDER_CARD) + "/PROJ").c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t how = data[0];
    const bool project = (how & 0x80) != 0;
    std::vector<uint8_t> file(data + 1, data + size);
    if (project) {
        if (file.size() >= 128) {
            if (!(how & 0x08)) {
                const uint16_t crc = CalCRC_CCITT(CRC_CCITT_INIT, file.data(), PROJECT_HEADER_CRC_BYTES);
                file[126] = uint8_t(crc);
                file[127] = uint8_t(crc >> 8);
            }
            AesEncrypt(get_aes_fix_key(AES_KEY_PROJECT), file.data(), 128);
        }
        if (file.size() >= 288) AesEncrypt(get_aes_fix_key(AES_KEY_PROJECT), file.data() + 128, 160);
    }
    put_file(project ? project_path : program_path, file);

    set_sd_target_filetype(project ? PLC_LIST_KIND_PROJECT : PLC_LIST_KIND_PROGRAM);
    std::strcpy(get_sd_target_filename(), project ? "PROJ" : "PROG");
    set_sd_error_code(0);
    if (init_download_modules() != OK) return 0;
    PLC_STATUS* st = get_plc_status_info();
    if (st == nullptr) std::abort();
    *st = PLC_STATUS{};
    st->plc_type = get_zb_data_info()->header.plc_info.zb_code;
    st->hard_info = (how & 1) ? 0x04 : 0x00;
    const uint16_t steps = get_download_cnt();
    if (steps == DOWNLOAD_CNT_ERROR) return 0;
    for (uint16_t i = 0; i < steps; ++i) {
        const PLC_DL_CTRL_INFO* c = get_plc_dl_ctrl_info();
        if (c == nullptr || c->download_phase == DL_PHASE_END) std::abort();
        if (download_plc() != 0) break;
    }
    return 0;
}
