#pragma once
// Asks the caches for a span of memory that a pass will read a little later. Only a hint: it
// changes no result, and an empty span asks for nothing.

#include <cstddef>

namespace engine {

inline void prefetch(const void* p, size_t bytes) {
    const char* c = static_cast<const char*>(p);
    for (size_t at = 0; at < bytes; at += 64) __builtin_prefetch(c + at);
    // The span's last line, when it does not start on a line. Guarded here rather than by an
    // early return for an empty span: with that return, our compiler's optimiser dropped every
    // prefetch of the helper, and each pass that used it waited on its misses one by one.
    if (bytes != 0) __builtin_prefetch(c + bytes - 1);
}

}  // namespace engine
