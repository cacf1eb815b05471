/*
 * Watches a castle defence scene and declares its result once. Each frame counts the living
 * creeps, refreshes the status line, then tests for a lost castle and after that for a finished
 * defence. The first test that succeeds goes through finish, which stores the outcome and opens
 * the panel; a stored outcome makes later frames return at once. The two button handlers leave the
 * scene by loading one.
 */
#include "castle/DefenceResult.h"

#include "castle/Enemy.h"
#include "castle/WaveSpawn.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace game {

void DefenceResult::describe(engine::Fields<DefenceResult>& f) {
    f.field("castle", &DefenceResult::castle).field("waves", &DefenceResult::waves);
    f.field("resultPanel", &DefenceResult::resultPanel).field("resultTitle", &DefenceResult::resultTitle);
    f.field("resultMessage", &DefenceResult::resultMessage).field("heldMessage", &DefenceResult::heldMessage);
    f.field("lostMessage", &DefenceResult::lostMessage).field("status", &DefenceResult::status);
    f.op("btnRetry", &DefenceResult::btnRetry).op("btnMenu", &DefenceResult::btnMenu);
}

void DefenceResult::onStart() {
    // A list filled in the scene is kept as it is. Its order matters, since showStatus takes the
    // wave number from the position in it.
    if (waves.empty())
        for (WaveSpawn* w : engine::Engine::get().findObjectsOfType<WaveSpawn>()) waves.emplace_back(w);
    if (resultPanel) resultPanel->setActive(false);
}

// Walks the castle's object tree with an explicit stack, the root included, and stops at the first
// standing part. An empty castle reference counts as fallen, so the scene is then lost on its
// first frame.
bool DefenceResult::castleStands() const {
    if (!castle) return false;
    std::vector<const engine::Object*> open{castle.get()};
    while (!open.empty()) {
        const engine::Object* o = open.back();
        open.pop_back();
        if (o->compareTag("Castle") && !o->removalPending()) return true;
        for (const auto& child : o->children()) open.push_back(child.get());
    }
    return false;
}

void DefenceResult::onFrame() {
    if (outcome_ != Outcome::Playing) return;
    int liveCreeps = 0;
    for (Enemy* e : engine::Engine::get().findObjectsOfType<Enemy>())
        if (!e->isDead()) ++liveCreeps;
    showStatus(liveCreeps);

    // Loss is tested first: if the last creep and the last castle part go in the same frame, the
    // result is "Castle lost".
    if (!castleStands()) {
        finish(Outcome::Lost, "Castle lost", lostMessage);
        return;
    }
    bool allSpawned = true;
    // Removed waves are skipped and do not hold up the end.
    for (const auto& w : waves)
        if (w && !w->finished()) allSpawned = false;
    if (allSpawned && liveCreeps == 0) finish(Outcome::Held, "Castle held", heldMessage);
}

void DefenceResult::showStatus(int liveCreeps) {
    if (!status) return;
    int wave = 0;  // the last wave that has started spawning
    // The highest started position wins, even with gaps: spawn counts of 4, 0 and 2 give "Wave 3
    // of 3".
    for (size_t i = 0; i < waves.size(); ++i)
        if (waves[i] && waves[i]->spawned() > 0) wave = int(i) + 1;
    std::string line = wave == 0 ? "Get ready" : "Wave " + std::to_string(wave) + " of " + std::to_string(waves.size());
    line += "  ·  " + std::to_string(liveCreeps) + (liveCreeps == 1 ? " creep" : " creeps");
    status->text = line;
}

void DefenceResult::finish(Outcome outcome, const std::string& title, const std::string& message) {
    outcome_ = outcome;
    engine::logInfo(title);
    if (resultTitle) resultTitle->text = title;
    if (resultMessage) resultMessage->text = message;
    if (resultPanel) resultPanel->setActive(true);
}

void DefenceResult::btnRetry() {
    engine::Engine& e = engine::Engine::get();
    e.time().setTimeScale(1.f);
    e.loadScene(e.activeSceneName());
}

void DefenceResult::btnMenu() {
    engine::Engine::get().time().setTimeScale(1.f);
    engine::loadScene("Menu");
}

}  // namespace game
