// 200 battles in one process, each a fresh engine playing a level with the demo player, as a
// long session does. The resident memory is printed every 20 battles with its peak; the growth
// over the second hundred must stay small (a leak of even 15 kB a battle shows as 1.5 MB).
// SKIRMISH_SOAK_BATTLES sets the count.

#include <gtest/gtest.h>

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
    long rssAtHalf = 0;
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
        if (b == battles / 2) rssAtHalf = statusKb("VmRSS");
    }
    const long growth = statusKb("VmRSS") - rssAtHalf;
    std::printf("%d battles (%d reached a result): peak RSS %ld kB; %ld kB more after the second half (%.1f kB a battle)\n",
                battles, results, statusKb("VmHWM"), growth, double(growth) / (battles - battles / 2));
    EXPECT_EQ(results, battles);
    EXPECT_LT(growth, 1024) << "kB over the second half";
}

}  // namespace
