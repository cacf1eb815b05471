#pragma once
// The menu scene's main behaviour: the start screen's buttons, and the level-select screen
// built from the level catalogue. A page holds one run of consecutive levels of one scene, at
// most `maxLevelsPerPage` of them; locked levels show greyed with a lock mark and ignore
// clicks. Choosing a level fades out, stores its index under "level" and loads its scene.
// The Settings behaviour on the same object is the options panel.

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Fields.h"
#include "engine/core/Ref.h"
#include "engine/ui/Text.h"

namespace game {

struct LevelData;

class Menu : public engine::Behaviour {
public:
    static engine::Ref<Menu> instance;  ///< the running menu scene's, set in the creation step

    engine::Ref<engine::Animator> startPanel;       ///< the start screen; bool "enabled" while shown
    engine::Color activeButtonColor{1, 1, 1, 1};    ///< face of an unlocked level button
    engine::Color disabledButtonColor{0.5f, 0.5f, 0.5f, 1};  ///< face of a locked one
    /// Receives the pages; its parent is the level-select screen (trigger "effect" on a page turn).
    engine::Ref<engine::Object> levelPanelParent;
    engine::Ref<engine::Object> levelPanel;   ///< page template: an empty container with a layout
    /// Button template: Image face, Shadow, Button, a Text somewhere inside, a child "Lock".
    engine::Ref<engine::Object> levelButton;
    engine::Ref<engine::Text>   title;        ///< the page's title (its levels' scene name)
    int maxLevelsPerPage = 8;                 ///< [Limit: >= 1] buttons at which a page is full
    engine::Ref<engine::Object> leftButton, rightButton;
    engine::Ref<engine::Object> howToPlay, credits;
    engine::Ref<engine::Animator> transition;  ///< full-screen fade overlay; trigger "fade"

    void onCreate() override;
    void onStart() override;

    void changePage(int direction);  ///< +1 next page, -1 previous
    void openLevel(int index);       ///< opens the level with that 0-based index
    void options();
    void closeOptions();
    void howToPlayOpen();
    void closeHowToPlay();
    void creditsOpen();
    void closeCredits();
    void openCampaign();             ///< shows the level-select screen
    void back();                     ///< from the level-select screen to the start screen
    void quit();

    // Read by tests and tools.
    const std::vector<engine::Ref<engine::Object>>& pages() const { return levelPanels; }
    int currentPage() const { return page; }

    static void describe(engine::Fields<Menu>& f);

private:
    void addLevels();
    void addLevelPanel();
    void checkLeftRightButtons();
    std::string getSceneName(int pageIndex) const;
    engine::Object* levelSelectScreen() const;
    void setStartScreen(bool shown);
    engine::Routine level(int index);
    engine::Routine openOptions();
    engine::Routine openHowToPlay();
    engine::Routine openCredits();

    std::shared_ptr<LevelData> levelData;
    engine::Ref<engine::Object> currentLevelPanel;
    std::string lastScene;
    bool hasLastScene = false;
    std::vector<engine::Ref<engine::Object>> levelPanels;
    int page = 0;
};

}  // namespace game
