#pragma once
// Worker threads for per-unit work (steering, poses, searches), on oneTBB.
//
//   engine::Workers::setThreads(4);                          // --threads 4; 0: every core
//   engine::Workers::forChunks(count, 128, [&](size_t begin, size_t end) { … });
//
// Work is cut into chunks of a fixed size, whatever the number of threads, so that code which
// keeps one result slot per chunk and merges the slots in chunk order gets the same result on
// any number of threads. Each chunk must write only its own items' state. With one thread the
// chunks run in order on the calling thread.

#include <cstddef>
#include <functional>

namespace engine {

class Workers {
public:
    /// [Limit: >= 0] threads for the work that follows; 0: one per core of the machine.
    static void setThreads(int count);
    static int  threads();  ///< the number in use (>= 1)
    /// Runs `work(begin, end)` for [0, count) cut into chunks of `chunk` items (the last may be
    /// shorter); returns when every chunk is done.
    static void forChunks(size_t count, size_t chunk, const std::function<void(size_t begin, size_t end)>& work);
};

}  // namespace engine
