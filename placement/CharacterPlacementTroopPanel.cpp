// CharacterPlacement: the troop panel (buttons, stats and map tabs, show and hide) and the
// translucent preview character that follows the pointer.

#include <cstdio>

#include "battle/Unit.h"
#include "engine/anim/Animator.h"
#include "engine/core/Engine.h"
#include "engine/nav/NavAgent.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Image.h"
#include "engine/ui/Outline.h"
#include "engine/ui/Text.h"
#include "placement/CharacterPlacement.h"

namespace game {

namespace {
// A 32-bit float in the general form: at most 7 significant digits, no trailing zeros.
std::string general(float v) {
    // The longest results, such as "-1.234567e-38", need 14 bytes with the terminator. Seven
    // digits also hide the rounding of float: 0.1f prints as "0.1".
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.7g", double(v));
    return buffer;
}

// A null button is normal here: addCharacterButtons creates them one after another, and a troop
// can be selected before the last exists.
void setOutline(engine::Object* button, bool on) {
    if (!button) return;
    if (auto* outline = button->get<engine::Outline>()) outline->setEnabled(on);
}
}  // namespace

// Goes from back to front so that an erasure does not shift entries still to be tested. Indices
// change, so this has to run before addCharacterButtons names buttons after them.
void CharacterPlacement::Vel_Remove_Disable_Troop() {
    for (size_t i = troops.size(); i-- > 0;)
        if (!troops[i].isEnable) troops.erase(troops.begin() + long(i));
}

// Adds one button per step and waits in between. Past the last troop it creates the preview,
// except on mobile, and ends; an empty list gets there at once.
engine::Routine CharacterPlacement::addCharacterButtons() {
    for (size_t i = 0;; ++i) {
        if (i >= troops.size()) {
            if (!mobile) changeDemo();
            co_return;
        }
        if (button && characterPanel) {
            engine::Object& b = engine::instantiate(*button, characterPanel.get());
            if (auto* outline = b.get<engine::Outline>()) {
                outline->effectColor = levelData->buttonHighlight;
                outline->setEnabled(i == 0);
            }
            if (auto* image = b.get<engine::Image>()) image->sprite = troops[i].buttonImage;
            // CharacterSelector::Select parses this name back into the troop index.
            b.setName(std::to_string(i));
            if (auto* label = b.getFirstInChildren<engine::Text>()) label->text = std::to_string(troops[i].troopCosts);
            troops[i].button = &b;
        }
        // Spreads the whole effect over the list: 1 s and 5 troops give 0.2 s each. The size
        // cannot be zero here, since i is below it.
        const float interval = levelData->buttonEffectTime / float(troops.size());
        co_await engine::wait(interval);
    }
}

// Picking a troop also leaves erase mode. The flags are cleared before changeDemo, because newTile
// would otherwise strip the preview's tile.
void CharacterPlacement::selectTroop(int index) {
    if (index < 0 || size_t(index) >= troops.size()) return;
    for (auto& t : troops) setOutline(t.button.get(), false);
    setOutline(troops[size_t(index)].button.get(), true);
    selected = index;
    erasing = false;
    erasingUsingKey = false;  // releasing a held "x" afterwards must not switch erase mode back on
    if (!mobile) changeDemo();
    if (eraseButton) eraseButton->color = engine::Color(1, 1, 1, 1);
    setStats(index);
}

void CharacterPlacement::changeDemo() {
    if (currentDemoCharacter) engine::destroy(*currentDemoCharacter);
    // Reset before the early return, so that no reference to the destroyed preview remains when
    // there is nothing to show.
    currentDemoCharacter = nullptr;
    if (troops.empty() || !troops[size_t(selected)].deployableTroops) return;
    engine::Object& demo = engine::instantiate(*troops[size_t(selected)].deployableTroops);
    currentDemoCharacter = &demo;
    demo.setName("demo");
    // Without the template's tag the preview is not counted as a Knight, which would otherwise let
    // a battle start with no unit placed.
    demo.setTag("Untagged");
    disableUnit(demo);
    for (auto* r : demo.getInChildren<engine::MeshRenderer>(true))
        for (auto& m : r->materials) {
            m.shader = engine::Shader::find("Unlit/UnlitAlphaWithFade");
            const engine::Color c = m.color;
            // Darker materials become fainter: (0.9, 0.6, 0.3) averages 0.6, and with
            // demoCharacterAlpha 0.5 the alpha is 0.3.
            m.color = engine::Color(c.r, c.g, c.b, (c.r + c.g + c.b) / 3.f * levelData->demoCharacterAlpha);
        }
    // Attached after the recolouring above, so the tile keeps its own colour and alpha.
    engine::Object& tile = newTile(levelData->tileColor);
    tile.setParent(&demo, false);
    updateRotation(demo);
}

// Values are read from the template, not from a placed unit. If it lacks a Unit or NavAgent, the
// texts belonging to that component keep their earlier content.
void CharacterPlacement::setStats(int index) {
    if (index < 0 || size_t(index) >= troops.size() || !troops[size_t(index)].deployableTroops) return;
    const engine::Object& t = *troops[size_t(index)].deployableTroops;
    if (statsName) statsName->text = t.name();
    if (const Unit* unit = t.get<Unit>()) {
        if (statsDamage) statsDamage->text = general(unit->damage);
        if (statsHealth) statsHealth->text = general(unit->lives);
    }
    if (const auto* agent = t.get<engine::NavAgent>()) {
        if (statsRange) statsRange->text = general(agent->stoppingDistance);
        if (statsSpeed) statsSpeed->text = general(agent->speed);
    }
}

void CharacterPlacement::switchPanelContent(bool statsButtonActive) {
    if (statsButtonActive == characterStats) return;  // the chosen tab is already selected
    const engine::Color white(1, 1, 1, 1);
    const engine::Color accent = levelData->selectedPanelColor;
    auto paint = [&](engine::Image* tab, bool chosen) {
        if (!tab) return;
        tab->color = chosen ? white : accent;
        if (auto* label = tab->object().getFirstInChildren<engine::Text>(true)) label->color = chosen ? accent : white;
    };
    paint(statsButton.get(), statsButtonActive);
    paint(topDownButton.get(), !statsButtonActive);
    // The early return guarantees a real change, so flipping is enough. Both panels are flipped
    // from their current state too, so they must start out opposite to each other and in step with
    // characterStats.
    characterStats = !characterStats;
    if (characterStatsPanel) characterStatsPanel->setActive(!characterStatsPanel->activeSelf());
    if (topDownMapPanel) topDownMapPanel->setActive(!topDownMapPanel->activeSelf());
}

// On mobile the grid is shown exactly when the panel is hidden away or not, always as its
// opposite. Elsewhere, hiding leaves the preview for inputTick to destroy.
void CharacterPlacement::showHideLeftPanel() {
    if (!leftPanelAnimator) return;
    const bool hide = !leftPanelAnimator->getBool("hide panel");
    leftPanelAnimator->setBool("hide panel", hide);
    if (mobile) {
        if (grid) grid->setBool("show", !hide);
        return;
    }
    if (hide) return;
    // Shown again: erase mode, still on, gets its eraser tile back rather than a preview.
    if (erasing) {
        if (currentDemoCharacter) engine::destroy(*currentDemoCharacter);
        currentDemoCharacter = &newTile(levelData->removeColor);
    } else {
        changeDemo();
    }
}

}  // namespace game
