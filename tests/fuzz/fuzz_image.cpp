// The data image kept for the process, in the harnesses whose product code
// gives it up (a firmware file's creation, a card-to-panel copy) and whose
// next input needs it loaded again. The image is one 40 MiB calloc; under
// AddressSanitizer each free and calloc of it maps fresh memory and rewrites
// its 5 MiB of shadow, and on this kind of host every page touched anew
// costs tens of microseconds: a release and reload per input held those
// harnesses to a few inputs a second.
//
// Here free and calloc stand in front of the sanitizer's own: the first
// calloc of the image's size is the sanitizer's, and its block is kept.
// Freeing that block poisons it (a use after the release is still reported,
// as a use after poison) instead of giving it back; the next calloc of the
// image's size clears the pages that were written (those the page map shows
// present: an untouched page reads as zero) and hands the same block out,
// its pages already mapped. Every other block goes to the sanitizer. Only
// in the fuzzing build (clang's static sanitizer runtime, whose free and
// calloc are weak and whose own entries are named __interceptor_*); other
// builds have the system's allocator.
#ifdef PANEL_FUZZ

#include <fcntl.h>
#include <sanitizer/asan_interface.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "store/data_file.h"

extern "C" void* __interceptor_calloc(size_t n, size_t size);
extern "C" void __interceptor_free(void* p);

namespace {
// Plain words, read and written with the compiler's atomic built-ins: free
// and calloc run before the sanitizer is set up (the loader's own frees),
// where nothing instrumented may run.
uint8_t* kept = nullptr;  // the image block, once allocated
bool released = false;    // kept and freed by the product

// Zeroes the pages of [p, p + n) that were ever written; false when the
// page map cannot be read (then the whole block is cleared). Left out of
// the coverage: its loop over every page of the image is the harness's.
__attribute__((no_sanitize("coverage"))) bool clear_written_pages(uint8_t* p, size_t n) {
    constexpr uintptr_t page = 4096;
    static uint64_t entries[FROM_IMAGE_SIZE / page + 2];
    static const uint8_t zero[page] = {};
    static const int map = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (map < 0 || ::sysconf(_SC_PAGESIZE) != long(page)) return false;
    const uintptr_t first = uintptr_t(p) / page;
    const uintptr_t count = (uintptr_t(p) + n - 1) / page - first + 1;
    if (count > std::size(entries)) return false;
    const auto bytes = ssize_t(count * sizeof(uint64_t));
    if (::pread(map, entries, size_t(bytes), off_t(first * sizeof(uint64_t))) != bytes) return false;
    for (uintptr_t i = 0; i < count; ++i) {
        // Bit 63: present; bit 62: swapped out. Either may hold data.
        if ((entries[i] >> 62) == 0) continue;
        const uintptr_t from = std::max(uintptr_t(p), (first + i) * page);
        const uintptr_t to = std::min(uintptr_t(p) + n, (first + i + 1) * page);
        auto* at = reinterpret_cast<uint8_t*>(from);
        if (std::memcmp(at, zero, to - from) != 0) std::memset(at, 0, to - from);
    }
    return true;
}

// The kept block handed out again, cleared.
void* reuse_image() {
    uint8_t* p = __atomic_load_n(&kept, __ATOMIC_ACQUIRE);
    ASAN_UNPOISON_MEMORY_REGION(p, FROM_IMAGE_SIZE);
    if (!clear_written_pages(p, FROM_IMAGE_SIZE)) std::memset(p, 0, FROM_IMAGE_SIZE);
    return p;
}

void release_image(void* p) {
    if (__atomic_load_n(&released, __ATOMIC_ACQUIRE)) {
        std::fprintf(stderr, "fuzz: the data image freed twice\n");
        std::abort();
    }
    ASAN_POISON_MEMORY_REGION(p, FROM_IMAGE_SIZE);
    __atomic_store_n(&released, true, __ATOMIC_RELEASE);
}
}  // namespace

#define FUZZ_PLAIN __attribute__((no_sanitize("address", "undefined", "coverage")))

extern "C" FUZZ_PLAIN void* calloc(size_t n, size_t size) {
    if (n != 1 || size != FROM_IMAGE_SIZE) return __interceptor_calloc(n, size);
    bool was = true;
    if (__atomic_compare_exchange_n(&released, &was, false, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
        return reuse_image();
    void* p = __interceptor_calloc(n, size);
    uint8_t* none = nullptr;
    __atomic_compare_exchange_n(&kept, &none, static_cast<uint8_t*>(p), false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
    return p;
}

extern "C" FUZZ_PLAIN void free(void* p) {
    if (p != nullptr && p == __atomic_load_n(&kept, __ATOMIC_ACQUIRE)) {
        release_image(p);
        return;
    }
    __interceptor_free(p);
}

#endif
