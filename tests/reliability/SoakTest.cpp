// 200 battles in one process, as a long session plays them: one engine, the demo player playing
// the first three levels in turn, each battle a fresh scene load. The resident memory is sampled
// after every battle and printed every 20 with its peak. The mean of the last 50 samples may
// exceed that of battles 51 … 100 by at most 500 kB (5 kB a battle): a leak of 15 kB a battle
// shows as 1.5 MB. SKIRMISH_SOAK_BATTLES sets the count (at least 100). Demo lines go to stdout.

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "app/DemoPlayer.h"
#include "app/Registration.h"
#include "engine/core/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/prefs/PrefStore.h"

namespace {
// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
long statusKb(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

// Heap bytes in use, in kB: what a leak grows, unlike RSS, which fragmentation grows too.
long heapKb() { return long(mallinfo2().uordblks / 1024); }

double mean(const std::vector<long>& v, size_t from, size_t to) {
    return double(std::accumulate(v.begin() + long(from), v.begin() + long(to), 0L)) / double(to - from);
}

TEST(Soak, TwoHundredBattlesInOneProcessKeepTheirMemoryFlat) {
    const int battles = std::max(100, std::getenv("SKIRMISH_SOAK_BATTLES") ? std::atoi(std::getenv("SKIRMISH_SOAK_BATTLES")) : 200);
    engine::Log::setEcho(false);
    engine::setContentDir(SKIRMISH_CONTENT_DIR);
    engine::PrefStore::install(std::make_unique<engine::PrefStore>(":memory:"));
    engine::Engine eng;
    app::registerAllTypes();
    app::DemoPlayer::install(eng, "");
    std::vector<long> rss, heap;
    int results = 0;
    for (int b = 1; b <= battles; ++b) {
        engine::prefs().setInt("level", (b - 1) % 3);  // the first three levels in turn
        eng.cancelQuit();
        ASSERT_TRUE(eng.loadSceneNow(app::currentLevelScene()));
        for (int i = 0; i < 60 * 60 * 5 && !eng.quitRequested(); ++i) eng.runFrame();
        results += eng.quitRequested();
        rss.push_back(statusKb("VmRSS"));
        heap.push_back(heapKb());
        if (b % 20 == 0)
            std::fprintf(stderr, "battle %3d: RSS %ld kB, peak %ld kB, heap in use %ld kB, log %zu lines\n", b, rss.back(),
                         statusKb("VmHWM"), heap.back(), engine::Log::lines().size());
    }
    const double early = mean(rss, 50, 100), late = mean(rss, rss.size() - 50, rss.size());
    const double perBattle = (late - early) / double(rss.size() - 75 - 75);
    const double heapEarly = mean(heap, 50, 100), heapLate = mean(heap, heap.size() - 50, heap.size());
    std::fprintf(stderr, "%d battles, %d with a result: peak RSS %ld kB; mean RSS %.0f kB over battles 51-100, %.0f kB over "
                         "the last 50 (%+.1f kB a battle); heap in use %.0f kB, then %.0f kB (%+.1f kB a battle)\n",
                 battles, results, statusKb("VmHWM"), early, late, perBattle, heapEarly, heapLate,
                 (heapLate - heapEarly) / double(heap.size() - 150));
    EXPECT_EQ(results, battles);
    EXPECT_LT(late - early, 500.0) << "kB";
}

}  // namespace
