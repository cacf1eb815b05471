/*
 * Runs work over a range in fixed-size chunks, in order on the calling thread or spread by oneTBB,
 * as the thread count kept here decides.
 */
#include "engine/core/Workers.h"

#include <algorithm>
#include <memory>
#include <thread>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>

namespace engine {
namespace {
int threadCount = 1;
std::unique_ptr<tbb::global_control> limit;
}  // namespace

void Workers::setThreads(int count) {
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    threadCount = count <= 0 ? cores : count;
    // While two limits are alive oneTBB follows the smaller, so the old one goes before the new
    // one is made.
    limit.reset();
    limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, size_t(threadCount));
}

int Workers::threads() { return threadCount; }

void Workers::forChunks(size_t count, size_t chunk, const std::function<void(size_t, size_t)>& work) {
    chunk = std::max<size_t>(chunk, 1);
    // Rounds up: 300 items in chunks of 128 give [0, 128), [128, 256) and [256, 300). A count of 0
    // gives no chunk, so `work` is not called.
    const size_t chunks = (count + chunk - 1) / chunk;
    auto run = [&](size_t c) { work(c * chunk, std::min(count, (c + 1) * chunk)); };
    if (threadCount <= 1 || chunks <= 1) {
        for (size_t c = 0; c < chunks; ++c) run(c);
        return;
    }
    tbb::parallel_for(tbb::blocked_range<size_t>(0, chunks, 1),
                      [&](const tbb::blocked_range<size_t>& r) {
                          for (size_t c = r.begin(); c != r.end(); ++c) run(c);
                      },
                      tbb::simple_partitioner());
}

}  // namespace engine
