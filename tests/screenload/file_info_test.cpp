// The information block of a stored data file, read for the PC-tool link:
// found through the offset at byte 14, read-only, and a diagnostic naming
// the failed call when the file cannot be read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "compiler/screendata_to_scantable.h"
#include "kernel/message.h"
#include "scansupport/screen_file.h"
#include "support/test_root.h"

namespace {

namespace sf = screenfile;

constexpr const char* kScreen7 = "/qv/data/user/02-00-00000007";

TEST_F(RootTest, TheInformationBlockIsFoundThroughTheOffsetAtByte14) {
    sf::ScreenFile f(7);
    for (int i = 0; i < 230; ++i) f.info_block.push_back(uint8_t(i));
    const sf::Bytes bytes = f.bytes();
    root.write_file(kScreen7, bytes);
    DWORD pos = 0;
    uchar* info = SearchFileInfo(0x00, 7, &pos);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(pos, f.layout().info_block);
    for (int i = 0; i < FILE_INFO_BYTES; ++i) ASSERT_EQ(info[i], uint8_t(i)) << i;
}

TEST_F(RootTest, AShortBlockIsReadUpToTheFilesEnd) {
    sf::ScreenFile f(7);
    f.info_block = {1, 2, 3};
    root.write_file(kScreen7, f.bytes());
    DWORD pos = 0;
    uchar* info = SearchFileInfo(0x00, 7, &pos);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info[2], 3);
    EXPECT_EQ(info[3], 0);
    EXPECT_EQ(info[FILE_INFO_BYTES - 1], 0);
}

TEST_F(RootTest, AMissingFileIsReportedAndNotCreated) {
    ::testing::internal::CaptureStdout();
    DWORD pos = 99;
    EXPECT_EQ(SearchFileInfo(0x00, 8, &pos), nullptr);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("open  func = [SearchFileInfo] Line = ["), std::string::npos) << out;
    // The smallest screen's message line cuts the error text short.
    EXPECT_NE(out.find("errno = [No suc"), std::string::npos) << out;
    EXPECT_EQ(pos, 99u);
    EXPECT_FALSE(root.exists("/qv/data/user/02-00-00000008"));
}

TEST_F(RootTest, AFileTooShortForTheOffsetIsReportedAndLeftAsItWas) {
    root.write_file(kScreen7, sf::Bytes(16, 0xAB));
    const std::string path = root.path(kScreen7);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    ::testing::internal::CaptureStdout();
    DWORD pos = 0;
    EXPECT_EQ(SearchFileInfo(0x00, 7, &pos), nullptr);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("read  func = [SearchFileInfo]"), std::string::npos) << out;
    EXPECT_EQ(root.read_file(kScreen7), sf::Bytes(16, 0xAB));
}

}  // namespace
