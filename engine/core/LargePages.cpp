// Linked into every program that allocates with mimalloc (see skirmish_allocator in CMake).
//
// A battle's passes hop between tens of thousands of small objects spread over hundreds of MB
// every frame; with 4 KB pages most of those hops also miss the address translation cache. The
// allocator is asked to take its memory in 2 MB pages where the system offers them (Linux's
// transparent huge pages in "madvise" mode, Debian's default); where it does not, nothing
// changes. MIMALLOC_LARGE_OS_PAGES in the environment still decides, either way.

#include <cstdlib>

#include <mimalloc.h>

namespace {
struct LargePages {
    LargePages() {
        if (!std::getenv("MIMALLOC_LARGE_OS_PAGES")) mi_option_enable(mi_option_large_os_pages);
    }
};
// Before main: the allocator's big blocks for a level are taken long after.
const LargePages largePages;
}  // namespace
