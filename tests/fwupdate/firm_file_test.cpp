// The firmware file's header, its division into the update work files, and
// the making of a file from the running system.
#include "fw_fixture.h"

#include <fcntl.h>
#include <unistd.h>

namespace fwtest {
namespace {

// Base for the tests that take a file apart. divide_firm_file gets only the path, so store comes
// first to fill firm_header from the same file.
class FirmFile : public FwTest {
protected:
    // Writes the file into the panel and reads its header into firm_header.
    void store(const Bytes& file) {
        root.write_file("/qv/data/user/fw.bin", file);
        ASSERT_EQ(read_firm_file_hdr("/qv/data/user/fw.bin"), 0);
    }
};

TEST_F(FirmFile, HeaderFieldsConvertFromAndToTheirBigEndianPlaces) {
    FirmImages im = new_images();
    Bytes file = build_file(im, 0x1234, 0x0149);
    store(file);
    // Each length counts the bytes behind its own four-byte field: the first field starts at byte
    // 0, the second at byte 4.
    EXPECT_EQ(firm_header.file.file_bytes, file.size() - 4);
    EXPECT_EQ(firm_header.file.enable_file_bytes, file.size() - 8);
    EXPECT_EQ(firm_header.file.file_code, 0x50);
    EXPECT_EQ(get_firm_file_version(), 0x1234);
    EXPECT_EQ(get_firm_file_hw_version(), 0x0149);
    // The header takes 186 bytes and the images follow without a gap, so the kernel starts at 186
    // + 8192 = 8378.
    EXPECT_EQ(firm_header.bootloader.offset, 186u);
    EXPECT_EQ(firm_header.bootloader.size, 0x2000u);
    EXPECT_EQ(firm_header.bootloader.version, 0x0201);
    EXPECT_EQ(firm_header.kernel.offset, 186u + 0x2000u);
    EXPECT_EQ(firm_header.kernel.size, 9064u);
    EXPECT_EQ(firm_header.apl.version, 0x0204);
    EXPECT_EQ(std::string(firm_header.kernel.md5sum, 32), md5sum_of(root.path("/tmp/image1")));
    // And back: the very bytes of the file.
    FIRM_HEADER wire = firm_header;
    // The conversion works in place, hence the copy: firm_header itself stays in host byte order.
    hton_firm_header(&wire);
    EXPECT_EQ(std::memcmp(&wire, file.data(), 186), 0);
}

TEST_F(FirmFile, TheShipmentVariantsOffsetsCountFromTheFullForm) {
    Bytes file = build_file(new_images());
    // The shipment form is the file without its first four bytes, the leading length field.
    Bytes shipment(file.begin() + 4, file.end());
    root.write_file("/tmp/QV350C.bin", shipment);
    int fd = ::open(root.path("/tmp/QV350C.bin").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    FIRM_HEADER h;
    ASSERT_EQ(read_firm_shipment_header(fd, &h), 0);
    ::close(fd);
    EXPECT_EQ(h.file.enable_file_bytes, file.size() - 8);
    // The stored offset 186 counts from the full form, so the reader takes off the four missing
    // bytes; the kernel's 8378 becomes 8374 in the same way.
    EXPECT_EQ(h.bootloader.offset, 182u);
    EXPECT_EQ(h.kernel.offset, 182u + 0x2000u);
    // The kernel's bytes are where the adjusted offset says.
    EXPECT_EQ(get_be32(&shipment[h.kernel.offset]), 0x27051956u);
}

TEST_F(FirmFile, Md5TextIsMd5sumsText) {
    root.write_text("/tmp/abc", "abc");
    // Exactly 32 characters with no room for a terminator, so every string made from such a field
    // is given its length.
    char md5[32];
    ASSERT_EQ(calc_md5sum("/tmp/abc", md5), 0);
    // RFC 1321's digest of "abc".
    EXPECT_EQ(std::string(md5, 32), "900150983cd24fb0d6963f7d28e17f72");
    root.write_file("/tmp/big", pattern(100000, 3));
    ASSERT_EQ(calc_md5sum("/tmp/big", md5), 0);
    EXPECT_EQ(std::string(md5, 32), md5sum_of(root.path("/tmp/big")));
    EXPECT_EQ(calc_md5sum("/tmp/missing", md5), -1);
}

TEST_F(FirmFile, DivisionGivesFourWorkFilesMatchingTheirMd5) {
    FirmImages im = new_images();
    store(build_file(im, 0x0200));
    ASSERT_EQ(divide_firm_file("/qv/data/user/fw.bin"), 0) << messages.all();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(work_file(i), im.at(i).bytes) << i;
        EXPECT_EQ(md5sum_of(root.path(firm_update_work_files[i])),
                  std::string(firm_image_entry(&firm_header, i)->md5sum, 32));
    }
}

TEST_F(FirmFile, DivisionRewritesALongerOldWorkFileWithoutItsTail) {
    // The old file has 65536 bytes and the new boot image 8192. Without truncation 57344 old bytes
    // would stay behind the image.
    root.write_file(firm_update_work_files[0], Bytes(0x10000, 0xEE));
    FirmImages im = new_images();
    store(build_file(im));
    ASSERT_EQ(divide_firm_file("/qv/data/user/fw.bin"), 0);
    EXPECT_EQ(work_file(0), im.boot.bytes);
}

TEST_F(FirmFile, OneFlippedImageByteFailsTheDivision) {
    FirmImages im = new_images();
    Bytes file = build_file(im);
    // The flip comes after build_file has put the MD5 texts in the header, so the kernel no longer
    // agrees with its entry. The kernel starts at 8378 with a 64-byte header, which makes this
    // data byte 636.
    file[186 + 0x2000 + 700] ^= 0x01;  // a kernel data byte
    store(file);
    EXPECT_EQ(divide_firm_file("/qv/data/user/fw.bin"), -1);
    EXPECT_TRUE(messages.has("divide_image: md5sum error"));
    EXPECT_TRUE(messages.has("divide_firm_file: divide_image()"));
}

TEST_F(FirmFile, AnEntryWithOffsetZeroIsSkipped) {
    FirmImages im = new_images();
    im.boot.bytes.clear();
    store(build_file(im));
    ASSERT_EQ(divide_firm_file("/qv/data/user/fw.bin"), 0);
    EXPECT_FALSE(root.exists(firm_update_work_files[0]));
    EXPECT_EQ(work_file(1), im.kernel.bytes);
}

TEST_F(FirmFile, ImagesTooLargeForTheirAreaAreNotDivided) {
    // The last two cases are one byte too large: 0x40001 against a boot area of 0x40000, and
    // 0x300000 - 63 data bytes plus the 64-byte image header, 0x300001 in all, against a slot of
    // 0x300000.
    struct Case {
        const char* what;
        size_t boot;
        size_t kernel_data;
    } cases[] = {
        {"boot loader no larger than the partition table", 1024, 100},
        {"boot loader beyond its area", 0x40001, 100},
        {"kernel beyond its slot", 0x2000, 0x300000 - 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FirmImages im;
        im.boot = {pattern(c.boot, 1), 2};
        im.kernel = {make_kernel(c.kernel_data, 2), 2};
        store(build_file(im));
        EXPECT_EQ(divide_firm_file("/qv/data/user/fw.bin"), -1);
        EXPECT_FALSE(any_work_file());
    }
}

TEST_F(FirmFile, AKernelWithoutItsImageHeaderIsNotDivided) {
    FirmImages im = new_images();
    // Changed before build_file runs, so the MD5 text agrees with the damaged image and the
    // refusal must come from the check of the magic.
    im.kernel.bytes[0] = 0;  // no magic
    store(build_file(im));
    EXPECT_EQ(divide_firm_file("/qv/data/user/fw.bin"), -1);
}

// ---- making the file ------------------------------------------------------------------------------

class CreateFirm : public FirmFile {
protected:
    void SetUp() override {
        FirmFile::SetUp();
        install_running_system();
    }
    // Makes the file through the pieces of the card copy.
    Bytes make_file(uint32_t max) {
        int r;
        // Each call does one step of the preparation: 0 asks for another call, 2 says the header
        // and the work files are ready.
        while ((r = create_firm_hdr()) == 0) {
        }
        EXPECT_EQ(r, 2) << messages.all();
        Bytes file, buf(max);
        do {
            // The result is 0 while more pieces follow, 2 with the last piece and 1 on failure.
            // The last piece carries data too, so it is appended before the loop tests for 2.
            uint32_t length = 0;
            r = create_firm_data(buf.data(), max, &length, 0);
            EXPECT_NE(r, 1) << messages.all();
            if (r == 1) break;
            file.insert(file.end(), buf.begin(), buf.begin() + length);
        } while (r != 2);
        return file;
    }
};

TEST_F(CreateFirm, TheFileLaysOutTheRunningImagesAndDividesIntoThemAgain) {
    Bytes file = make_file(0x10000);
    ASSERT_GT(file.size(), 186u);
    EXPECT_EQ(get_be32(&file[0]), file.size() - 4);
    EXPECT_EQ(get_be32(&file[4]), file.size() - 8);
    EXPECT_EQ(file[9], 0x50);
    EXPECT_EQ(get_be16(&file[HDR_VERSION]), 0x0100);
    EXPECT_EQ(get_be16(&file[HDR_HW]), model::zef_code);
    const uint8_t* boot = &file[HDR_ENTRIES];
    const uint8_t* kernel = boot + ENTRY_BYTES;
    EXPECT_EQ(get_be32(boot), 186u);
    EXPECT_EQ(get_be32(boot + 4), 0x40000u);
    EXPECT_EQ(get_be16(boot + 8), 0x0105);
    // The boot area is copied whole, so the kernel starts at 186 + 262144 = 262330. Its size is
    // the 64-byte image header plus 3000 data bytes.
    EXPECT_EQ(get_be32(kernel), 262330u);
    EXPECT_EQ(get_be32(kernel + 4), 3064u);
    EXPECT_EQ(get_be16(kernel + 8), 0x0106);
    EXPECT_EQ(Bytes(file.begin() + 186, file.begin() + 186 + 0x40000), old_boot);
    EXPECT_EQ(Bytes(file.begin() + 262330, file.begin() + 262330 + 3064), make_kernel(3000, 1));
    // Each image's MD5 text is md5sum's text of its bytes; the images lie
    // back to back.
    uint32_t expected_offset = 186;
    for (int i = 0; i < 4; ++i) {
        const uint8_t* e = &file[HDR_ENTRIES + size_t(i) * ENTRY_BYTES];
        EXPECT_EQ(get_be32(e), expected_offset);
        root.write_file("/tmp/part", Bytes(file.begin() + get_be32(e), file.begin() + get_be32(e) + get_be32(e + 4)));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(e + 10), 32), md5sum_of(root.path("/tmp/part")));
        expected_offset += get_be32(e + 4);
    }
    // Ending exactly at the file's size shows that nothing follows the fourth image.
    EXPECT_EQ(expected_offset, file.size());

    // Round trip: the file divides into the same images.
    root.write_file("/qv/data/user/fw.bin", file);
    ASSERT_EQ(read_firm_file_hdr("/qv/data/user/fw.bin"), 0);
    ASSERT_EQ(divide_firm_file("/qv/data/user/fw.bin"), 0) << messages.all();
    // Creation and update use separate sets of work files, so the images that went in can be
    // compared with those that came out.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(work_file(i), root.read_file(firm_create_work_files[i])) << i;
    // The archives hold the running trees (GNU tar lists them).
    std::string listing = run({"tar", "tf", root.path(firm_update_work_files[3])});
    EXPECT_NE(listing.find("bin/panelapp"), std::string::npos);
    // The application's archive leaves out the data folder, where the user's files lie.
    EXPECT_EQ(listing.find("data/"), std::string::npos);
    listing = run({"tar", "tf", root.path(firm_update_work_files[2])});
    EXPECT_NE(listing.find("bin/init"), std::string::npos);
}

TEST_F(CreateFirm, PiecesAreAFourHundredEightiethOfTheFileOrTheBuffer) {
    Bytes file = make_file(0x10000);
    // The added 1 keeps the count of pieces within 480: a file of 480004 bytes gives pieces of
    // 1001, that is 479 full ones and a last one of 525.
    const uint32_t piece = uint32_t(file.size() - 4) / 480 + 1;
    // Make it again piece by piece and look at the lengths.
    int r;
    while ((r = create_firm_hdr()) == 0) {
    }
    ASSERT_EQ(r, 2);
    Bytes buf(0x10000);
    uint32_t length = 0;
    ASSERT_EQ(create_firm_data(buf.data(), 0x10000, &length, 0), 0);
    EXPECT_EQ(length, piece);
    EXPECT_FALSE(messages.has("create_firm_data: Invalid copy num"));
    // A smaller buffer takes its own size and says so.
    ASSERT_EQ(create_firm_data(buf.data(), 100, &length, 0), 0);
    EXPECT_EQ(length, 100u);
    EXPECT_TRUE(messages.has("create_firm_data: Invalid copy num"));
    // Abandoning deletes the work files.
    EXPECT_EQ(create_firm_data(buf.data(), 0x10000, &length, 1), 1);
    for (const char* f : firm_create_work_files) EXPECT_FALSE(root.exists(f)) << f;
}

TEST_F(CreateFirm, TheBackgroundJobStoresTheFile) {
    // Called directly, the job runs to its end in the test's own thread, so its state can be read
    // at once.
    bg_create_firm_file(nullptr);
    ASSERT_EQ(get_firm_create_state(), FIRM_CREATE_DONE) << messages.all();
    // The stored file is the header and the four creation work files.
    Bytes file = root.read_file(FIRM_FILE_PATH);
    ASSERT_GT(file.size(), 186u);
    EXPECT_EQ(get_be32(&file[0]), file.size() - 4);
    Bytes joined(file.begin(), file.begin() + 186);
    // After a successful run the creation work files are still there, unlike after an abandoned or
    // failed one.
    for (const char* f : firm_create_work_files) {
        Bytes b = root.read_file(f);
        joined.insert(joined.end(), b.begin(), b.end());
    }
    EXPECT_EQ(file, joined);
}

TEST_F(CreateFirm, AKernelSlotWithoutTheMagicLeavesNoFile) {
    // Zeroes the 64-byte image header in slot A, the slot the kernel is taken from, so that making
    // the header fails.
    put_raw(EMMC_KERNEL_A_OFFSET, Bytes(64, 0));
    bg_create_firm_file(nullptr);
    EXPECT_EQ(get_firm_create_state(), FIRM_CREATE_FAILED);
    EXPECT_TRUE(messages.has("create_firm_hdr: Invalid ih_magic"));
    EXPECT_FALSE(root.exists(FIRM_FILE_PATH));
    for (const char* f : firm_create_work_files) EXPECT_FALSE(root.exists(f)) << f;
}

}  // namespace
}  // namespace fwtest
