// Alarm list modes 1 and 2: how often each point of a history group
// occurred, highest first, and which watched bits stand at their alarm
// level now, taken from the device value cache.
#include <algorithm>
#include <cstring>

#include "parts/alarm_hist.h"
#include "parts/alarmdata.h"
#include "parts/alarmlist.h"
#include "plccom/device_value.h"

namespace {

// Builds two lists of alarm points and hands out their rows. For the first, create_freq_alarmdata
// counts history records into a table and sorts it, keeping the previous table so that a row can
// be checked for change. The second needs no table: it finds a row by walking a bit image, and
// check_occur_alarm_device supplies that image, the one before it and the settings the walk
// depends on. Both lists remember the selection as a point number, not a row, so it survives
// reordering. The row getters fill one shared struct per mode, which the next call overwrites.
typedef struct _ALARM_WORK_FREQ {
    int16_t dev_bit;  // point number
    int16_t count;    // occurrences
} ALARM_WORK_FREQ;

typedef struct _ALARM_OCCUR_INFO {
    PLC_DEVICE watch_device;
    int16_t watch_cnt;
    int16_t watch_len;  // bytes holding the points
    uchar device_level;
} ALARM_OCCUR_INFO;

// At one bit per point, 128 bytes hold 1024 points; watch_len is clamped to this size.
constexpr int OCCUR_IMAGE_BYTES = 128;
constexpr int KIND_POINT = 1;
constexpr int KIND_TAIL = 2;
constexpr int KIND_SELECTED = 3;
constexpr int KIND_LAST_POINT = 4;
// The count column holds three digits.
constexpr int COUNT_SHOWN_MAX = 999;

ALARM_WORK_FREQ alarm_work_freq[ALARM_POINT_MAX];
ALARM_WORK_FREQ alarm_last_freq[ALARM_POINT_MAX];
int32_t alarm_freq_tailidx = -1;
// dev_bit -1 means no selection, because 0 is a valid point number.
ALARM_WORK_FREQ alarm_curr_freq{-1, 0};
ALARM_DATA_FREQ alarm_freq_data{};
char alarm_count_text[4];

ALARM_OCCUR_INFO alarm_occur_info{};
uint8_t alarm_curr_occur[OCCUR_IMAGE_BYTES];
uint8_t alarm_last_occur[OCCUR_IMAGE_BYTES];
int32_t alarm_occur_tailidx = -1;
int32_t alarm_last_point = -1;
ALARM_DATA_OCCUR alarm_occur_data{};

// Entry n names point n, so the table can be indexed by point number while counting. After the
// sort the index is a rank instead.
void reset_freq_table(ALARM_WORK_FREQ* table) {
    for (int n = 0; n < ALARM_POINT_MAX; ++n) table[n] = {static_cast<int16_t>(n), 0};
}

bool is_freq_pos(int pos) { return pos >= 0 && pos < ALARM_POINT_MAX; }

// Point n is bit n % 16 of the n / 16th 16-bit word, counted from the least
// significant bit; the words lie little-endian in the image.
bool is_active(const uint8_t* image, int n) {
    // With little-endian words the word rule equals plain byte indexing: point 19 is bit 3 of word
    // 1, which is also bit 3 of byte 2.
    const int bit = (image[n / 8] >> (n % 8)) & 1;
    return alarm_occur_info.device_level == 1 ? bit == 1 : bit == 0;
}

// Counts active points in ascending order and answers by kind. With points 3, 7 and 12 active,
// KIND_POINT at pos 1 gives point 7, KIND_TAIL gives row 2, and KIND_SELECTED gives row 2 when
// alarm_last_point is 12. KIND_LAST_POINT is the same lookup as KIND_POINT in the previous image.
int search_occur_alarmdata(int kind, int pos) {
    const uint8_t* image = kind == KIND_LAST_POINT ? alarm_last_occur : alarm_curr_occur;
    const int points = alarm_occur_info.watch_cnt;
    int counter = -1;
    for (int n = 0; n < points; ++n) {
        if (!is_active(image, n)) continue;
        ++counter;
        if ((kind == KIND_POINT || kind == KIND_LAST_POINT) && counter == pos) return n;
        if (kind == KIND_SELECTED && n == alarm_last_point) return counter;
    }
    switch (kind) {
    case KIND_TAIL:
        return counter;
    case KIND_SELECTED:
        return -1;
    default:
        // Not found gives the watch count, one past the last valid point, and callers test for
        // that. A negative pos also ends here, since counter never equals it at an active point.
        return points;
    }
}

void fill_message(int point, const ALARM_BMP_INFO** info, const uchar** bmp, uchar* pack, uint32_t* bytes,
                  const SIZE** size, const COLORTBL** ctbl) {
    // Rows of these modes carry no event of their own, so they use message variant 0, the one mode
    // 0 shows for triggered records.
    const ALARM_POINT_INFO& p = alarm_point_info[point];
    *info = &p.mesg_info[0];
    *bmp = p.mesg_bmp[0];
    *pack = p.mesg_pack[0];
    *bytes = p.mesg_bmp_size;
    *size = &p.mesg_size;
    *ctbl = &p.mesg_ctbl[0];
}

}  // namespace

// ---- mode 1 ------------------------------------------------------------------------

int create_freq_alarmdata(int group) {
    // Must come before the reset, or check_freq_alarmdata_changed would have no old rows to
    // compare with. On a bad group the list is left empty, and rows that had a count still compare
    // as changed.
    std::memcpy(alarm_last_freq, alarm_work_freq, sizeof alarm_work_freq);
    reset_freq_table(alarm_work_freq);
    alarm_freq_tailidx = -1;
    if (group < 0 || !is_alarm_hist_group(group)) return -1;
    const ALARM_HIST_HEADER* h = get_alarm_hist_header(group);
    const ALARM_HIST_RECORD* rec = get_alarm_hist_record(group);
    if (h == nullptr || rec == nullptr) return -1;
    for (int i = 0; i < h->total_rec; ++i) {
        const int p = rec[i].dev_bit & 0x0FFF;
        if (p >= alarm_data_info.watch_cnt) continue;
        // Both states stand for one occurrence. Acknowledging changes the first into the second
        // and adds a separate acknowledged record, which is not counted here, so an alarm is not
        // counted twice.
        if (rec[i].status == ALARM_STAT_TRIGGERED || rec[i].status == ALARM_STAT_TRIGGERED_ACK)
            ++alarm_work_freq[p].count;
    }
    std::sort(std::begin(alarm_work_freq), std::end(alarm_work_freq),
              [](const ALARM_WORK_FREQ& a, const ALARM_WORK_FREQ& b) {
                  // The tie-break by point number gives a strict order, so equal counts land in
                  // the same rows at every rebuild and do not show up as changes.
                  return a.count != b.count ? a.count > b.count : a.dev_bit < b.dev_bit;
              });
    // The sort puts zero counts last, so the scan can stop at the first one. If no point occurred,
    // the tail stays -1.
    for (int n = 0; n < ALARM_POINT_MAX && alarm_work_freq[n].count != 0; ++n) alarm_freq_tailidx = n;
    return 0;
}

const ALARM_DATA_FREQ* get_freq_alarmdata(int pos) {
    if (!is_freq_pos(pos)) return nullptr;
    const ALARM_WORK_FREQ& w = alarm_work_freq[pos];
    fill_message(w.dev_bit, &alarm_freq_data.mesg_info, &alarm_freq_data.mesg_bmp, &alarm_freq_data.mesg_pack,
                 &alarm_freq_data.mesg_bmp_size, &alarm_freq_data.mesg_size, &alarm_freq_data.mesg_ctbl);
    // "%03d" of the count, clipped to the three digits the column holds.
    const int shown = std::clamp<int>(w.count, 0, COUNT_SHOWN_MAX);
    // The digits are taken one by one: 57 becomes "057", and 1234 is clipped to "999".
    alarm_count_text[0] = static_cast<char>('0' + shown / 100);
    alarm_count_text[1] = static_cast<char>('0' + shown / 10 % 10);
    alarm_count_text[2] = static_cast<char>('0' + shown % 10);
    alarm_count_text[3] = '\0';
    alarm_freq_data.count = alarm_count_text;
    alarm_freq_data.text_color = &alarm_event_info[0].text_color;
    alarm_freq_data.back_color = &alarm_event_info[0].back_color;
    return &alarm_freq_data;
}

int get_freq_alarmdata_tailidx() { return alarm_freq_tailidx; }

// Copies the entry rather than the rank, so get_freq_alarmdata_lastidx can find the same point
// after a new sort, for example at rank 0 when it was at rank 2.
int set_freq_alarmdata_curridx(int pos) {
    alarm_curr_freq = is_freq_pos(pos) ? alarm_work_freq[pos] : ALARM_WORK_FREQ{-1, 0};
    return 0;
}

int get_freq_alarmdata_lastidx() {
    if (alarm_curr_freq.dev_bit < 0) return -1;
    for (int n = 0; n < ALARM_POINT_MAX; ++n)
        if (alarm_work_freq[n].dev_bit == alarm_curr_freq.dev_bit) return n;
    return -1;
}

// Compares what stands at one rank in the new and the previous table; a different point or a
// different count means the row must be redrawn.
int check_freq_alarmdata_changed(int pos) {
    if (!is_freq_pos(pos)) return 0;
    return alarm_work_freq[pos].dev_bit != alarm_last_freq[pos].dev_bit ||
                   alarm_work_freq[pos].count != alarm_last_freq[pos].count
               ? 1
               : 0;
}

int get_freq_point_number(int pos) { return is_freq_pos(pos) ? alarm_work_freq[pos].dev_bit : -1; }

int clear_freq_alarmdata() {
    reset_freq_table(alarm_work_freq);
    reset_freq_table(alarm_last_freq);
    alarm_freq_tailidx = -1;
    alarm_curr_freq = {-1, 0};
    return 0;
}

// ---- mode 2 ------------------------------------------------------------------------

int check_occur_alarm_device(const PLC_DEVICE* dev, uint16_t watch_cnt, uint8_t level) {
    if (dev == nullptr) return -1;
    const int points = std::min<int>(watch_cnt, ALARM_POINT_MAX);
    alarm_occur_info.watch_device = *dev;
    alarm_occur_info.watch_cnt = static_cast<int16_t>(points);
    // Rounds up to whole bytes: 20 points need 3.
    alarm_occur_info.watch_len = static_cast<int16_t>(std::min(points / 8 + (points % 8 != 0 ? 1 : 0), OCCUR_IMAGE_BYTES));
    alarm_occur_info.device_level = level;
    const int len = alarm_occur_info.watch_len;
    // A new screen reads its bits once even when they did not change.
    if (len == 0 || !is_changed_device_value_(dev, len, TRUE, FALSE)) return 0;
    // Reads into a local buffer so that a failed read leaves both images as they were.
    uint8_t now[OCCUR_IMAGE_BYTES] = {};
    if (get_device_value(dev, now, 1, len, 0) != OK) return 0;
    // The current image must move to the previous one before it is overwritten;
    // check_occur_alarmdata_changed compares the two.
    std::memcpy(alarm_last_occur, alarm_curr_occur, static_cast<size_t>(len));
    std::memcpy(alarm_curr_occur, now, static_cast<size_t>(len));
    create_occur_alarmdata();
    // Redraws only when the screen has a list part. refresh_alarmlist settles page and cursor
    // first, and its result tells the draw whether all rows are due.
    if (alarmlist_partnum == 0) alarmlist_draw(refresh_alarmlist(), 1);
    return 0;
}

int create_occur_alarmdata() {
    alarm_occur_tailidx = search_occur_alarmdata(KIND_TAIL, 0);
    return 0;
}

const ALARM_DATA_OCCUR* get_occur_alarmdata(int pos) {
    const int p = search_occur_alarmdata(KIND_POINT, pos);
    if (pos < 0 || p >= alarm_occur_info.watch_cnt) return nullptr;
    fill_message(p, &alarm_occur_data.mesg_info, &alarm_occur_data.mesg_bmp, &alarm_occur_data.mesg_pack,
                 &alarm_occur_data.mesg_bmp_size, &alarm_occur_data.mesg_size, &alarm_occur_data.mesg_ctbl);
    alarm_occur_data.text_color = &alarm_event_info[0].text_color;
    alarm_occur_data.back_color = &alarm_event_info[0].back_color;
    return &alarm_occur_data;
}

int get_occur_alarmdata_tailidx() { return alarm_occur_tailidx; }

// Stores the point number found at pos; a negative pos or one past the tail clears the selection.
int set_occur_alarmdata_curridx(int pos) {
    const int p = pos < 0 ? alarm_occur_info.watch_cnt : search_occur_alarmdata(KIND_POINT, pos);
    alarm_last_point = p < alarm_occur_info.watch_cnt ? p : -1;
    return 0;
}

// Gives -1 once the selected point has left its alarm level, since the walk then never reaches it.
int get_occur_alarmdata_lastidx() {
    if (alarm_last_point < 0) return -1;
    return search_occur_alarmdata(KIND_SELECTED, 0);
}

// If 3, 7 and 12 were active and 3 recovers, row 0 changes from 3 to 7 and row 2 from 12 to
// nothing. A row empty in both images gives the watch count twice and so counts as unchanged.
int check_occur_alarmdata_changed(int pos) {
    return search_occur_alarmdata(KIND_POINT, pos) != search_occur_alarmdata(KIND_LAST_POINT, pos) ? 1 : 0;
}

int get_occur_point_number(int pos) {
    const int p = search_occur_alarmdata(KIND_POINT, pos);
    return pos >= 0 && p < alarm_occur_info.watch_cnt ? p : -1;
}

int clear_occur_alarmdata() {
    // The zero watch count is what empties the list: with level 0, cleared bits would otherwise
    // read as active.
    alarm_occur_info = ALARM_OCCUR_INFO{};
    std::memset(alarm_curr_occur, 0, sizeof alarm_curr_occur);
    std::memset(alarm_last_occur, 0, sizeof alarm_last_occur);
    alarm_occur_tailidx = -1;
    alarm_last_point = -1;
    return 0;
}
