// The alarm export's texts: the positions of the event names and messages
// inside a copy of the alarm-list part record.
#include "parts/alarm_sd_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "compiler/analysis_reader.h"
#include "compiler/analysis_screendata.h"
#include "kernel/change_screen.h"
#include "kernel/endian.h"
#include "parts/alarm_hist.h"
#include "store/data_address.h"
#include "store/file_list.h"

namespace {

constexpr uint8_t PART_CODE_ALARM_LIST = 50;
constexpr uint32_t PART_HEAD = 5;  // part code and 4-byte length
constexpr uint32_t EVENT_TEXT_BYTES = 18;
constexpr uint32_t EVENT_TEXT_SKIP = 2;
constexpr uint32_t EVENT_TEXT_MAX = 16;
constexpr uint8_t MODE_TIME = 0;
constexpr uint8_t MODE_FREQUENCY = 1;
constexpr uint8_t GUIDE_WINDOW = 1;
constexpr uint8_t GUIDE_SCREEN = 2;

// Offsets from the start of the part record; 0 none (default text).
typedef struct _POS_MSG_ALARM_SD {
    uint32_t trg;
    uint32_t rec;
    uint32_t ack;
    std::array<uint32_t, ALARM_SD_MSG_MAX> alarm;
} POS_MSG_ALARM_SD;

POS_MSG_ALARM_SD pos_msg_alarm_sd{};
std::vector<uint8_t> alarm_sd_part;

// A cursor over the record that fails for good once a field passes its end.
struct Reader {
    const uint8_t* p;
    size_t len;
    size_t at = 0;
    bool failed = false;
    bool room(size_t n) {
        if (failed || n > len || at > len - n) failed = true;
        return !failed;
    }
    uint8_t u8() {
        if (!room(1)) return 0;
        return p[at++];
    }
    uint16_t be16() {
        if (!room(2)) return 0;
        const uint16_t v = static_cast<uint16_t>((p[at] << 8) | p[at + 1]);
        at += 2;
        return v;
    }
    void skip(size_t n) {
        if (room(n)) at += n;
    }
};

// The text set of the panel's language among `count` sets with `mask`.
int language_set(uint8_t count, uint16_t mask) {
    if (count == 0) return 0;
    const int index = get_lang_index_(mask, TRUE);
    return index < count ? index : 0;
}

// An event text entry: 2 bytes, then up to 16 text bytes ending at a zero.
void event_text(uint32_t pos, const char** text, size_t* len) {
    *text = nullptr;
    *len = 0;
    if (pos == 0 || pos + EVENT_TEXT_BYTES > alarm_sd_part.size()) return;
    const char* t = reinterpret_cast<const char*>(alarm_sd_part.data() + pos + EVENT_TEXT_SKIP);
    *text = t;
    *len = strnlen(t, EVENT_TEXT_MAX);
}

}  // namespace

int init_alarm_sd_format_pos() {
    pos_msg_alarm_sd = POS_MSG_ALARM_SD{};
    alarm_sd_part.clear();
    return 0;
}

int take_alarm_sd_part(const uint8_t* record, size_t len, int group, BOOL take_frequency) {
    Reader r{record, len};
    if (r.u8() != PART_CODE_ALARM_LIST) return -1;
    r.skip(4 + 2);
    r.skip(r.u8());
    r.skip(1);
    const uint8_t mode = r.u8();
    if (r.failed || (mode != MODE_TIME && mode != MODE_FREQUENCY)) return -1;
    if (mode == MODE_FREQUENCY && !take_frequency) return -1;
    if (r.u8() != group) return -1;
    POS_MSG_ALARM_SD pos{};
    const uint16_t alarms = r.be16();
    if (mode == MODE_TIME) {
        r.skip(2);
        const uint8_t events = r.u8() & 7;
        const int shown = std::popcount(unsigned(events));
        r.skip(3 + 7 * size_t(shown));
        const uint8_t langs = r.u8();
        const uint16_t mask = langs != 0 ? r.be16() : 0;
        const size_t texts = r.at;
        r.skip(EVENT_TEXT_BYTES * std::max<size_t>(langs, 1) * size_t(shown));
        if (r.failed) return -1;
        const size_t set = texts + EVENT_TEXT_BYTES * size_t(language_set(langs, mask)) * size_t(shown);
        int ordinal = 0;
        uint32_t* slots[3] = {&pos.trg, &pos.rec, &pos.ack};
        for (int b = 0; b < 3; ++b)
            if ((events & (1 << b)) != 0) *slots[b] = uint32_t(set + EVENT_TEXT_BYTES * size_t(ordinal++));
        r.skip(1);
        if (r.u8() != 0) r.skip(8);
    } else {
        r.skip(1 + 3 + 3);
    }
    // The common block and the guidance settings.
    r.skip(7);
    if (r.u8() != 0) r.skip(3);
    r.skip(9);
    const uint8_t guidance = r.u8();
    if (guidance == GUIDE_WINDOW) {
        r.skip(9);
        if (r.u8() != 0) r.skip(4);
        r.skip(8);
    } else if (guidance == GUIDE_SCREEN) {
        r.skip(2);
    }
    for (int i = 0; i < alarms && !r.failed; ++i) {
        r.skip(8);
        const uint8_t langs = r.u8();
        const uint16_t mask = r.be16();
        const int want = language_set(langs, mask);
        for (int k = 0; k < langs && !r.failed; ++k) {
            r.skip(1);
            const size_t at = r.at;
            r.skip(size_t(r.u8()));
            if (k == want && i < ALARM_SD_MSG_MAX && !r.failed) pos.alarm[size_t(i)] = uint32_t(at);
        }
        r.skip(2);
        if (guidance == GUIDE_WINDOW) {
            const uint8_t g = r.u8();
            if (g != 0) r.skip(2);
            for (int k = 0; k < std::max<int>(g, 1) && !r.failed; ++k) {
                r.skip(1);
                r.skip(r.be16());
            }
        }
    }
    if (r.failed) return -1;
    pos_msg_alarm_sd = pos;
    alarm_sd_part.assign(record, record + len);
    return mode;
}

ALARM_SD_TEXTS get_alarm_sd_texts(int bit) {
    ALARM_SD_TEXTS t{};
    event_text(pos_msg_alarm_sd.trg, &t.trg, &t.trg_len);
    event_text(pos_msg_alarm_sd.rec, &t.rec, &t.rec_len);
    event_text(pos_msg_alarm_sd.ack, &t.ack, &t.ack_len);
    if (bit >= 0 && bit < ALARM_SD_MSG_MAX) {
        const uint32_t pos = pos_msg_alarm_sd.alarm[size_t(bit)];
        // A message entry: length byte L, one byte not exported, L - 1 bytes.
        if (pos != 0 && pos < alarm_sd_part.size()) {
            const size_t l = alarm_sd_part[pos];
            if (l == 0) {
                t.msg = "";
            } else if (pos + 1 + l <= alarm_sd_part.size()) {
                t.msg = reinterpret_cast<const char*>(alarm_sd_part.data() + pos + 2);
                t.msg_len = l - 1;
            }
        }
    }
    return t;
}

namespace {

// Bytes of a screen's attribute section before its name, and the name's
// length byte.
constexpr uint32_t ATTR_NAME_LEN_POS = 20;
constexpr uint32_t ATTR_FIXED_BYTES = 31;
// The attribute section's stated length counts 4 bytes fewer than the span
// to the end of the part records.
constexpr int64_t PART_AREA_BIAS = 4;

enum class Walk { NONE = -1, FREQUENCY = 1, TIME = 0, BROKEN = -2 };

// The first alarm-list part of one screen record, read for the export of
// `group`. The walk goes by the records' own lengths and stays inside the
// screen's part-record area and the file's valid bytes: a length that
// points outside breaks the walk.
Walk search_screen(const uint8_t* screen, int group, bool take_frequency) {
    RECORD_READER rd = make_file_reader(screen);
    SCREEN_HEAD_LAYOUT layout{};
    if (!get_screen_head_layout(&rd, &layout) || !check_record_span(&rd, layout.attribute, ATTR_FIXED_BYTES))
        return Walk::BROKEN;
    const uint8_t* section = rd.start + layout.attribute;
    const uint32_t name_len = section[ATTR_NAME_LEN_POS];
    if (!check_record_span(&rd, layout.attribute, ATTR_FIXED_BYTES + name_len)) return Walk::BROKEN;
    const int64_t stated = int64_t(get_be32(section + 4)) - int64_t(get_be32(section)) + PART_AREA_BIAS -
                           int64_t(ATTR_FIXED_BYTES + name_len);
    const uint8_t* p = section + ATTR_FIXED_BYTES + name_len;
    int64_t left = std::min<int64_t>(stated, rd.end - p);
    while (left > 0) {
        if (left < int64_t(PART_HEAD)) return Walk::BROKEN;
        const int64_t len = int64_t(PART_HEAD) + int64_t(get_be32(p + 1));
        if (len > left) return Walk::BROKEN;
        if (p[0] == PART_CODE_ALARM_LIST) {
            // Only the screen's first alarm-list part counts.
            const int mode = take_alarm_sd_part(p, size_t(len), group, take_frequency ? TRUE : FALSE);
            return mode == MODE_TIME ? Walk::TIME : mode == MODE_FREQUENCY ? Walk::FREQUENCY : Walk::NONE;
        }
        p += len;
        left -= len;
    }
    return Walk::NONE;
}

}  // namespace

int search_alarm_sd_screen(const uint8_t* screen, int group, BOOL take_frequency) {
    return int(search_screen(screen, group, take_frequency != 0));
}

int search_alarm_list_sd(int group) {
    init_alarm_sd_format_pos();
    if (group < 0 || group >= ALARM_GROUP_MAX || get_alarm_hist_header(group) == nullptr) return 0;
    bool frequency_taken = false;
    WORD number = 0;
    if (get_screen_address(number) == nullptr) number = search_next_base(number);
    for (; number != SEARCH_NONE && is_user_screen(number); number = search_next_base(number)) {
        const uint8_t* screen = get_screen_address(number);
        if (screen == nullptr) continue;
        switch (search_screen(screen, group, !frequency_taken)) {
        case Walk::TIME: return 0;
        case Walk::FREQUENCY: frequency_taken = true; break;
        case Walk::BROKEN:
            // Screen data that does not hold together gives no texts.
            init_alarm_sd_format_pos();
            return 0;
        case Walk::NONE: break;
        }
    }
    return 0;
}
