// The eMMC's partitions and the mounts of the panel's file systems: mount,
// umount2, the device and file-system status of mounted paths, making an
// ext4 file system and the block-device size request (BLKGETSIZE64).
// Paths are panel paths ("/qv/data", "/dev/mmcblk0p7"); calls answer like
// the C library's (0, or -1 with errno) unless said otherwise. Any thread.
//
// On the board, and on a host root whose "/dev/mmcblk0p7" is a real block
// device (a loop device, in the real-device test), every call is the real
// one on the mapped paths. On any other host root the partitions are
// stand-ins:
//  - Partition N ("/dev/mmcblk0pN", N = 1, 2, 5, 6, 7) is a folder of that
//    name below the root holding the partition's files. Beside it,
//    "/dev/mmcblk0pN.fs" is the superblock mkfs.ext4 wrote, one text line
//    "<type> <block size> <blocks>"; a partition without it is not
//    formatted.
//  - The mount table is the text file "/run/mounts" below the root, one
//    mount a line in the order made: "<device> <mount point> <type>
//    <options> <cover>". A mount turns the mount point into a symbolic
//    link to the partition's folder; the folder that stood there waits in
//    <cover> (a folder below "/run/covered") until the unmount puts it
//    back. A mounted path lies on device 179:N, any other on 179:0.
//  - A root without the table file is one booted as partlift boots a panel
//    whose side A is active: "/dev/mmcblk0p5" on "/qv" and "/dev/mmcblk0p7"
//    on "/qv/data", with their files at the mount points themselves (cover
//    "-"; unmounting such a mount leaves the files where they are). Roots
//    made before the partitions existed and bare test roots keep their data
//    files where they were. Its superblock is the partition's, or a freshly
//    made one when the partition has none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/statfs.h>

// ext4's file-system type as statfs reports it.
inline constexpr long BOARD_EXT4_MAGIC = 0xEF53;
// What mkfs.ext4 makes of each stand-in partition: 4096-byte blocks, the
// data partition with the block count of the panel's own.
inline constexpr uint32_t BOARD_PART_BLOCK_SIZE = 4096;
inline constexpr uint64_t BOARD_DATA_PART_BLOCKS = 436803;
inline constexpr uint64_t BOARD_SYSTEM_PART_BLOCKS = 65536;

// Panel side.
int board_mount(const char* source, const char* target, const char* fstype, unsigned long flags, const void* data);
int board_umount2(const char* target, int flags);
int board_stat(const char* path, struct stat* st);
int board_statfs(const char* path, struct statfs* st);
// Makes an ext4 file system on a partition: on the board the program
// "mkfs.ext4" with the device as its one argument, run without a shell.
// 0 when made; otherwise the program's exit status, or -1 (errno set)
// when it could not run.
int board_mkfs_ext4(const char* device);
// The size in bytes of the block device open on `fd` (BLKGETSIZE64); a
// stand-in's size is that of its file.
int board_blkgetsize64(int fd, uint64_t* size);

// Host side, for mkroot, tools and tests.
typedef struct _BOARD_MOUNT {
    std::string device;
    std::string target;
    std::string type;
    std::string options;
    std::string cover;  // "-": the files are the mount point's own
} BOARD_MOUNT;

// True when this root's partitions are real block devices (or no root is
// set): the calls above are then the real ones. A root's "/dev/mmcblk0p7"
// counts only as the node itself: a link is never followed, and the calls
// refuse a partition of a root that is a link (stand-in mount: ELOOP,
// mkfs: status 1; real ones: ENOTBLK).
bool board_partitions_real();
// A root's partition path that is a symbolic link (false without a root).
bool board_partition_is_link(const char* device);
// Creates the stand-in partitions that are missing, formatted, the two
// application partitions with the data partition's mount point "data".
// With `replace` every stand-in mount is undone first, the table goes
// (the root boots as side A again) and every partition is made anew.
bool board_partitions_create(bool replace);
// The stand-in mount table (the default one when the root has none).
bool board_mounts_read(std::vector<BOARD_MOUNT>* mounts);
// Writes a stand-in partition's superblock as mkfs would have made it.
bool board_partition_set_fs(const char* device, const char* type, uint32_t block_size, uint64_t blocks);
