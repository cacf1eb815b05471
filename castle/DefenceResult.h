#pragma once
// The end of a castle defence scene (the scene's own rule; the towers, creeps and waves have
// none): "Castle held" once every wave has spawned all its creeps and every creep is dead,
// "Castle lost" once no part of the castle tagged "Castle" stands. The result panel then shows
// with Retry and Menu buttons. A status line counts the waves and the creeps still fighting.

#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Fields.h"
#include "engine/ui/Text.h"

namespace game {

class WaveSpawn;

class DefenceResult : public engine::Behaviour {
public:
    engine::Ref<engine::Object> castle;          ///< the castle; its parts tagged "Castle" are watched
    std::vector<engine::Ref<WaveSpawn>> waves;   ///< empty: every WaveSpawn of the scene
    engine::Ref<engine::Object> resultPanel;     ///< shown with the result
    engine::Ref<engine::Text> resultTitle;       ///< gets "Castle held" or "Castle lost"
    engine::Ref<engine::Text> resultMessage;     ///< optional: a line saying how it ended
    std::string heldMessage;                     ///< shown in resultMessage when the castle holds
    std::string lostMessage;                     ///< shown in resultMessage when it falls
    engine::Ref<engine::Text> status;            ///< optional: "Wave 2 of 3 · 4 creeps"

    enum class Outcome { Playing, Held, Lost };
    Outcome outcome() const { return outcome_; }

    void onStart() override;
    void onFrame() override;
    /// Plays the scene again from its start.
    void btnRetry();
    /// Goes back to the menu scene.
    void btnMenu();

    static void describe(engine::Fields<DefenceResult>& f);

private:
    bool castleStands() const;
    void finish(Outcome outcome, const std::string& title, const std::string& message);
    void showStatus(int liveCreeps);

    Outcome outcome_ = Outcome::Playing;
};

}  // namespace game
