#pragma once
// The sandbox scene's behaviour: the player places both armies freely (single units, a held
// sweep, or a dragged block at the troop's spacing), erases by click or rectangle, clears a
// side, saves and loads named set-ups, then starts the battle, pauses it, changes its speed,
// restarts it from the same set-up, and reads the result with the losses per side and kind.
// Units are the armies' own templates, frozen while placed and woken at the start, exactly as
// in the levels. No coins: the only limit is the count per side.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Behaviour.h"
#include "engine/core/Fields.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "placement/LevelData.h"
#include "placement/UnitFreezer.h"
#include "sandbox/SandboxSetup.h"

namespace game {

/// One troop kind of the sandbox, with its template in each army.
struct SandboxTroop {
    std::string kind;                   ///< "Sword", "Archer", …; names the kind in set-up files
    engine::Ref<engine::Object> blue;   ///< template tagged "Knight"
    engine::Ref<engine::Object> red;    ///< template tagged "Enemy"
    int cost = 0;                       ///< the troop's price in the levels (balance work)

    static void describe(engine::Fields<SandboxTroop>& f);
};

class Sandbox : public engine::Behaviour {
public:
    enum class Tool { Place = 0, Block = 1, Erase = 2 };

    static engine::Ref<Sandbox> instance;
    /// The set-up the next sandbox scene starts with (restart, a loaded file, a headless run).
    static std::optional<SandboxSetup> pendingSetup;
    /// The next sandbox scene starts its battle at once (headless runs).
    static bool startAtOnce;

    /// A battle as it was fought: where it started from and everything that decided its course
    /// (the generator's seed, each frame's time, the speed changes with their frames), so that
    /// "Watch again" plays the very same battle.
    struct Recording {
        SandboxSetup setup;
        uint64_t seed = 1;
        std::vector<float> frameTimes;                ///< [Unit: s] unscaled, from the start frame on
        std::vector<std::pair<size_t, float>> speeds; ///< (frame, time scale) changes
        bool complete = false;                        ///< the battle reached its end
    };
    static std::optional<Recording> recording;
    /// Forgets what the next sandbox scene was to start with (a new run, a test).
    static void resetForNewRun();

    // ---- set by the scene author ----
    std::vector<SandboxTroop>     troops;
    engine::Ref<engine::Object>   indicator;       ///< tile template under the pointer
    engine::Ref<engine::Object>   setupPanel;      ///< shown while placing
    engine::Ref<engine::Object>   battlePanel;     ///< shown during the battle
    engine::Ref<engine::Object>   resultPanel;     ///< shown at the end
    engine::Ref<engine::Object>   watchAgainButton;  ///< on the result panel; shown when there is a recording
    engine::Ref<engine::Text>     replayBanner;    ///< "Watching again" while a recording plays
    engine::Ref<engine::Text>     blueCount, redCount, message, resultText, lossesText, setupNameText;
    engine::Ref<engine::Dropdown> troopChoice, speedSetting, setupChoice;
    engine::Ref<engine::Image>    blueButton, redButton, placeButton, blockButton, eraseButton;
    engine::Color                 selectedColor{0.95f, 0.75f, 0.2f, 1};
    engine::Color                 idleColor{0.25f, 0.3f, 0.4f, 1};
    engine::Color                 blueColor{0.25f, 0.5f, 1.f, 0.6f};
    engine::Color                 redColor{1.f, 0.3f, 0.25f, 0.6f};
    engine::Color                 eraseColor{0.9f, 0.5f, 0.1f, 0.6f};
    float                         placeRange = 400.f;  ///< [Unit: m] farthest point from the camera

    // ---- state ----
    int  side = 0;        ///< 0 blue, 1 red
    int  selected = 0;    ///< index into `troops`
    int  tool = 0;        ///< a Tool
    bool battleStarted = false;
    bool battleEnded = false;
    bool watching = false;  ///< the battle is a recording played again
    std::string setupName = "My battle";

    // ---- engine steps ----
    void onCreate() override;
    void onStart() override;
    void onFrame() override;
    void onDestroy() override;

    // ---- placing (also the interface of tests and headless runs) ----
    /// Places one frozen unit; false when the spot is taken, the side is full, or the kind unknown.
    bool placeUnit(Side s, int troop, glm::vec2 position, float yaw);
    /// Fills the rectangle between two ground points with the troop at its spacing, facing the
    /// other side; returns how many were placed (fewer when the side reaches its cap).
    int placeBlock(Side s, int troop, glm::vec2 cornerA, glm::vec2 cornerB);
    /// Erases the unit nearest `position` within reach; erases every unit in a rectangle.
    bool eraseAt(glm::vec2 position);
    int  eraseBlock(glm::vec2 cornerA, glm::vec2 cornerB);
    size_t count(Side s) const;
    float spacing(int troop) const;       ///< [Unit: m] distance between units of a block
    SandboxSetup currentSetup() const;
    /// Replaces both armies with a set-up; false with a message when a unit names no kind here.
    bool applySetup(const SandboxSetup& setup, std::string& error);
    std::vector<std::string> kinds() const;
    /// Reads a set-up file and applies it; false with a message (also logged) when it cannot.
    bool loadSetupFile(const std::filesystem::path& file, std::string& error);

    // ---- buttons ----
    void chooseBlue();
    void chooseRed();
    void selectTroop(int index);
    void usePlace();
    void useBlock();
    void useErase();
    void clearBlue();
    void clearRed();
    void clearAll();
    void startBattle();
    void pauseBattle();
    void setSpeed();
    void restart();
    void watchAgain();
    void saveSetup();
    void loadSetup();
    void menu();

    /// The battle result line and the losses, as shown at the end.
    std::string resultLine() const;
    std::string lossesReport() const;

    static void describe(engine::Fields<Sandbox>& f);

private:
    void inputTick();
    void beginBattle();
    void changeSpeed(float scale);
    void keepCameraPose();
    void restoreCameraPose();
    void battleTick();
    void endBattle();
    void clearSide(Side s);
    void showCounts();
    void say(const std::string& text);
    void refreshButtons();
    void refreshSetupList();
    engine::Object* unitNear(glm::vec2 position, float reach) const;
    bool groundPoint(glm::vec2& out) const;
    void updatePreview(bool onGround, glm::vec2 point);
    int  kindOf(const engine::Object& unit) const;
    std::vector<engine::Ref<engine::Object>>& army(Side s) { return placed_[size_t(s)]; }

    std::array<std::vector<engine::Ref<engine::Object>>, 2> placed_;
    UnitFreezer freezer_;
    engine::Ref<engine::Object> preview_;
    std::optional<glm::vec2> dragStart_;
    std::optional<glm::vec2> lastPlaced_;
    SandboxSetup startedWith_;
    /// Per side and kind, the units at the start of the battle.
    std::array<std::vector<int>, 2> startCounts_;
    std::array<std::vector<int>, 2> endCounts_;
    float battleStart_ = 0.f;
    bool  paused_ = false;
    size_t battleFrame_ = 0;           ///< frames since the battle began
    std::optional<float> queuedSpeed_; ///< a speed change, taken at the end of this frame
    enum class Launch { None, Fresh, Replay };
    static Launch launch_;             ///< how the next sandbox scene starts its battle
};

}  // namespace game
