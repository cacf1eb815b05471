#pragma once
// Asks the caches for a span of memory that a pass will read a little later. Only a hint: it
// changes no result, and an empty span asks for nothing.

#include <cstddef>

namespace engine {

inline void prefetch(const void* p, size_t bytes) {
    if (bytes == 0) return;
    const char* c = static_cast<const char*>(p);
    for (size_t at = 0; at < bytes; at += 64) {
        __builtin_prefetch(c + at);
        // A loop of hints alone counts as no work to the optimiser, which drops it (and, inlined
        // with a known size, the line after it too); an empty statement it must keep holds it.
        asm volatile("" : : "r"(at));
    }
    __builtin_prefetch(c + bytes - 1);  // the span's last line, when it does not start on a line
}

}  // namespace engine
