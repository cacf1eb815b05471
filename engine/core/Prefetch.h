#pragma once
// Asks the caches for a span of memory that a pass will read a little later. Only a hint: it
// changes no result, and an empty span asks for nothing.

#include <cstddef>

namespace engine {

inline void prefetch(const void* p, size_t bytes) {
    if (bytes == 0) return;
    const char* c = static_cast<const char*>(p);
    for (size_t at = 0; at < bytes; at += 64) __builtin_prefetch(c + at);
    __builtin_prefetch(c + bytes - 1);  // the span's last line, when it does not start on a line
}

}  // namespace engine
