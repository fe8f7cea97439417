// The kernel image written into its eMMC slot: the update's copy with
// read-back (image_update) beside a plain copy of the same bytes in the
// same 512-byte pieces, on the host board's eMMC file in memory.
#include "board/board_emmc.h"
#include "board/board_path.h"
#include "firmware/emmc_image.h"
#include "firmware/firm_update.h"
#include "support/test_root.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <mutex>
#include <vector>

namespace {
constexpr const char* KERNEL_FILE = "/qv/data/system/.up_uImage";
constexpr size_t KERNEL_BYTES = 0x2F0000;

void prepare_kernel() {
    static std::once_flag once;
    std::call_once(once, [] {
        static TestRoot* root = new TestRoot("/dev/shm");  // kept to the end of the process
        board_emmc_create(true);
        std::vector<uint8_t> image(KERNEL_BYTES);
        for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 31 + (i >> 11));
        root->write_file(KERNEL_FILE, image);
    });
}

void BM_ImageUpdateWithReadBack(benchmark::State& state) {
    prepare_kernel();
    for (auto _ : state) {
        if (image_update(KERNEL_FILE, 0, EMMC_DEVICE, EMMC_KERNEL_B_OFFSET) != 0) state.SkipWithError("image_update");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(KERNEL_BYTES));
}
BENCHMARK(BM_ImageUpdateWithReadBack)->Unit(benchmark::kMillisecond);

// The same bytes, the same pieces and the same flush, without reading back.
void BM_PlainCopy(benchmark::State& state) {
    prepare_kernel();
    for (auto _ : state) {
        int in = ::open(board_path(KERNEL_FILE).c_str(), O_RDONLY);
        int out = ::open(board_path(EMMC_DEVICE).c_str(), O_RDWR);
        ::lseek(out, EMMC_KERNEL_B_OFFSET, SEEK_SET);
        uint8_t buf[512];
        for (ssize_t n; (n = ::read(in, buf, sizeof buf)) > 0;) {
            if (::write(out, buf, size_t(n)) != n) state.SkipWithError("write");
        }
        ::fsync(out);
        ::close(out);
        ::close(in);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(KERNEL_BYTES));
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);
}  // namespace
