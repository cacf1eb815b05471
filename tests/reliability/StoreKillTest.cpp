// The victory's writes under SIGKILL: headless winning runs of the game are killed at many
// moments, and each store must be intact and hold either the state before the victory or the
// state after it, never a part of it. The moments come from wall-clock delays, so which ones are
// hit varies from run to run; the property checked does not. SKIRMISH_KILLS sets the count.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/Log.h"
#include "engine/prefs/PrefStore.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Starts `skirmish --headless --demo` on the store; its output goes nowhere.
pid_t startWinningRun(const fs::path& store) {
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(SKIRMISH_BINARY, SKIRMISH_BINARY, "--headless", "--demo", "--prefs", store.c_str(), nullptr);
        _exit(127);
    }
    return child;
}

void removeStore(const fs::path& p) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(p.string() + suffix);
}

// SQLite's own check, through a writing connection that first recovers the journal as the game does.
std::string integrity(const fs::path& p) {
    sqlite3* db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(p.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return result;
}

enum class State { Before, After, Between };

// The keys the victory writes: the bonus, the unlock and the advance.
State victoryState(const engine::PrefStore& s) {
    const bool before = (!s.hasKey("diamond") || s.getInt("diamond") == 10) && s.getInt("level", 0) == 0 && !s.hasKey("level1");
    const bool after  = s.getInt("diamond", -1) == 12 && s.getInt("level", -1) == 1 && s.getInt("level1", -1) == 1;
    return before ? State::Before : after ? State::After : State::Between;
}

TEST(StoreKill, EveryKilledWinningRunLeavesTheStoreBeforeOrAfterTheVictory) {
    const int kills = std::getenv("SKIRMISH_KILLS") ? std::atoi(std::getenv("SKIRMISH_KILLS")) : 160;
    const fs::path store = fs::temp_directory_path() / ("skirmish-kill-" + std::to_string(getpid()) + ".db");
    engine::Log::setEcho(false);

    // Three whole runs: they win, and the quickest shows how long a run takes here.
    std::chrono::microseconds runTime = std::chrono::microseconds::max();
    int status = 0;
    for (int i = 0; i < 3; ++i) {
        removeStore(store);
        const auto started = Clock::now();
        waitpid(startWinningRun(store), &status, 0);
        runTime = std::min(runTime, std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started));
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the demo run fails on its own";
    }
    {
        engine::PrefStore whole(store.string());
        ASSERT_EQ(victoryState(whole), State::After) << "the demo wins level 1";
    }

    std::mt19937 random(2026);
    int before = 0, after = 0, finished = 0;
    for (int k = 0; k < kills; ++k) {
        removeStore(store);
        // Half the moments anywhere in the run, half around the victory, which comes about nine
        // tenths in (loading the content takes most of a headless run).
        const double share = k % 2 ? std::uniform_real_distribution<>(0.0, 1.0)(random)
                                   : std::uniform_real_distribution<>(0.75, 1.05)(random);
        const auto delay = std::chrono::microseconds(int64_t(double(runTime.count()) * share));
        const pid_t child = startWinningRun(store);
        std::this_thread::sleep_for(delay);
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        if (WIFEXITED(status)) ++finished;
        if (!fs::exists(store)) {  // killed before the store was made
            ++before;
            continue;
        }
        SCOPED_TRACE("kill " + std::to_string(k) + " after " + std::to_string(delay.count()) + " us");
        ASSERT_EQ(integrity(store), "ok");
        engine::Log::clear();
        engine::PrefStore reopened(store.string());
        EXPECT_EQ(engine::Log::errorCount(), 0) << engine::Log::lines().back().text;
        const State state = victoryState(reopened);
        ASSERT_NE(state, State::Between) << "diamond " << reopened.getInt("diamond", -1) << ", level "
                                         << reopened.getInt("level", -1) << ", level1 " << reopened.getInt("level1", -1);
        (state == State::Before ? before : after)++;
    }
    removeStore(store);
    std::printf("%d kills in a run of %lld us: %d before the victory, %d after it (%d runs ended first)\n", kills,
                static_cast<long long>(runTime.count()), before, after, finished);
    EXPECT_GT(before, 0);
    EXPECT_GT(after, 0);
}

}  // namespace
