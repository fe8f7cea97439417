/*
 * Packs the panel's own boot loader, active kernel, root file system and application into one
 * firmware file, and splits such a file back into four checked work files. Packing runs in two
 * phases: create_firm_hdr is called until it returns 2, leaving the work files and a filled
 * firm_header, then create_firm_data hands out header and work files as one byte stream.
 * bg_create_firm_file drives both phases into a file. Splitting needs firm_header filled first,
 * for which read_firm_file_hdr serves, then divide_firm_file copies each image out and compares
 * its digest. Both directions share firm_header, and packing keeps its position in file-level
 * variables, so only one operation can run at a time.
 */
#include "firmware/firm_file.h"

#include "board/board_exec.h"
#include "board/board_path.h"
#include "firmware/emmc_image.h"
#include "firmware/firm_update.h"
#include "firmware/splash.h"
#include "kernel/endian.h"
#include "kernel/message.h"
#include "kernel/model.h"
#include "store/data_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The index is the image number, and create_firm_data sends the files in this order. It must match
// the order in which create_firm_hdr fills the entries, because each entry's offset is counted
// from the sizes filled before it.
const char* const firm_create_work_files[FIRM_IMAGE_NUM] = {
    "/qv/data/system/.u-boot.bin", "/qv/data/system/.uImage", "/qv/data/system/.rootfs.tar",
    "/qv/data/system/.apl.tar"};
// Same index as above, under names of their own, so clearing one set leaves the other alone.
const char* const firm_update_work_files[FIRM_IMAGE_NUM] = {
    "/qv/data/system/.up_u-boot.bin", "/qv/data/system/.up_uImage", "/qv/data/system/.up_rootfs.tar",
    "/qv/data/system/.up_apl.tar"};

// Held in host byte order; create_firm_data swaps a copy when it writes the header out. Reading a
// file's header and creating a file both overwrite it.
FIRM_HEADER firm_header;

namespace {

// Chunk size of write_image_file and also the buffer size of bg_create_firm_file.
constexpr size_t FILE_PIECE = 8192;
// The SD copy writes a firmware file in this many data pieces.
constexpr uint32_t FIRM_COPY_PIECES = 480;
// Steps 0 to 3 of create_firm_hdr, the ones that return 0.
constexpr int FIRM_COPY_HEADER_STEPS = 4;
// The archiver of the root file system, which keeps what plain tar leaves out.
constexpr const char* TAR_FULL = "tar_full";
// Handed to the archiver with -X. The work files lie below /qv, inside both packed trees, and
// create_tar_file itself leaves out only dot names at the top level, so anything deeper stays out
// only through these lists.
constexpr const char* EXCLUDE_RFS_LIST = "/etc/exclude_rfs.list";
constexpr const char* EXCLUDE_APL_LIST = "/etc/exclude_apl.list";

// Creation state: the next header step; the data position (0 header, 1-4
// the work files) and its open work file.
int create_step = 0;
int data_index = 0;
// -1 while no work file is open. It stays open between calls of create_firm_data, since a piece
// may end in the middle of a file.
int data_fd = -1;
std::atomic<int> firm_create_state{FIRM_CREATE_IDLE};

// Reads the value's own bytes as big-endian, which reverses them on a little-endian processor and
// changes nothing on a big-endian one. Applied twice it gives the first value back, so the hton
// functions can simply call the ntoh ones.
uint32_t swap32(uint32_t v) { return get_be32(&v); }
uint16_t swap16(uint16_t v) { return get_be16(&v); }

std::string host(const char* panel_path) { return board_path(panel_path); }

// Succeeds only with all `size` bytes: short reads are continued, an interrupted read is repeated,
// and an end of file before the last byte is a failure.
bool read_exact(int fd, void* data, size_t size) {
    auto* p = static_cast<uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t r = ::read(fd, p + done, size - done);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        done += static_cast<size_t>(r);
    }
    return true;
}

void remove_file(const char* panel_path) {
    std::string p = host(panel_path);
    // lstat looks at the name itself, so a symbolic link is removed even when its target is gone.
    // A missing file returns here, before any write is announced.
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return;
    board_before_write("unlink");
    ::unlink(p.c_str());
}

// Reads FIRM_MD5_LEN characters without looking for an end, so the caller checks the length first.
// Only lower-case hex digits pass, the form md5sum prints.
bool is_md5_text(const char* text) {
    for (int i = 0; i < FIRM_MD5_LEN; ++i) {
        char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

void close_data_file() {
    if (data_fd >= 0) ::close(data_fd);
    data_fd = -1;
}

// Ends a failed creation: its work files go and the steps start again.
int fail_create() {
    // The 1 returned below is passed on as create_firm_hdr's own failure result, and the next call
    // begins again at step 0, which zeroes firm_header.
    clear_all_firm_create_work_file();
    create_step = 0;
    return 1;
}

// Copies `count` bytes of the eMMC device from `offset` into a work file.
bool copy_from_device(const char* func, const char* work_file, uint32_t offset, uint32_t count) {
    int fd = ::open(host(EMMC_DEVICE).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        put_message("%s: open(%s) - %s", func, EMMC_DEVICE, std::strerror(errno));
        return false;
    }
    bool ok = ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0;
    if (!ok) put_message("%s: lseek() - %s", func, std::strerror(errno));
    ok = ok && write_image_file(work_file, fd, count) == 0;
    ::close(fd);
    if (!ok) put_message("%s: write_image_file() failed", func);
    return ok;
}

// Fills one image entry from its finished work file.
bool fill_entry(const char* func, FIRM_IMAGE_HEADER* entry, const char* work_file, uint32_t size, uint16_t version) {
    // file_bytes leaves out the file's first four bytes, so adding 4 gives the position from the
    // start of the file. With a 186-byte header it starts at 182 and the first image gets offset
    // 186; a 1000-byte image then raises it to 1182, and the next image starts at 1186.
    entry->offset = firm_header.file.file_bytes + 4;
    entry->size = size;
    entry->version = version;
    if (calc_md5sum(work_file, entry->md5sum) != 0) {
        put_message("%s: calc_md5sum() failed", func);
        return false;
    }
    // Grows only after the digest succeeded, and only after this entry's offset was taken from the
    // old value.
    firm_header.file.file_bytes += size;
    return true;
}

// The archive's size is known only once it is written, so it is packed first, then measured, then
// entered with its digest.
bool archive_entry(const char* func, int image, const char* dir, const char* exclude_list, uint16_t version) {
    const char* work = firm_create_work_files[image];
    if (create_tar_file(dir, work, exclude_list) != 0) {
        put_message("%s: create_tar_file() failed", func);
        return false;
    }
    uint32_t size = 0;
    if (get_filesize(work, &size) != 0) {
        put_message("%s: get_filesize() failed", func);
        return false;
    }
    return fill_entry(func, firm_image_entry(&firm_header, image), work, size, version);
}

}  // namespace

// Continues after partial writes and interruptions. A write that accepts nothing counts as a
// failure, otherwise the loop would never end.
bool write_all(int fd, const void* data, size_t size) {
    auto* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t w = ::write(fd, p + done, size - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += static_cast<size_t>(w);
    }
    return true;
}

FIRM_IMAGE_HEADER* firm_image_entry(FIRM_HEADER* header, int image) {
    switch (image) {
        case FIRM_IMAGE_BOOTLOADER: return &header->bootloader;
        case FIRM_IMAGE_KERNEL: return &header->kernel;
        case FIRM_IMAGE_ROOTFS: return &header->rootfs;
        // Every other number gives the application's entry, so the result is never null and a
        // wrong index goes unnoticed.
        default: return &header->apl;
    }
}

// Drops the position of a creation but leaves its work files and firm_header as they are.
void init_firm_file() {
    create_step = 0;
    data_index = 0;
    close_data_file();
    firm_create_state = FIRM_CREATE_IDLE;
}

// ---- conversion --------------------------------------------------------------------------------

void ntoh_file_header(FIRM_FILE_HEADER* h) {
    // Only the numbers of several bytes handled here are swapped; location_code and file_code stay
    // as stored.
    h->file_bytes = swap32(h->file_bytes);
    h->enable_file_bytes = swap32(h->enable_file_bytes);
    h->file_number = swap32(h->file_number);
}
void hton_file_header(FIRM_FILE_HEADER* h) { ntoh_file_header(h); }

void ntoh_firm_image_header(FIRM_IMAGE_HEADER* h) {
    h->offset = swap32(h->offset);
    h->size = swap32(h->size);
    h->version = swap16(h->version);
}
void hton_firm_image_header(FIRM_IMAGE_HEADER* h) { ntoh_firm_image_header(h); }

void ntoh_firm_header(FIRM_HEADER* h) {
    ntoh_file_header(&h->file);
    h->version = swap16(h->version);
    h->hw_version = swap16(h->hw_version);
    for (int i = 0; i < FIRM_IMAGE_NUM; ++i) ntoh_firm_image_header(firm_image_entry(h, i));
}
void hton_firm_header(FIRM_HEADER* h) { ntoh_firm_header(h); }

void ntoh_image_header(IMAGE_HEADER* h) {
    h->ih_magic = swap32(h->ih_magic);
    h->ih_hcrc = swap32(h->ih_hcrc);
    h->ih_time = swap32(h->ih_time);
    h->ih_size = swap32(h->ih_size);
    h->ih_load = swap32(h->ih_load);
    h->ih_ep = swap32(h->ih_ep);
    h->ih_dcrc = swap32(h->ih_dcrc);
}

// Reads into a local copy first, so `header` keeps its old content when the file is too short.
int read_firm_header(int fd, FIRM_HEADER* header) {
    FIRM_HEADER raw;
    if (!read_exact(fd, &raw, sizeof raw)) return -1;
    ntoh_firm_header(&raw);
    *header = raw;
    return 0;
}

// The shipment form lacks the first four bytes of the normal header. It is read in behind four
// zero bytes, and each offset is lowered by 4 to count from the start of this shorter file: 186
// becomes 182.
int read_firm_shipment_header(int fd, FIRM_HEADER* header) {
    FIRM_HEADER raw{};
    auto* bytes = reinterpret_cast<uint8_t*>(&raw);
    if (!read_exact(fd, bytes + 4, FIRM_SHIPMENT_HEADER_SIZE)) return -1;
    ntoh_firm_header(&raw);
    for (int i = 0; i < FIRM_IMAGE_NUM; ++i) {
        FIRM_IMAGE_HEADER* e = firm_image_entry(&raw, i);
        // An absent image keeps offset 0, which division skips.
        if (e->offset >= 4) e->offset -= 4;
    }
    *header = raw;
    return 0;
}

// Fills the shared firm_header, which the two version getters below, and divide_firm_file later,
// work from. On failure the previous header stays in place.
int read_firm_file_hdr(const char* path) {
    int fd = ::open(host(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        put_message("%s: open(%s) - %s", "read_firm_file_hdr", path, std::strerror(errno));
        return -1;
    }
    int r = read_firm_header(fd, &firm_header);
    ::close(fd);
    return r;
}

uint16_t get_firm_file_version() { return firm_header.version; }
uint16_t get_firm_file_hw_version() { return firm_header.hw_version; }

// ---- checks ------------------------------------------------------------------------------------------

int is_able_copy_version(uint16_t hw_version) {
    if constexpr (PANEL_MODEL == MODEL_QV350) {
        // Only the high bytes must agree: 0x3512 against 0x3540 differ by 0x0052, the mask leaves
        // 0, and the copy is allowed.
        return ((hw_version ^ get_hw_version()) & 0xFF00) == 0 ? 1 : 0;
    } else {
        // The cast drops the high byte. The low byte must be the model's code, with or without its
        // top bit set.
        const uint8_t code = static_cast<uint8_t>(hw_version);
        return code == model::zef_code || code == (model::zef_code | 0x80) ? 1 : 0;
    }
}

// Expects sizes already in host byte order. A size of 0 means the image is absent and passes. The
// upper bounds are the room in the eMMC, and an image exactly that large still fits.
int check_firm_image_sizes(const FIRM_HEADER* header) {
    // firm_image_entry takes a non-const header; nothing is written through this pointer.
    auto* h = const_cast<FIRM_HEADER*>(header);
    const uint32_t boot = firm_image_entry(h, FIRM_IMAGE_BOOTLOADER)->size;
    if (boot != 0 && (boot <= EMMC_PARTITION_TABLE_BYTES || boot > EMMC_BOOT_LOADER_BYTES)) {
        put_message("%s: boot loader of %u bytes", "check_firm_image_sizes", static_cast<unsigned>(boot));
        return 0;
    }
    const uint32_t kernel = firm_image_entry(h, FIRM_IMAGE_KERNEL)->size;
    if (kernel != 0 && (kernel <= sizeof(IMAGE_HEADER) || kernel > EMMC_KERNEL_SLOT_BYTES)) {
        put_message("%s: kernel of %u bytes", "check_firm_image_sizes", static_cast<unsigned>(kernel));
        return 0;
    }
    return 1;
}

int check_kernel_image_file(const char* path, uint32_t size) {
    int fd = ::open(host(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        put_message("%s: open(%s) - %s", "check_kernel_image_file", path, std::strerror(errno));
        return 0;
    }
    IMAGE_HEADER ih;
    bool ok = read_exact(fd, &ih, sizeof ih);
    ::close(fd);
    if (ok) ntoh_image_header(&ih);
    // The length in the image header plus that header must be exactly the size given. The sum is
    // made in 64 bits because it could wrap in 32: 0xFFFFFFC0 plus a 64-byte header would come out
    // as 0.
    if (!ok || ih.ih_magic != IH_MAGIC || uint64_t(ih.ih_size) + sizeof ih != size) {
        put_message("%s: Invalid ih_magic", "check_kernel_image_file");
        return 0;
    }
    return 1;
}

// ---- supporting operations ------------------------------------------------------------------

int calc_md5sum(const char* path, char* md5) {
    std::string out;
    const std::vector<std::string> argv = {"md5sum", host(path)};
    int status = board_run(argv, &out);
    if (status < 0) {
        put_message("%s: popen(%s) - %s", "calc_md5sum", "md5sum", std::strerror(errno));
        return -1;
    }
    // The length is tested first because is_md5_text reads that many characters unconditionally.
    if (out.size() < FIRM_MD5_LEN || !is_md5_text(out.data())) {
        put_message("%s: fread() - %s", "calc_md5sum", "no digest");
        return -1;
    }
    if (status != 0) {
        put_message("%s: pclose() - %s", "calc_md5sum", "md5sum failed");
        return -1;
    }
    std::memcpy(md5, out.data(), FIRM_MD5_LEN);
    return 0;
}

// Copies from the current position of `fd`, so callers seek first. A count of 0 leaves an empty
// file and succeeds.
int write_image_file(const char* path, int fd, uint32_t count) {
    // Truncated: an older, longer file must not keep its tail.
    board_before_write("work file");
    int out = ::open(host(path).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        put_message("%s: open(%s) - %s", "write_image_file", path, std::strerror(errno));
        return -1;
    }
    std::array<uint8_t, FILE_PIECE> buf;
    int result = 0;
    while (count > 0) {
        ssize_t r = ::read(fd, buf.data(), std::min<size_t>(buf.size(), count));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            put_message("%s: read() - %s", "write_image_file", std::strerror(errno));
            result = -1;
            break;
        }
        // Input that ends early is not an error here: the file is just shorter than `count`.
        // divide_image notices this through the digest.
        if (r == 0) break;
        board_before_write("work file");
        if (!write_all(out, buf.data(), static_cast<size_t>(r))) {
            put_message("%s: write() - %s", "write_image_file", std::strerror(errno));
            result = -1;
            break;
        }
        count -= static_cast<uint32_t>(r);
    }
    // A delayed write error may show only at close, so it turns a success into a failure.
    if (::close(out) != 0 && result == 0) result = -1;
    return result;
}

int create_tar_file(const char* dir, const char* archive, const char* exclude_list) {
    // The members are the folder's entries as the shell's "*" names them:
    // every name not starting with a dot, sorted.
    std::vector<std::string> argv = {TAR_FULL, "-C", host(dir), "-cf", host(archive), "-X", host(exclude_list)};
    DIR* d = ::opendir(host(dir).c_str());
    if (d == nullptr) {
        put_message("%s: open(%s) - %s", "create_tar_file", dir, std::strerror(errno));
        return -1;
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    }
    ::closedir(d);
    // readdir gives names in no fixed order; sorting makes the member order depend on the names
    // alone.
    std::sort(names.begin(), names.end());
    // "--" ends the options, so that a name starting with '-' stays a name.
    argv.emplace_back("--");
    argv.insert(argv.end(), names.begin(), names.end());
    board_before_write("work file");
    int status = board_run(argv, nullptr);
    if (status != 0) put_message("%s: system(%s) failed", "create_tar_file", TAR_FULL);
    return status == 0 ? 0 : -1;
}

int get_filesize(const char* path, uint32_t* size) {
    int fd = ::open(host(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        put_message("%s: open(%s) - %s", "get_filesize", path, std::strerror(errno));
        return -1;
    }
    off_t end = ::lseek(fd, 0, SEEK_END);
    ::close(fd);
    // The headers hold sizes as 32-bit numbers, so a file of 4 GiB or more is refused instead of
    // being cut to its low bits.
    if (end < 0 || uint64_t(end) > UINT32_MAX) return -1;
    *size = static_cast<uint32_t>(end);
    return 0;
}

void clear_all_firm_create_work_file() {
    for (const char* f : firm_create_work_files) remove_file(f);
    // The finished firmware file goes too, so after a failed or cancelled creation no partial one
    // stays behind.
    remove_file(FIRM_FILE_PATH);
    remove_file(SPLASH_DEFAULT_FILE);
    ::sync();
}

void clear_all_firm_update_work_file() {
    for (const char* f : firm_update_work_files) remove_file(f);
    ::sync();
}

// One file is enough for a 1. lstat makes a symbolic link count even without its target.
int exists_firm_update_work_file() {
    for (const char* f : firm_update_work_files) {
        struct stat st {};
        if (::lstat(host(f).c_str(), &st) == 0) return 1;
    }
    return 0;
}

void free_user_area() {
    free_user_data = TRUE;
    // The address is noted before the memory is released and the pointer cleared. A second call
    // finds a null pointer and keeps the address noted first; free accepts null.
    if (malloc_area1 != nullptr) released_image_base = reinterpret_cast<uintptr_t>(malloc_area1);
    std::free(malloc_area1);
    malloc_area1 = nullptr;
}

// ---- division ------------------------------------------------------------------------------------

int divide_image(const char* work_file, int fd, const FIRM_IMAGE_HEADER* entry) {
    // Offset 0 marks an image the file does not carry. That is a success, and no work file is made
    // for it.
    if (entry->offset == 0) return 0;
    if (::lseek(fd, static_cast<off_t>(entry->offset), SEEK_SET) < 0) {
        put_message("%s: lseek() - %s", "divide_image", std::strerror(errno));
        return -1;
    }
    if (write_image_file(work_file, fd, entry->size) != 0) {
        put_message("%s: write_image_file() failed", "divide_image");
        return -1;
    }
    char md5[FIRM_MD5_LEN];
    if (calc_md5sum(work_file, md5) != 0) {
        put_message("%s: calc_md5sum() failed", "divide_image");
        return -1;
    }
    if (std::memcmp(md5, entry->md5sum, FIRM_MD5_LEN) != 0) {
        put_message("%s: md5sum error", "divide_image");
        return -1;
    }
    return 0;
}

// Works from firm_header as it stands and does not read the header from `path`, so the header of
// this same file must have been loaded before.
int divide_firm_file(const char* path) {
    free_user_area();
    clear_all_firm_update_work_file();
    // Nothing that could not go into its eMMC area is divided.
    if (!check_firm_image_sizes(&firm_header)) return -1;
    int fd = ::open(host(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        put_message("%s: open(%s) - %s", "divide_firm_file", path, std::strerror(errno));
        return -1;
    }
    int result = 0;
    // Stops at the first image that fails, so later ones are not copied.
    for (int i = 0; i < FIRM_IMAGE_NUM && result == 0; ++i) {
        if (divide_image(firm_update_work_files[i], fd, firm_image_entry(&firm_header, i)) != 0) {
            put_message("%s: divide_image()", "divide_firm_file");
            result = -1;
        }
    }
    ::close(fd);
    // The digest only shows that the bytes are the ones the header describes. This check adds that
    // they are a kernel image whose own length agrees with its entry.
    const FIRM_IMAGE_HEADER& kernel = firm_header.kernel;
    if (result == 0 && kernel.offset != 0 && kernel.size != 0 &&
        !check_kernel_image_file(firm_update_work_files[FIRM_IMAGE_KERNEL], kernel.size))
        result = -1;
    if (result != 0) return -1;
    // Reached only when every image present has passed, so the version is never set for a rejected
    // file.
    set_update_firm_version(firm_header.version, firm_header.hw_version);
    ::sync();
    return 0;
}

// ---- making the file -----------------------------------------------------------------------------

int create_firm_hdr() {
    constexpr const char* func = "create_firm_hdr";
    switch (create_step) {
        case 0: {
            free_user_area();
            std::memset(&firm_header, 0, sizeof firm_header);
            // The count excludes the file's first four bytes, which fill_entry adds back for the
            // offsets.
            firm_header.file.file_bytes = FIRM_HEADER_SIZE - 4;
            const char* work = firm_create_work_files[FIRM_IMAGE_BOOTLOADER];
            // The boot loader's area is copied at its full, fixed size.
            if (!copy_from_device(func, work, EMMC_BOOT_LOADER_OFFSET, EMMC_BOOT_LOADER_BYTES) ||
                !fill_entry(func, &firm_header.bootloader, work, EMMC_BOOT_LOADER_BYTES, get_bootloader_version()))
                return fail_create();
            break;
        }
        case 1: {
            // Two kernel slots exist; the one the active boot flag points to is packed.
            const uint32_t slot =
                is_kernel_A_side(get_boot_flag(BOOT_FLAG_ACTIVE)) ? EMMC_KERNEL_A_OFFSET : EMMC_KERNEL_B_OFFSET;
            IMAGE_HEADER ih;
            if (image_read(slot, &ih, sizeof ih) != 0) return fail_create();
            ntoh_image_header(&ih);
            // The header is subtracted on the limit's side, so a huge ih_size cannot wrap the
            // comparison. The sum formed below then fits the slot.
            if (ih.ih_magic != IH_MAGIC || ih.ih_size > EMMC_KERNEL_SLOT_BYTES - sizeof ih) {
                put_message("%s: Invalid ih_magic", func);
                return fail_create();
            }
            const uint32_t size = ih.ih_size + uint32_t(sizeof ih);
            const char* work = firm_create_work_files[FIRM_IMAGE_KERNEL];
            if (!copy_from_device(func, work, slot, size) ||
                !fill_entry(func, &firm_header.kernel, work, size, get_kernel_version()))
                return fail_create();
            break;
        }
        case 2:
            if (!archive_entry(func, FIRM_IMAGE_ROOTFS, "/", EXCLUDE_RFS_LIST, get_rfs_version()))
                return fail_create();
            break;
        case 3:
            // Made before /qv is packed. clear_all_firm_create_work_file removes it along with the
            // work files.
            create_splash_def_file();
            if (!archive_entry(func, FIRM_IMAGE_APL, "/qv", EXCLUDE_APL_LIST, get_apl_version()))
                return fail_create();
            break;
        default: {
            firm_header.file.enable_file_bytes = firm_header.file.file_bytes - 4;
            firm_header.file.location_code = 0;
            firm_header.file.file_code = FILECODE_FIRMWARE;
            firm_header.file.file_number = 0;
            uint16_t version = 0, hw_version = 0;
            get_firmware_version(&version, &hw_version);
            firm_header.version = version;
            firm_header.hw_version = hw_version;
            // The next creation starts at step 0 again, and create_firm_data starts with the
            // header.
            create_step = 0;
            data_index = 0;
            close_data_file();
            return 2;
        }
    }
    ++create_step;
    return 0;
}

// Call it after create_firm_hdr has returned 2. It returns 0 when the piece is full and more may
// follow, 2 with the last bytes, and 1 on failure or `quit`. The caller must still write `length`
// bytes when the result is 2, and that length may be 0.
int create_firm_data(BYTE* buffer, uint32_t max_size, uint32_t* length, int quit) {
    constexpr const char* func = "create_firm_data";
    *length = 0;
    if (quit) {
        // The open work file is closed before the files are deleted.
        close_data_file();
        data_index = 0;
        clear_all_firm_create_work_file();
        return 1;
    }
    // Adding 1 makes up for the remainder lost in the division: 48,000,000 bytes give pieces of
    // 100,001, and 480 of these hold 48,000,480. A smaller buffer cuts the piece below, which only
    // means more calls.
    uint32_t piece = firm_header.file.file_bytes / FIRM_COPY_PIECES + 1;
    if (max_size < piece) {
        piece = max_size;
        put_message("%s: Invalid copy num", func);
    }
    // One piece can run across the end of one work file into the next, so the loop goes on until
    // the piece is full or the last file ends.
    while (*length < piece) {
        if (data_index == 0) {
            // A piece always holds the whole header: the boot loader alone
            // makes a real file's piece larger than 186 bytes.
            if (piece - *length < FIRM_HEADER_SIZE) {
                put_message("%s: Invalid copy num", func);
                return 1;
            }
            // Only the copy is swapped; firm_header must stay in host order because file_bytes is
            // used again on the next call.
            FIRM_HEADER wire = firm_header;
            hton_firm_header(&wire);
            std::memcpy(buffer + *length, &wire, sizeof wire);
            *length += FIRM_HEADER_SIZE;
            data_index = 1;
            continue;
        }
        // Position 0 is the header, so work file 0 belongs to position 1.
        const char* work = firm_create_work_files[data_index - 1];
        if (data_fd < 0) {
            data_fd = ::open(host(work).c_str(), O_RDONLY | O_CLOEXEC);
            if (data_fd < 0) {
                put_message("%s: open(%s) - %s", func, work, std::strerror(errno));
                return 1;
            }
        }
        ssize_t r = ::read(data_fd, buffer + *length, piece - *length);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            put_message("%s: read() - %s", func, std::strerror(errno));
            close_data_file();
            data_index = 0;
            return 1;
        }
        if (r == 0) {
            close_data_file();
            // Passing 4 means the application archive is finished. An end of file shows only as a
            // read of 0 bytes, so if it falls exactly on the end of a piece, the next call finds
            // it and returns 2 with length 0.
            if (++data_index > FIRM_IMAGE_NUM) {
                data_index = 0;
                return 2;
            }
            continue;
        }
        *length += static_cast<uint32_t>(r);
    }
    return 0;
}

void* bg_create_firm_file(void*) {
    constexpr const char* func = "bg_create_firm_file";
    set_firm_create_state(FIRM_CREATE_RUNNING);
    int r;
    // The steps run straight through here, until one fails or the header is complete.
    while ((r = create_firm_hdr()) == 0) {
    }
    if (r == 2) {
        std::vector<BYTE> buf;
        int fd = ::open(host(FIRM_FILE_PATH).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            put_message("%s: open(%s) - %s", func, FIRM_FILE_PATH, std::strerror(errno));
            r = 1;
        } else {
            buf.resize(FILE_PIECE);
            do {
                uint32_t length = 0;
                r = create_firm_data(buf.data(), FILE_PIECE, &length, 0);
                if (r == 1) break;
                // Comes before the loop's test for 2, because the last piece carries data as well.
                if (!write_all(fd, buf.data(), length)) {
                    put_message("%s: write() - %s", func, std::strerror(errno));
                    r = 1;
                    break;
                }
            } while (r != 2);
            ::close(fd);
            // Any failure while writing ends in a `quit` call, which resets the position and
            // deletes the work files and the partial firmware file, closed just above. After a
            // success nothing is deleted here.
            if (r != 2) {
                uint32_t length = 0;
                create_firm_data(buf.data(), FILE_PIECE, &length, 1);
            }
        }
    }
    // Set last, after the file has been closed, so whoever polls the state finds a finished file
    // behind FIRM_CREATE_DONE.
    set_firm_create_state(r == 2 ? FIRM_CREATE_DONE : FIRM_CREATE_FAILED);
    return nullptr;
}

int get_firm_create_state() { return firm_create_state.load(); }
void set_firm_create_state(int state) { firm_create_state.store(state); }

// 480 data pieces and four header steps make 484. The closing create_firm_hdr call, the one that
// returns 2, is not in this sum.
int get_copy_to_sd_firm_call_cnt() { return int(FIRM_COPY_PIECES) + FIRM_COPY_HEADER_STEPS; }
