/*
 * Drives a level through queued pointer input, one step per frame, and prints how the battle goes.
 * sceneBuilt resets the plan; frameEnd then walks it: wait for the level, open the grid, alternate
 * Choose and Place until coins or cells run out, close the grid, press start, watch. A click spans
 * several frames: clickUi queues the press, the next frameEnd queues the release and one more
 * frame passes, so a step reads the placement only after the click before it has gone through.
 * step_, releasePending_ and wait_ carry this between frames.
 */
#include "app/DemoPlayer.h"

#include <algorithm>
#include <cstdio>

#include "battle/EnemyArmy.h"
#include "battle/Unit.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/prefs/PrefStore.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Button.h"
#include "meta/Vel_MenuManager.h"
#include "placement/CharacterPlacement.h"

namespace app {

using game::CharacterPlacement;

// No level data, a negative index or one past the last level falls through to the end screen. With
// 10 levels, stored values 0 to 9 name a scene and 10 does not.
std::string currentLevelScene() {
    auto data = game::LevelData::load();
    const int level = engine::prefs().getInt("level", 0);
    if (data && level >= 0 && level < int(data->levels.size())) return data->levels[size_t(level)].scene;
    return "End screen";
}

void DemoPlayer::install(engine::Engine& engine, std::string shot, int budget, bool play,
                         std::optional<unsigned> randomSeed) {
    DemoPlayer& demo = engine.module<DemoPlayer>();
    demo.screenshot = std::move(shot);
    demo.budget = budget;
    demo.play = play;
    demo.randomSeed = randomSeed;
    if (randomSeed) demo.rng_.seed(*randomSeed);
}

// Picks the first step from play, so play must be set before the scene is built. cell_ and bought_
// are set later, in WaitForLevel; nextTroop_ is kept, so the troop rotation carries on from the
// last level.
void DemoPlayer::sceneBuilt() {
    step_ = play ? Step::WaitForLevel : Step::Battle;
    battleStart_ = -1.f;
    shot_ = false;
    order_.clear();
    releasePending_ = false;
    spent_ = 0;
}

bool DemoPlayer::clickUi(engine::Object& target) {
    glm::vec2 p;
    std::string error;
    if (!engine::Input::locateTarget(target, p, error)) {
        engine::logError("demo: cannot click \"" + target.path() + "\": " + error);
        return false;
    }
    engine::Input& input = engine::Input::get();
    input.queue(engine::InputEvent::pointerMove(p));
    input.queue(engine::InputEvent::buttonDown(0));
    releasePending_ = true;
    return true;
}

void DemoPlayer::report(float now) {
    engine::Engine& e = engine::Engine::get();
    CharacterPlacement* p = CharacterPlacement::instance.get();
    const float fill = p && p->battleIndicator ? p->battleIndicator->fillAmount() : 0.f;
    std::printf("t=%4.0fs  knights %4zu  enemies %4zu  indicator %.2f\n", double(now), e.countWithTag("Knight"),
                e.countWithTag("Enemy"), double(fill));
    std::fflush(stdout);
}

namespace {
// The start button: the button whose click is bound to the placement's startBattle.
engine::Object* startButton() {
    for (engine::Button* b : engine::Engine::get().findObjectsOfType<engine::Button>())
        for (const auto& binding : b->onClick.bindings)
            if (binding.op == "startBattle") return &b->object();
    return nullptr;
}
}  // namespace

// The battle's lines, from the frame it has started in, whether the demo clicked start or not.
void DemoPlayer::watchBattle() {
    engine::Engine& e = engine::Engine::get();
    const float now = engine::time().gameTime();
    CharacterPlacement* p = CharacterPlacement::instance.get();
    if (!p) return;
    // A negative battleStart_ means no battle is being timed. The clock starts when battleStarted
    // is seen true, so the time spent placing troops is not counted.
    if (battleStart_ < 0.f) {
        if (!p->battleStarted) return;
        battleStart_ = now;
        nextReport_ = now;
    }
    if (now >= nextReport_) {
        report(now - battleStart_);
        // Stepping from the planned time rather than from now keeps the lines on whole seconds: a
        // report due at 3.0 that comes at 3.02 still leaves the next due at 4.0.
        nextReport_ += 1.f;
    }
    if (!screenshot.empty() && !shot_ && now - battleStart_ >= 4.f) {
        // Set before the attempt, so a failure is logged once instead of on every later frame.
        shot_ = true;
        std::string error;
        if (e.findModule<engine::Renderer>() && e.module<engine::Renderer>().hasContext() &&
            e.module<engine::Renderer>().saveScreenshot(screenshot, error))
            std::printf("demo: screenshot of the battle written to %s\n", screenshot.c_str());
        else
            engine::logError("demo: no screenshot: " + (error.empty() ? std::string("no picture in a headless run") : error));
    }
    // battleStarted turning false marks the end, and the winner is read from whether a Knight is
    // left. The one-second floor puts off the result of a battle that is over sooner.
    if (now - battleStart_ > 1.f && !p->battleStarted) {
        report(now - battleStart_);
        std::printf("demo: result: %s\n", e.countWithTag("Knight") > 0 ? "Victory" : "Defeat");
        std::fflush(stdout);
        step_ = play ? Step::Ended : Step::Battle;
        battleStart_ = -1.f;
        endedAt_ = now;
    }
}

void DemoPlayer::frameEnd() {
    // Runs ahead of the click handling below, whose early returns would otherwise skip battle
    // frames.
    if (step_ == Step::Battle) watchBattle();
    if (releasePending_) {
        engine::Input::get().queue(engine::InputEvent::buttonUp(0));
        releasePending_ = false;
        wait_ = 1;
        return;
    }
    if (wait_ > 0) {
        --wait_;
        return;
    }
    engine::Engine& e = engine::Engine::get();
    const float now = engine::time().gameTime();
    CharacterPlacement* p = CharacterPlacement::instance.get();
    if (!p) return;

    switch (step_) {
        case Step::WaitForLevel: {
            const auto* army = e.findObjectOfType<game::EnemyArmy>();
            bool buttons = !p->troops.empty();
            for (const auto& t : p->troops) buttons = buttons && t.button;
            if (!buttons || (army && !army->finishedSpawning())) return;
            // Front rows first (nearest the enemy, smallest x), from the middle of each row out.
            const int g = p->gridSize;
            for (int a = 0; a < g; ++a)
                for (int k = 0; k < g; ++k) {
                    // Alternates below and above the middle index: with g = 5 the columns come as
                    // 2, 1, 3, 0, 4, and with g = 4 as 2, 1, 3, 0.
                    const int b = g / 2 + ((k % 2) ? -(k + 1) / 2 : k / 2);
                    order_.push_back(a * g + b);
                }
            cell_ = 0;
            bought_.assign(p->troops.size(), 0);
            if (randomSeed) {
                // A random player: random troops front rows first, for a random share of the coins
                // (from two fifths to all of them).
                const int most = budget < 0 ? p->coins : std::min(budget, p->coins);
                // With 1000 coins to spend the new budget falls between 400 and 1000, the fraction
                // cut off. It replaces the member, so Choose needs no random case for its limit.
                budget = int(float(most) * std::uniform_real_distribution<float>(0.4f, 1.f)(rng_));
            }
            std::printf("demo: placing %d coins of troops on %s\n", p->coins, e.activeSceneName().c_str());
            step_ = Step::OpenGrid;
            return;
        }
        case Step::OpenGrid:
            step_ = Step::Choose;
            // The same button opens and closes the grid, so the "show" flag is checked first; a
            // blind press could hide a grid that is already open.
            if (!p->mobile && p->grid && !p->grid->getBool("show") && p->gridButton) clickUi(*p->gridButton);
            return;
        case Step::Choose: {
            int cheapest = 1 << 30;
            for (const auto& t : p->troops) cheapest = std::min(cheapest, t.troopCosts);
            // With a budget of 100, 70 spent and 500 coins in hand, 30 may still be spent.
            const int left = budget < 0 ? p->coins : std::min(p->coins, budget - spent_);
            if (left < cheapest || cell_ >= int(order_.size())) {
                step_ = Step::CloseGrid;
                return;
            }
            // The front row gets the sturdiest troop there is coin for; the rows behind a mix.
            const size_t n = p->troops.size();
            size_t t = size_t(nextTroop_) % n;
            if (randomSeed) {
                std::vector<size_t> affordable;
                for (size_t i = 0; i < n; ++i)
                    if (p->troops[i].troopCosts <= left) affordable.push_back(i);
                // The list cannot be empty: left is at least the cheapest cost, or the step would
                // have returned above.
                t = affordable[std::uniform_int_distribution<size_t>(0, affordable.size() - 1)(rng_)];
            } else if (order_[size_t(cell_)] < p->gridSize) {
                // On a tie in lives the earlier troop stays. If no affordable template has a Unit,
                // t keeps the rotation's pick.
                float best = -1.f;
                for (size_t i = 0; i < n; ++i) {
                    const auto* tmpl = p->troops[i].deployableTroops.get();
                    const auto* unit = tmpl ? tmpl->get<game::Unit>() : nullptr;
                    if (unit && p->troops[i].troopCosts <= left && unit->lives > best) { best = unit->lives; t = i; }
                }
            } else {
                // Skips troops that cost too much, in at most n tries. With costs 10, 50, 20, left
                // at 30 and nextTroop_ at 4, index 1 is too dear, so nextTroop_ becomes 5 and
                // index 2 is taken.
                for (size_t tries = 0; tries < n && p->troops[size_t(nextTroop_) % n].troopCosts > left; ++tries) ++nextTroop_;
                t = size_t(nextTroop_) % n;
            }
            step_ = Step::Place;
            if (p->selected != int(t) && p->troops[t].button) clickUi(*p->troops[t].button);
            return;
        }
        case Step::Place:
            // A click on the troop button has gone through by now, so the cost is taken from what
            // the placement has selected, not from what Choose wanted.
            spent_ += p->troops[size_t(p->selected)].troopCosts;
            ++bought_[size_t(p->selected)];
            ++nextTroop_;
            step_ = Step::Choose;
            if (p->gridPanel && size_t(order_[size_t(cell_)]) < p->gridPanel->childCount())
                clickUi(p->gridPanel->child(size_t(order_[size_t(cell_)])));
            ++cell_;
            return;
        case Step::CloseGrid:
            step_ = Step::Start;
            if (!p->mobile && p->grid && p->grid->getBool("show") && p->gridButton) clickUi(*p->gridButton);
            return;
        case Step::Start:
            if (engine::Object* start = startButton()) {
                std::printf("demo: %zu units placed, %d coins left; starting the battle\n", p->placedUnits.size(), p->coins);
                std::string bought;
                for (size_t i = 0; i < bought_.size() && i < p->troops.size(); ++i)
                    if (bought_[i] > 0 && p->troops[i].deployableTroops)
                        bought += (bought.empty() ? "" : ", ") + std::to_string(bought_[i]) + " " + p->troops[i].deployableTroops->name();
                std::printf("demo: bought %s for %d coins\n", bought.empty() ? "nothing" : bought.c_str(), spent_);
                clickUi(*start);
            } else {
                engine::logError("demo: the scene has no start button");
                p->startBattle();
            }
            step_ = Step::Battle;
            battleStart_ = -1.f;
            return;
        case Step::Battle: return;  // watched before the clicks, above
        case Step::Ended:
            if (now - endedAt_ > 2.f) e.quit();
            return;
    }
}

}  // namespace app
