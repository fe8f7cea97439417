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
// Freeing that block does not give it back but closes it, and the next
// calloc of the image's size clears the pages that were written and hands
// the same block out, its pages already mapped. Every other block goes to
// the sanitizer. Only in the fuzzing build (clang's static sanitizer
// runtime, whose free and calloc are weak and whose own entries are named
// __interceptor_*); other builds have the system's allocator.
//
// Closing the block: a use after the release must still be found, on any
// page of it. The kernel's page map tells which pages were ever touched
// (present: an untouched page reads as zero and is not mapped).
//  - The touched pages are poisoned: a use of them is reported at once, as
//    a use after poison.
//  - An untouched page stays unmapped until something reads or writes it:
//    a page found mapped when the block is handed out again was used while
//    released, and the process aborts naming it.
// Poisoning only the touched pages (some hundreds) instead of the whole
// block's 5 MiB of shadow, twice per reload, is most of what a card-copy
// input costs otherwise.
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

#include "store/data_file.h"

extern "C" void* __interceptor_calloc(size_t n, size_t size);
extern "C" void __interceptor_free(void* p);

namespace {
// Plain words, read and written with the compiler's atomic built-ins: free
// and calloc run before the sanitizer is set up (the loader's own frees),
// where nothing instrumented may run.
uint8_t* kept = nullptr;  // the image block, once allocated
bool released = false;    // kept and freed by the product

constexpr uintptr_t kPage = 4096;
constexpr size_t kMapEntries = FROM_IMAGE_SIZE / kPage + 2;

// The block's pages as the page map shows them: first, the number of the
// page holding the block's first byte, and for each page whether it is
// mapped (present, or swapped out: either may hold data).
struct PageMap {
    uintptr_t first = 0;
    uintptr_t count = 0;
    bool mapped[kMapEntries] = {};
};
PageMap at_release;  // the block's pages when it was released
bool whole_poisoned = false;  // the page map could not be read at release

// Reads the page map of [p, p + n); false when it cannot be read. Left out
// of the coverage, as every function here: its loops over the image's
// pages are the harness's.
__attribute__((no_sanitize("coverage"))) bool read_page_map(const uint8_t* p, size_t n, PageMap* m) {
    static uint64_t entries[kMapEntries];
    static const int map = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (map < 0 || ::sysconf(_SC_PAGESIZE) != long(kPage)) return false;
    m->first = uintptr_t(p) / kPage;
    m->count = (uintptr_t(p) + n - 1) / kPage - m->first + 1;
    if (m->count > kMapEntries) return false;
    const auto bytes = ssize_t(m->count * sizeof(uint64_t));
    if (::pread(map, entries, size_t(bytes), off_t(m->first * sizeof(uint64_t))) != bytes) return false;
    for (uintptr_t i = 0; i < m->count; ++i) m->mapped[i] = (entries[i] >> 62) != 0;
    return true;
}

// Calls f(at, length) for each run of mapped pages of m, clipped to [p, p + n).
template <typename F>
__attribute__((no_sanitize("coverage"))) void for_mapped_runs(const PageMap& m, uint8_t* p, size_t n, F f) {
    for (uintptr_t i = 0; i < m.count;) {
        if (!m.mapped[i]) {
            ++i;
            continue;
        }
        uintptr_t j = i;
        while (j < m.count && m.mapped[j]) ++j;
        const uintptr_t from = std::max(uintptr_t(p), (m.first + i) * kPage);
        const uintptr_t to = std::min(uintptr_t(p) + n, (m.first + j) * kPage);
        f(reinterpret_cast<uint8_t*>(from), to - from);
        i = j;
    }
}

// The kept block handed out again, cleared: the pages written are zeroed
// (an unmapped page reads as zero).
__attribute__((no_sanitize("coverage"))) void* reuse_image() {
    uint8_t* p = __atomic_load_n(&kept, __ATOMIC_ACQUIRE);
    static PageMap now;
    if (whole_poisoned || !read_page_map(p, FROM_IMAGE_SIZE, &now)) {
        ASAN_UNPOISON_MEMORY_REGION(p, FROM_IMAGE_SIZE);
        std::memset(p, 0, FROM_IMAGE_SIZE);
        return p;
    }
    for (uintptr_t i = 0; i < now.count; ++i) {
        if (now.mapped[i] && !at_release.mapped[i]) {
            std::fprintf(stderr, "fuzz: the data image (%p) was used after its release: its page at %p\n",
                         static_cast<void*>(p), reinterpret_cast<void*>((now.first + i) * kPage));
            std::abort();
        }
    }
    for_mapped_runs(at_release, p, FROM_IMAGE_SIZE, [](uint8_t* at, size_t n) { ASAN_UNPOISON_MEMORY_REGION(at, n); });
    static const uint8_t zero[kPage] = {};
    for_mapped_runs(now, p, FROM_IMAGE_SIZE, [](uint8_t* at, size_t n) {
        for (size_t k = 0; k < n; k += kPage) {
            const size_t len = std::min<size_t>(kPage, n - k);
            if (std::memcmp(at + k, zero, len) != 0) std::memset(at + k, 0, len);
        }
    });
    return p;
}

__attribute__((no_sanitize("coverage"))) void release_image(void* block) {
    if (__atomic_load_n(&released, __ATOMIC_ACQUIRE)) {
        std::fprintf(stderr, "fuzz: the data image freed twice\n");
        std::abort();
    }
    auto* p = static_cast<uint8_t*>(block);
    whole_poisoned = !read_page_map(p, FROM_IMAGE_SIZE, &at_release);
    if (whole_poisoned)
        ASAN_POISON_MEMORY_REGION(p, FROM_IMAGE_SIZE);
    else
        for_mapped_runs(at_release, p, FROM_IMAGE_SIZE, [](uint8_t* at, size_t n) { ASAN_POISON_MEMORY_REGION(at, n); });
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
