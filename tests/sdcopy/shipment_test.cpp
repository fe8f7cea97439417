// The shipping-mode update: the newest "QV350C.XXXX" of the card's top
// folder, read without the first four bytes of the firmware file, refused
// for other hardware or a damaged image before anything is written, and
// installed through the A/B update steps ending in a restart.
#include "fwupdate/fw_fixture.h"

#include "board/board_card.h"
#include "firmware/emmc_record.h"
#include "firmware/firm_shipment.h"
#include "kernel/device_links.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_file.h"

namespace {
int restarts = 0;
int pauses = 0;
}  // namespace

extern "C" void __wrap_restart(int) { ++restarts; }
extern "C" int __wrap_pause_plc(const char*) {
    ++pauses;
    return 0;
}

namespace fwtest {
namespace {

class Shipment : public FwTest {
protected:
    void SetUp() override {
        FwTest::SetUp();
        init_sd_drv();
        ASSERT_TRUE(board_card_create(false));
        ASSERT_TRUE(mount_sd_card());
        sd_exist_status = SD_STATUS_MOUNTED;
        restarts = 0;
        pauses = 0;
    }
    void TearDown() override {
        init_sd_drv();
        FwTest::TearDown();
    }
    // The shipping form: the firmware file without its first four bytes.
    static Bytes shipping(const Bytes& file) { return Bytes(file.begin() + 4, file.end()); }
    bool said(const std::string& text) const { return messages.all().find(text) != std::string::npos; }
};

TEST_F(Shipment, TheHighestFourDigitHexNumberIsChosen) {
    for (const char* name : {"QV350C.0009", "QV350C.000A", "QV350C.0010", "qv350c.00FF", "QV350C.12345", "QV350C.12G4",
                             "QV350C.123", "QV350C.fff"})
        root.write_text(std::string("/mnt/card/") + name, "x");
    std::string path;
    ASSERT_EQ(scan_firmware(&path), 0);
    EXPECT_EQ(path, "/mnt/card/QV350C.0010");
    root.write_text("/mnt/card/QV350C.00ff", "x");
    ASSERT_EQ(scan_firmware(&path), 0);
    EXPECT_EQ(path, "/mnt/card/QV350C.00ff");
}

TEST_F(Shipment, NoShippingFileIsNothingToDo) {
    EXPECT_EQ(firmupdate_shipment(), 0);
    EXPECT_EQ(restarts, 0);
}

TEST_F(Shipment, TheShortHeadersOffsetsCountFromTheFullForm) {
    FirmImages im = new_images();
    root.write_file("/mnt/card/QV350C.0001", shipping(build_file(im)));
    ASSERT_EQ(read_firm_file_hdr_shipment("/mnt/card/QV350C.0001"), 0);
    // The boot loader follows the 186-byte header of the full form, so at
    // 182 in the shipping form.
    EXPECT_EQ(firm_header.bootloader.offset, 182u);
    EXPECT_EQ(firm_header.kernel.offset, 182u + im.boot.bytes.size());
}

TEST_F(Shipment, AFileForOtherHardwareIsRefusedWithNothingWritten) {
    const uint16_t other = static_cast<uint16_t>(own_hw_code() ^ 0x4000 ^ (PANEL_MODEL == MODEL_QV350 ? 0 : 0x0001));
    root.write_file("/mnt/card/QV350C.0001", shipping(build_file(new_images(), 0x0200, other)));
    const Bytes before = raw(EMMC_KERNEL_B_OFFSET, 64);
    EXPECT_EQ(firmupdate_shipment(), -1);
    EXPECT_TRUE(said("firmupdate_shipment: Invalid firmware hw_version"));
    EXPECT_EQ(raw(EMMC_KERNEL_B_OFFSET, 64), before);
    EXPECT_EQ(restarts, 0);
}

TEST_F(Shipment, ADamagedImageIsRefusedBeforeAnythingIsWritten) {
    Bytes file = shipping(build_file(new_images()));
    file[182 + 100] ^= 0xFF;  // a boot-loader byte: its MD5 text no longer fits
    root.write_file("/mnt/card/QV350C.0001", file);
    const Bytes boot = raw(0, 0x40000);
    const uint8_t pending = get_boot_flag(BOOT_FLAG_PENDING);
    EXPECT_EQ(firmupdate_shipment(), -1);
    EXPECT_EQ(raw(0, 0x40000), boot);
    EXPECT_EQ(get_boot_flag(BOOT_FLAG_PENDING), pending);
    EXPECT_TRUE(holds_tree("/dev/mmcblk0p1", old_rfs));
    EXPECT_FALSE(root.exists("/dev/mmcblk0p2/version"));
    EXPECT_EQ(restarts, 0);
    EXPECT_EQ(pauses, 1);
}

TEST_F(Shipment, AGoodFileInstallsTheOtherSideAndRestarts) {
    FirmImages im = new_images();
    root.write_file("/mnt/card/QV350C.0002", shipping(build_file(im)));
    root.write_file("/mnt/card/QV350C.0001", Bytes(10, 0));  // lower: never read
    EXPECT_EQ(firmupdate_shipment(), 0) << messages.all();
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(get_updated_flag(), 1);
    EXPECT_TRUE(kernel_slot_valid(EMMC_KERNEL_B_OFFSET));
    EXPECT_TRUE(holds_tree("/dev/mmcblk0p2", new_rfs));
    EXPECT_TRUE(holds_tree("/dev/mmcblk0p6", new_apl));
    EXPECT_EQ(get_boot_flag(BOOT_FLAG_PENDING), BOOT_FLAG_NONE);
    EXPECT_EQ(get_boot_flag(BOOT_FLAG_ACTIVE), 0xC7);
    EXPECT_EQ(pauses, 0);
}

}  // namespace
}  // namespace fwtest
