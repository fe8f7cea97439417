// Scripted copies of the SD-card subsystem for the SD-menu tests: the step
// count, the answers of the copy steps in order, the files left, the
// cancel's answers and the result message; every call is recorded.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "sdcard/sd_copy.h"

struct FakeSdCopy {
    int steps = 10;
    int prepare = 0;
    // copy_sd_file results (SD_COPY_OK when empty); every SD_COPY_OK takes
    // one file off the SD list's count (set_sd_file_datanum).
    std::deque<int> answers;
    std::deque<int> cancel_answers;
    WORD message = 1, sw = 1;
    int del_result = 0;
    int remove_result = 0;
    BOOL drv_written = FALSE;
    BOOL auto_download = FALSE;
    int load_result = 0;
    BOOL list_full = FALSE;
    int target_result = 0;
    BOOL exists = FALSE;
    int operate_result = 0;
    std::vector<std::string> calls;

    void reset() { *this = FakeSdCopy{}; }
    bool called(const std::string& name) const {
        for (const std::string& c : calls)
            if (c == name) return true;
        return false;
    }
};
extern FakeSdCopy fake_sd;
