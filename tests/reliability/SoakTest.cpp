// 200 battles in one process, each a fresh engine playing a level with the demo player, as a
// long session does. The resident memory is printed every 20 battles with its peak; its floor
// must not rise from the second quarter to the last (a leak of even 15 kB a battle would lift it
// by 1.5 MB).
// SKIRMISH_SOAK_BATTLES sets the count.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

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

TEST(Soak, TwoHundredBattlesInOneProcessKeepTheirMemoryFlat) {
    const int battles = std::getenv("SKIRMISH_SOAK_BATTLES") ? std::atoi(std::getenv("SKIRMISH_SOAK_BATTLES")) : 200;
    engine::Log::setEcho(false);
    engine::setContentDir(SKIRMISH_CONTENT_DIR);
    // The lowest RSS after a battle, in the second quarter and in the last: a leak lifts the floor,
    // while the allocator's passing peaks (a battle's heap not yet trimmed) leave it alone.
    long floorEarly = -1, floorLate = -1;
    int  results = 0;
    for (int b = 1; b <= battles; ++b) {
        engine::PrefStore::install(std::make_unique<engine::PrefStore>(":memory:"));
        engine::prefs().setInt("level", (b - 1) % 3);  // the first three levels in turn
        {
            engine::Engine eng;
            app::registerAllTypes();
            app::DemoPlayer::install(eng, "");
            ASSERT_TRUE(eng.loadSceneNow(app::currentLevelScene()));
            for (int i = 0; i < 60 * 60 * 5 && !eng.quitRequested(); ++i) eng.runFrame();
            results += eng.quitRequested();
        }
        if (b % 20 == 0)
            std::printf("battle %3d: RSS %ld kB, peak %ld kB, log %zu lines\n", b, statusKb("VmRSS"), statusKb("VmHWM"),
                        engine::Log::lines().size());
        const long rss = statusKb("VmRSS");
        if (b > battles / 4 && b <= battles / 2) floorEarly = floorEarly < 0 ? rss : std::min(floorEarly, rss);
        if (b > battles * 3 / 4) floorLate = floorLate < 0 ? rss : std::min(floorLate, rss);
    }
    const long growth = floorLate - floorEarly;
    std::printf("%d battles (%d reached a result): peak RSS %ld kB; the lowest RSS of the last quarter is %ld kB "
                "above that of the second (%.1f kB a battle)\n",
                battles, results, statusKb("VmHWM"), growth, double(growth) / (battles / 2));
    EXPECT_EQ(results, battles);
    EXPECT_LT(growth, 1024) << "kB over the second half";
}

}  // namespace
