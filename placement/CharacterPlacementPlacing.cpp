// CharacterPlacement: placing, erasing and rotating units against the coin budget, and the input
// half of the frame tick.

#include "battle/Unit.h"
#include "engine/anim/Animator.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiSystem.h"
#include "meta/SoundManager.h"
#include "placement/CharacterPlacement.h"

namespace game {

namespace {
// Length of the suffix on the names of instantiated units. unitIndex cuts it off, and eraseUnit
// leaves alone anything whose name is no longer than this.
constexpr size_t cloneSuffix = 7;  // "(Clone)"

// Without a main camera the distance is 0, which passes the place range test.
float distanceToMainCamera(const glm::vec3& p) {
    engine::Camera* camera = engine::Camera::main();
    return camera ? glm::distance(camera->transform().position(), p) : 0.f;
}

void colourRenderers(engine::Object& root, const engine::Color& color) {
    for (auto* r : root.getInChildren<engine::MeshRenderer>(true))
        for (auto& m : r->materials) m.color = color;
}
}  // namespace

// Erase mode is settled before the pointer is read, because erasingMode swaps the object held in
// currentDemoCharacter. The rest of the tick then moves, recolours or acts through that object.
void CharacterPlacement::inputTick() {
    if (mobile) return;
    // Placing, erasing and rotating end when the battle starts: units placed now would stay
    // frozen for ever, and erasing would refund live units.
    if (battleBegun_) {
        if (currentDemoCharacter) engine::destroy(*currentDemoCharacter);
        return;
    }
    // While the panel is hidden there is no preview; showHideLeftPanel builds it again when the
    // panel returns.
    if (leftPanelAnimator && leftPanelAnimator->object().activeInHierarchy() && leftPanelAnimator->getBool("hide panel")) {
        if (currentDemoCharacter) engine::destroy(*currentDemoCharacter);
        return;
    }

    // Holding the key erases temporarily: the press switches the mode on and the release switches
    // it off. If the mode is already on through the button, erasingUsingKey stays false and both
    // events are ignored.
    if (engine::Input::getKeyDown("x") && !erasing) {
        erasingUsingKey = !erasingUsingKey;
        erasingMode();
    } else if (engine::Input::getKeyUp("x") && erasingUsingKey) {
        erasingUsingKey = false;
        erasingMode();
    }

    if (!currentDemoCharacter) return;
    const glm::vec3 p = getPosition();
    currentDemoCharacter->transform().setPosition(p);

    if (!erasing) {
        if (engine::Input::getMouseButtonDown(1)) {
            rotation += levelData->rotationStep;
            updateRotation(*currentDemoCharacter);
        }
        // The test on x keeps out the zero vector that getPosition returns for a miss, and limits
        // placing to positive x. The button is polled while held, so dragging lays a row of units,
        // and the range check in canPlace stops them piling up.
        if (p.x > 0.f && engine::Input::getMouseButton(0)) {
            // The flag gives one click sound per press, however many frames the button is held;
            // the release arms it again.
            if (isSoundClick_Unit_Enable) {
                isSoundClick_Unit_Enable = false;
                engine::logInfo("play sound unit");
                if (SoundManager::instance) SoundManager::instance->soundDoubeClick();
            }
            placeUnit(p, false);
        }
        if (engine::Input::getMouseButtonUp(0)) isSoundClick_Unit_Enable = true;

        if (currentDemoCharacter) {
            const Troop& troop = troops[size_t(selected)];
            // Repeats the range, coin, distance and grid tests of canPlace so that the tile's
            // colour foretells the outcome. A new placing rule has to go into both.
            const bool invalid = p.x < 0.f || unitsInRange(p) || troop.troopCosts > coins ||
                                 distanceToMainCamera(p) > float(levelData->placeRange) || !withinGrid(p);
            if (engine::Object* tile = currentDemoCharacter->findChild("Indicator(Clone)"))
                colourRenderers(*tile, invalid ? levelData->invalidPosition : levelData->tileColor);
        }
    } else if (engine::Input::getMouseButton(0) || erasingUsingKey) {
        eraseUnit(p, false, false);
    }

    if (currentDemoCharacter && currentDemoCharacter->activeInHierarchy())
        if (auto* a = currentDemoCharacter->get<engine::Animator>(); a && a->getBool("Start"))
            for (auto* each : currentDemoCharacter->getInChildren<engine::Animator>()) each->setBool("Start", false);
}

// Indexes troops without a check, so the list must not be empty; placeUnit tests that first.
bool CharacterPlacement::canPlace(const glm::vec3& position, bool placingGridCell) {
    if (unitsInRange(position)) return false;
    if (troops[size_t(selected)].troopCosts > coins) return false;
    if (!withinGrid(position)) return false;
    // A click on a grid cell is itself a click on the UI and has no pointer position on the
    // ground, so the two tests below do not apply to it.
    if (placingGridCell) return true;
    if (engine::UiSystem::isPointerOverUi()) return false;
    return distanceToMainCamera(position) <= float(levelData->placeRange);
}

// Every refusal comes before the unit is created, so coins are taken only for a unit that exists.
// The unit stays frozen until startBattle wakes the entries of placedUnits.
void CharacterPlacement::placeUnit(const glm::vec3& position, bool placingGridCell) {
    if (troops.empty() || !canPlace(position, placingGridCell)) return;
    const Troop& troop = troops[size_t(selected)];
    if (!troop.deployableTroops) return;
    engine::Object& unit = engine::instantiate(*troop.deployableTroops, position, glm::quat(1, 0, 0, 0));
    disableUnit(unit);
    updateRotation(unit);
    placedUnits.push_back(engine::Ref<engine::Object>(unit));
    setCoins(coins - troop.troopCosts);
    setGridCellIcon(position, true);
}

// Refunds the full price of the unit found near the position. The flags name the caller: clearing
// is set by clear, erasingGridCell by gridClick, and both skip the pointer test because they do
// not act at the pointer.
void CharacterPlacement::eraseUnit(const glm::vec3& position, bool clearing, bool erasingGridCell) {
    engine::Object* u = unitsInRange(position);
    if (!u || u->name().size() <= cloneSuffix || u->compareTag("Enemy")) return;
    if (!clearing && !erasingGridCell && engine::UiSystem::isPointerOverUi()) return;
    // clear is iterating over placedUnits when it calls this, and removing an entry then would
    // invalidate its loop; it empties the list itself afterwards.
    if (!clearing) std::erase_if(placedUnits, [u](const engine::Ref<engine::Object>& r) { return r.get() == u; });
    engine::destroy(*u);  // removed at the end of the frame; its name is read below
    setCoins(coins + troops[size_t(unitIndex(*u))].troopCosts);
    setGridCellIcon(position, false);
}

// Returns the first unit found in range, not the nearest. The preview is left out because it
// stands at the tested position and would block every placement. The comparison is strict: with a
// checkRange of 1.5, units on neighbouring cells 2 apart do not block each other.
engine::Object* CharacterPlacement::unitsInRange(const glm::vec3& position) {
    for (Unit* unit : engine::Engine::get().findObjectsOfType<Unit>()) {
        engine::Object& o = unit->object();
        if (&o == currentDemoCharacter.get()) continue;
        if (glm::distance(o.transform().position(), position) < levelData->checkRange) return &o;
    }
    return nullptr;
}

// "Archer(Clone)" is looked up as "Archer". The first template with that name wins, so names must
// differ for refunds to be right; an unknown name gives index 0.
int CharacterPlacement::unitIndex(const engine::Object& unit) const {
    const std::string& name = unit.name();
    const std::string troopName = name.size() >= cloneSuffix ? name.substr(0, name.size() - cloneSuffix) : name;
    for (size_t i = 0; i < troops.size(); ++i)
        if (troops[i].deployableTroops && troops[i].deployableTroops->name() == troopName) return int(i);
    return 0;
}

// Only the turn about y is replaced. The preview and new units share the same rotation value, so a
// unit faces the way its preview did.
void CharacterPlacement::updateRotation(engine::Object& unit) {
    const glm::vec3 e = unit.transform().localEulerAngles();
    unit.transform().setLocalEulerAngles({e.x, float(rotation), e.z});
}

// The flag is flipped first because newTile reads it to choose the tile's form. Leaving the mode
// rebuilds the troop preview, entering it puts a bare tile in its place.
void CharacterPlacement::erasingMode() {
    erasing = !erasing;
    if (!erasing) {
        changeDemo();
        if (eraseButton) eraseButton->color = eraseStartColor;
    } else {
        if (currentDemoCharacter) engine::destroy(*currentDemoCharacter);
        currentDemoCharacter = &newTile(levelData->removeColor);
        if (eraseButton) eraseButton->color = levelData->eraseButtonColor;
    }
}

engine::Object& CharacterPlacement::newTile(const engine::Color& color) {
    if (!indicator) {
        engine::logError("CharacterPlacement: no indicator template is set");
        // An empty object with the usual tile name gives callers a valid reference, and inputTick
        // can still find it by that name.
        return engine::Engine::get().createObject("Indicator(Clone)");
    }
    engine::Object& tile = engine::instantiate(*indicator);
    tile.transform().setLocalScale({2.f, 0.1f, 2.f});
    for (auto* r : tile.getInChildren<engine::MeshRenderer>(true))
        for (auto& m : r->materials) {
            m.shader = engine::Shader::find("Unlit/UnlitAlphaWithFade");
            m.color = color;
        }
    // The eraser tile loses its first child, so callers must have set erasing to its new value
    // beforehand.
    if (erasing && tile.childCount() > 0) engine::destroy(tile.child(0));
    return tile;
}

// Each erasure refunds its unit, so the whole price of the army returns to the budget.
void CharacterPlacement::clear() {
    for (const auto& unit : placedUnits)
        if (unit) eraseUnit(unit->transform().position(), true, false);
    placedUnits.clear();
    if (cameraAnimator) cameraAnimator->setTrigger("shake");
}

void CharacterPlacement::Vel_MoreCoin(int _amount) { setCoins(coins + _amount); }

}  // namespace game
