// The firmware file: a 186-byte big-endian header and four images (boot
// loader, kernel, root file system archive, application archive); its
// conversion, the division of a file into the four update work files, and
// the making of a file from the running system.
//
// Offsets and sizes are bytes. `firm_header` holds the header of the file
// last read, received or being made, in host order; it and the creation
// state belong to the main loop, except while bg_create_firm_file runs (the
// main loop then only reads get_firm_create_state).
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/types.h"

// The data-file head of the firmware file, fields in host order in memory.
typedef struct _FIRM_FILE_HEADER {
    uint32_t file_bytes;         // length of the whole file minus 4
    uint32_t enable_file_bytes;  // length of the whole file minus 8
    uint8_t location_code;
    uint8_t file_code;
    uint32_t file_number;
} PACKED FIRM_FILE_HEADER;
static_assert(sizeof(FIRM_FILE_HEADER) == 14);

inline constexpr int FIRM_MD5_LEN = 32;
// One image of the file.
typedef struct _FIRM_IMAGE_HEADER {
    uint32_t offset;  // from the start of the (full) file
    uint32_t size;    // 0: the image is absent
    uint16_t version;
    char md5sum[FIRM_MD5_LEN];  // lower-case hexadecimal as md5sum prints it, no terminator
} PACKED FIRM_IMAGE_HEADER;
static_assert(sizeof(FIRM_IMAGE_HEADER) == 42);

typedef struct _FIRM_HEADER {
    FIRM_FILE_HEADER file;
    uint16_t version;
    uint16_t hw_version;
    FIRM_IMAGE_HEADER bootloader;
    FIRM_IMAGE_HEADER kernel;
    FIRM_IMAGE_HEADER rootfs;
    FIRM_IMAGE_HEADER apl;
} PACKED FIRM_HEADER;
static_assert(sizeof(FIRM_HEADER) == 186);
inline constexpr uint32_t FIRM_HEADER_SIZE = sizeof(FIRM_HEADER);
// The shipping variant lacks `file.file_bytes`; its image offsets still
// count from the full form.
inline constexpr uint32_t FIRM_SHIPMENT_HEADER_SIZE = FIRM_HEADER_SIZE - 4;

// U-Boot's legacy image header in front of the kernel, big-endian.
typedef struct _IMAGE_HEADER {
    uint32_t ih_magic;
    uint32_t ih_hcrc;
    uint32_t ih_time;
    uint32_t ih_size;  // data bytes after the header
    uint32_t ih_load;
    uint32_t ih_ep;
    uint32_t ih_dcrc;
    uint8_t ih_os;
    uint8_t ih_arch;
    uint8_t ih_type;
    uint8_t ih_comp;
    char ih_name[32];
} PACKED IMAGE_HEADER;
static_assert(sizeof(IMAGE_HEADER) == 64);
inline constexpr uint32_t IH_MAGIC = 0x27051956;

// The four images in file order.
inline constexpr int FIRM_IMAGE_NUM = 4;
inline constexpr int FIRM_IMAGE_BOOTLOADER = 0;
inline constexpr int FIRM_IMAGE_KERNEL = 1;
inline constexpr int FIRM_IMAGE_ROOTFS = 2;
inline constexpr int FIRM_IMAGE_APL = 3;
FIRM_IMAGE_HEADER* firm_image_entry(FIRM_HEADER* header, int image);

// The stored firmware file and the work files.
inline constexpr const char* FIRM_FILE_PATH = "/qv/data/system/00-50-00000000";
extern const char* const firm_create_work_files[FIRM_IMAGE_NUM];
extern const char* const firm_update_work_files[FIRM_IMAGE_NUM];

extern FIRM_HEADER firm_header;

// ---- conversion --------------------------------------------------------------------------------
void ntoh_file_header(FIRM_FILE_HEADER* header);
void hton_file_header(FIRM_FILE_HEADER* header);
void ntoh_firm_image_header(FIRM_IMAGE_HEADER* header);
void hton_firm_image_header(FIRM_IMAGE_HEADER* header);
void ntoh_firm_header(FIRM_HEADER* header);
void hton_firm_header(FIRM_HEADER* header);
void ntoh_image_header(IMAGE_HEADER* header);
// Reads exactly 186 bytes from fd into `header`, converted; 0 or -1.
int read_firm_header(int fd, FIRM_HEADER* header);
// Reads the header of the file at `path` into firm_header; 0 or -1.
int read_firm_file_hdr(const char* path);
// The header of the 182-byte shipping variant: `file_bytes` is 0 and the
// offsets count from that form's own start. 0 or -1.
int read_firm_shipment_header(int fd, FIRM_HEADER* header);
uint16_t get_firm_file_version();
uint16_t get_firm_file_hw_version();

// ---- checks ------------------------------------------------------------------------------------------
// 1 when a firmware file's hardware code is one this panel runs: the low
// byte is the panel's model code (landscape or portrait); on QV350 bit 15
// and bits 8-14 equal the panel's own hardware version.
int is_able_copy_version(uint16_t hw_version);
// 1 when every present image's size fits its eMMC area (boot loader 1024 <
// size <= 0x40000; kernel at most one slot); reports the first that does not.
int check_firm_image_sizes(const FIRM_HEADER* header);
// 1 when the kernel work file starts with a legacy image header whose
// magic is right and whose data length matches the image's size.
int check_kernel_image_file(const char* path, uint32_t size);

// ---- supporting operations ------------------------------------------------------------------
// The MD5 text of a file as md5sum prints it (32 characters, no
// terminator added); 0 or -1.
int calc_md5sum(const char* path, char* md5);
// Makes `path` hold `count` bytes copied from fd's position (fewer when fd
// ends first), replacing what it held; 0 or -1.
int write_image_file(const char* path, int fd, uint32_t count);
// A tar archive of `dir` at `archive`, leaving out the names listed in
// `exclude_list`; 0 when made.
int create_tar_file(const char* dir, const char* archive, const char* exclude_list);
int get_filesize(const char* path, uint32_t* size);
// Writes all `size` bytes (short writes continued, EINTR retried); false on
// an error or a write that makes no progress.
bool write_all(int fd, const void* data, size_t size);
void clear_all_firm_create_work_file();
void clear_all_firm_update_work_file();
int exists_firm_update_work_file();
// Releases the loaded project data (free_user_data set, store/data_file.h);
// the application must restart before it shows project screens again.
void free_user_area();

// ---- division ------------------------------------------------------------------------------------
// Copies one entry's bytes of the open file into a work file and checks its
// MD5 text; 0 (also for an absent image) or -1.
int divide_image(const char* work_file, int fd, const FIRM_IMAGE_HEADER* entry);
// Divides the file whose header firm_header holds into the update work
// files; 0 or -1.
int divide_firm_file(const char* path);

// ---- making the file -----------------------------------------------------------------------------
// One step per call: 0 call again, 2 header complete, 1 failed.
int create_firm_hdr();
// The next piece of the file: 0 full piece, 2 the last, 1 failed or quit.
int create_firm_data(BYTE* buffer, uint32_t max_size, uint32_t* length, int quit);
// The background job making FIRM_FILE_PATH.
void* bg_create_firm_file(void* arg);
inline constexpr int FIRM_CREATE_IDLE = 0;
inline constexpr int FIRM_CREATE_RUNNING = 1;
inline constexpr int FIRM_CREATE_DONE = 2;
inline constexpr int FIRM_CREATE_FAILED = 255;
int get_firm_create_state();
void set_firm_create_state(int state);
// Progress steps of a firmware file written to the card.
int get_copy_to_sd_firm_call_cnt();

// Resets the creation steps and the division state.
void init_firm_file();
