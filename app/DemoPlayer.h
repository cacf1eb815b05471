#pragma once
// `--demo`: plays the current level as a scripted player would, through the real input path.
// It clicks troop buttons and grid cells until the coins are spent, presses the start button,
// prints one line per second of game time (time, units left per army, indicator fill) and the
// result, takes a screenshot of the battle when asked, and quits shortly after the result.
// Watching (`play` false: recording or replaying a run) it only prints the lines of each battle.

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/core/Module.h"
#include "engine/core/Ref.h"

namespace engine {
class Engine;
class Object;
}  // namespace engine

namespace app {

/// The scene of the level the store says is current ("End screen" past the last).
std::string currentLevelScene();

class DemoPlayer : public engine::Module {
public:
    /// `randomSeed`: place at random (a random share of the coins, random troops, front rows first)
    /// from a generator of the demo's own, so the game's seed is untouched.
    static void install(engine::Engine& engine, std::string screenshot, int budget = -1, bool play = true,
                        std::optional<unsigned> randomSeed = std::nullopt);

    int order() const override { return 2000; }  ///< after the renderer: queues next frame's input
    void frameEnd() override;
    void sceneBuilt() override;

    std::string screenshot;  ///< written a few seconds into the battle; empty: none
    int budget = -1;         ///< the most coins to spend; -1: all of them
    bool play = true;        ///< false: watch the battles, click nothing, never quit
    std::optional<unsigned> randomSeed;

private:
    enum class Step { WaitForLevel, OpenGrid, Choose, Place, CloseGrid, Start, Battle, Ended };
    bool clickUi(engine::Object& target);  ///< queues pointer, press; the release next frame
    void report(float now);
    void watchBattle();

    Step  step_ = Step::WaitForLevel;
    bool  releasePending_ = false;
    int   cell_ = 0;
    int   spent_ = 0;
    int   nextTroop_ = 0;
    int   wait_ = 0;
    float nextReport_ = 0.f;
    float battleStart_ = 0.f;
    float endedAt_ = -1.f;
    bool  shot_ = false;
    std::vector<int> order_;  ///< the cells to fill, front rows first
    std::mt19937 rng_;
    std::vector<int> bought_;  ///< units bought per troop
};

}  // namespace app
