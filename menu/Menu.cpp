/*
 * Builds the level selection from the catalogue and switches between the start panel and the other
 * screens. onStart loads the catalogue, then addLevels creates pages of buttons, shows one page
 * and hides the whole selection until openCampaign. Clicking a button starts the level routine,
 * which fades, stores the chosen index and loads the scene. The other screens follow one pattern:
 * the start panel's "enabled" flag is cleared on opening and set again on closing. Page turning
 * relies on `page` being the index of the one active panel.
 */
#include "menu/Menu.h"

#include <charconv>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/prefs/PrefStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Shadow.h"
#include "menu/Settings.h"
#include "meta/SoundManager.h"
#include "placement/LevelData.h"

namespace game {

engine::Ref<Menu> Menu::instance;

void Menu::describe(engine::Fields<Menu>& f) {
    f.field("startPanel", &Menu::startPanel);
    f.field("activeButtonColor", &Menu::activeButtonColor).field("disabledButtonColor", &Menu::disabledButtonColor);
    f.field("levelPanelParent", &Menu::levelPanelParent).field("levelPanel", &Menu::levelPanel);
    f.field("levelButton", &Menu::levelButton).field("title", &Menu::title);
    f.field("maxLevelsPerPage", &Menu::maxLevelsPerPage);
    f.field("leftButton", &Menu::leftButton).field("rightButton", &Menu::rightButton);
    f.field("howToPlay", &Menu::howToPlay).field("credits", &Menu::credits).field("transition", &Menu::transition);
    f.op("changePage", &Menu::changePage).op("openLevel", &Menu::openLevel);
    f.op("options", &Menu::options).op("closeOptions", &Menu::closeOptions);
    f.op("howToPlayOpen", &Menu::howToPlayOpen).op("closeHowToPlay", &Menu::closeHowToPlay);
    f.op("creditsOpen", &Menu::creditsOpen).op("closeCredits", &Menu::closeCredits);
    f.op("openCampaign", &Menu::openCampaign).op("back", &Menu::back).op("quit", &Menu::quit);
}

namespace {
void click() {
    if (SoundManager::instance) SoundManager::instance->soundClick();
}
void setActive(const engine::Ref<engine::Object>& o, bool on) {
    if (o) o->setActive(on);
}
/// The whole string as a decimal int; false for anything else.
bool parseInt(const std::string& s, int& out) {
    // "12" gives 12. "12a" fails because parsing stops before the end, and a number too large for
    // int fails through the error code.
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    return ec == std::errc() && p == end && !s.empty();
}
}  // namespace

void Menu::onCreate() {
    instance = this;
    // The overlay may be switched off in the content, so it is switched on here before any fade is
    // triggered.
    if (transition) transition->object().setActive(true);
}

void Menu::onStart() {
    levelData = LevelData::load();
    addLevels();
}

engine::Object* Menu::levelSelectScreen() const {
    return levelPanelParent ? levelPanelParent->parent() : nullptr;
}

// The caller must have checked levelPanel, which is dereferenced here. Pages start inactive, and
// addLevels then switches on just the one to show.
void Menu::addLevelPanel() {
    engine::Object& p = engine::instantiate(*levelPanel, levelPanelParent.get());
    levelPanels.push_back(&p);
    p.setActive(false);
    currentLevelPanel = &p;
}

void Menu::addLevels() {
    const int L = engine::prefs().getInt("level", 0);
    // A missing catalogue counts as 0 levels, so the loop below never touches the null pointer.
    const int C = levelData ? int(levelData->levels.size()) : 0;
    if (!levelData) engine::logError("the menu found no level catalogue \"Level data\"");
    if (levelPanelParent && levelPanel && levelButton) {
        for (int i = 0; i < C; ++i) {
            const std::string& S = levelData->levels[size_t(i)].scene;
            // A new page starts when the current one is full or the scene changes, so a page never
            // mixes scenes. With an empty panel template, a limit of 2 and scenes A, A, A, B, the
            // pages hold levels 1 and 2, then 3, then 4.
            if (!currentLevelPanel || int(currentLevelPanel->childCount()) >= maxLevelsPerPage || !hasLastScene ||
                S != lastScene)
                addLevelPanel();
            lastScene = S;
            hasLastScene = true;

            engine::Object& button = engine::instantiate(*levelButton, currentLevelPanel.get());
            // The label counts from 1 while the object's name, set below, counts from 0.
            // getSceneName reads the label and the click listener reads the name, so both must
            // keep their form.
            if (auto* label = button.getFirstInChildren<engine::Text>(true)) label->text = std::to_string(i + 1);
            // The first level is always open. Level index 3 needs the stored value "level3" to be
            // 1; the plain "level" key holds the current index instead.
            const bool unlocked = i == 0 || engine::prefs().getInt("level" + std::to_string(i)) == 1;
            auto* shadow = button.get<engine::Shadow>();
            auto* face = button.get<engine::Image>();
            auto* clickable = button.get<engine::Button>();
            if (unlocked) {
                if (shadow) shadow->effectDistance = {3.f, -3.f};
                if (face) face->color = activeButtonColor;
                if (engine::Object* lock = button.findChild("Lock")) lock->setActive(false);
            } else {
                if (shadow) shadow->effectDistance = {1.f, -1.f};
                if (face) face->color = disabledButtonColor;
                if (clickable) clickable->setEnabled(false);
            }
            button.setName(std::to_string(i));
            if (clickable) {
                engine::Ref<engine::Object> self = &button;
                // The index is read from the button's name at the moment of the click, so a later
                // rename would change which level opens.
                clickable->onClick.addListener([this, self] {
                    int index = 0;
                    if (self && parseInt(self->name(), index)) startRoutine(level(index));
                });
            }
            // Exactly one i matches, so one page is shown. With 12 levels, a stored 4 shows the
            // page holding button 5, while 12 or -1 shows the first page.
            if ((i == 0 && (L >= C || L < 0)) || i == L) {  // a damaged negative level shows page 1 too
                currentLevelPanel->setActive(true);
                page = int(levelPanels.size()) - 1;
                if (title) title->text = getSceneName(page);
            }
        }
    }
    if (C == 0 && title) title->text = "No levels";
    if (engine::Object* screen = levelSelectScreen()) screen->setActive(false);
    checkLeftRightButtons();
}

// Works from the label of the page's first button, which stands for the whole page because its
// levels share a scene. A label of "11" gives levels[10]; a missing page, button or readable
// number gives an empty string.
std::string Menu::getSceneName(int pageIndex) const {
    if (pageIndex < 0 || pageIndex >= int(levelPanels.size()) || !levelData) return {};
    const engine::Object* p = levelPanels[size_t(pageIndex)].get();
    if (!p || p->childCount() == 0) return {};
    const auto* label = p->child(0).getFirstInChildren<engine::Text>(true);
    int n = 0;
    if (!label || !parseInt(label->text, n) || n < 1 || n > int(levelData->levels.size())) return {};
    return levelData->levels[size_t(n - 1)].scene;
}

// With 3 pages, page 0 hides the left arrow, page 2 hides the right one and page 1 shows both.
void Menu::checkLeftRightButtons() {
    const bool any = !levelPanels.empty();  // without pages there is nothing to turn to
    setActive(leftButton, any && page != 0);
    setActive(rightButton, any && page != int(levelPanels.size()) - 1);
}

void Menu::changePage(int direction) {
    const int next = page + direction;
    if (next < 0 || next >= int(levelPanels.size())) return;  // the arrow that would leave is hidden
    // The old page is switched off before `page` moves on, while the index still refers to it.
    setActive(levelPanels[size_t(page)], false);
    page = next;
    setActive(levelPanels[size_t(page)], true);
    if (engine::Object* screen = levelSelectScreen())
        if (auto* a = screen->get<engine::Animator>()) a->setTrigger("effect");
    checkLeftRightButtons();
    if (title) title->text = getSceneName(page);
}

void Menu::openLevel(int index) { startRoutine(level(index)); }

engine::Routine Menu::level(int index) {
    if (transition) transition->setTrigger("fade");
    co_await engine::wait(0.5f);
    // openLevel accepts any number, so the range is checked before the index is stored or used.
    if (!levelData || index < 0 || index >= int(levelData->levels.size())) {
        engine::logError("the menu has no level " + std::to_string(index));
        co_return;
    }
    // Stored before loading, so that LevelLauncher::playCurrentLevel picks this same level
    // afterwards.
    engine::prefs().setInt("level", index);
    engine::loadScene(levelData->levels[size_t(index)].scene);
}

void Menu::setStartScreen(bool shown) {
    if (startPanel) startPanel->setBool("enabled", shown);
}

void Menu::options() {
    click();
    setStartScreen(false);
    startRoutine(openOptions());
}

engine::Routine Menu::openOptions() {
    click();
    co_await engine::wait(0.7f);
    // Settings is looked up on the menu's own object; without one, nothing opens after the wait.
    if (auto* s = object().get<Settings>()) s->openSettingsMenu();
}

// Only the start panel is brought back here, whereas closeHowToPlay and closeCredits also switch
// off their own object.
void Menu::closeOptions() {
    click();
    setStartScreen(true);
}

void Menu::howToPlayOpen() {
    click();
    setStartScreen(false);
    startRoutine(openHowToPlay());
}

engine::Routine Menu::openHowToPlay() {
    click();
    co_await engine::wait(0.7f);
    setActive(howToPlay, true);
}

void Menu::closeHowToPlay() {
    click();
    setStartScreen(true);
    setActive(howToPlay, false);
}

void Menu::creditsOpen() {
    click();
    setStartScreen(false);
    startRoutine(openCredits());
}

engine::Routine Menu::openCredits() {
    click();
    co_await engine::wait(0.7f);
    setActive(credits, true);
}

void Menu::closeCredits() {
    click();
    setStartScreen(true);
    setActive(credits, false);
}

void Menu::openCampaign() {
    click();
    setStartScreen(false);
    // Shown at once, unlike the options, how-to-play and credits screens, which wait 0.7 s. The
    // page chosen earlier is still the active one.
    if (engine::Object* screen = levelSelectScreen()) screen->setActive(true);
}

void Menu::back() {
    click();
    if (engine::Object* screen = levelSelectScreen()) screen->setActive(false);
    setStartScreen(true);
}

void Menu::quit() {
    click();
    engine::Engine::get().quit();
}

}  // namespace game
