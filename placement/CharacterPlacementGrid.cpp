// CharacterPlacement: the placement grid. Cells have a pitch of 2; cell (a, b) of G × G is
// centred at (C.x + 2a − G + 1, C.z + 2b − G + 1) and has the index a × G + b.

#include <cmath>
#include <limits>

#include "engine/anim/Animator.h"
#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "placement/CharacterPlacement.h"
#include "placement/Primitives.h"

namespace game {

namespace {
constexpr float unlimited = std::numeric_limits<float>::infinity();
}

float nearestEven(float v) {
    // std::nearbyint rounds halves to even under the default rounding mode.
    return std::nearbyint(v);
}

// Returns the zero vector for "no position" and hides the preview as a side effect, whether the
// pointer is over the UI, hits nothing or hits something not tagged as battle ground. Callers have
// to treat zero as a miss, as inputTick does with its test on x.
glm::vec3 CharacterPlacement::getPosition() {
    engine::Camera* camera = engine::Camera::main();
    engine::RaycastHit hit;
    const bool found = camera && !engine::UiSystem::isPointerOverUi() &&
                       engine::Physics::raycast(camera->screenPointToRay(engine::Input::mousePosition()), hit, unlimited) &&
                       hit.collider->object().compareTag("Battle ground");
    if (!found) {
        if (currentDemoCharacter && currentDemoCharacter->activeSelf()) currentDemoCharacter->setActive(false);
        return glm::vec3(0.f);
    }
    if (currentDemoCharacter && !currentDemoCharacter->activeSelf()) currentDemoCharacter->setActive(true);
    if (engine::Input::getKey(levelData->snappingKey) || levelData->grid) return snapToCell(hit.point);
    return hit.point;
}

// Snaps x and z to odd world coordinates: 4.3 becomes 1.65, rounds to 2 and comes back as 5. The
// height goes through the same arithmetic unrounded and so keeps its value.
glm::vec3 CharacterPlacement::snapToCell(const glm::vec3& h) {
    glm::vec3 v = (h - glm::vec3(1.f)) / 2.f;
    v.x = nearestEven(v.x);
    v.z = nearestEven(v.z);
    return v * 2.f + glm::vec3(1.f);
}

// Splits the index into a along x and b along z: with G = 10, index 23 gives a = 2, b = 3 and the
// offset (-5, -3) from the centre. The ray starts 100 above so that the result has the ground's
// height; a miss returns the zero vector.
glm::vec3 CharacterPlacement::gridIndexToPosition(int index) {
    const int a = index / gridSize;
    const int b = index - a * gridSize;
    const glm::vec3 origin = gridCenter + glm::vec3(float((1 - gridSize) + 2 * a), 100.f, float((1 - gridSize) + 2 * b));
    engine::RaycastHit hit;
    if (engine::Physics::raycast({origin, {0, -1, 0}}, hit, unlimited)) return hit.point;
    return glm::vec3(0.f);
}

// Inverse of gridIndexToPosition: for G = 10 and the offset (-5, -3), z gives |-9 + 3| / 2 = 3 and
// x gives |-9 + 5| × 10 / 2 = 20, together 23. The absolute values fold points beyond the low edge
// back to non-negative indices, so the position must already lie within the grid.
int CharacterPlacement::positionToGridIndex(const glm::vec3& position) const {
    const float rx = nearestEven(position.x);
    const float rz = nearestEven(position.z);
    const float dx = rx - gridCenter.x;
    const float dz = rz - gridCenter.z;
    const float k = float(1 - gridSize);
    return int(std::abs(k - dz) * 0.5f) + int((std::abs(k - dx) * float(gridSize)) * 0.5f);
}

// With a pitch of 2, half the side of G cells measures G, so G = 10 around 0 accepts -10 to 10,
// edges included.
bool CharacterPlacement::withinGrid(const glm::vec3& p) const {
    if (!levelData->grid) return true;
    const float g = float(gridSize);
    return gridCenter.x - g <= p.x && p.x <= gridCenter.x + g && gridCenter.z - g <= p.z && p.z <= gridCenter.z + g;
}

void CharacterPlacement::createBorder() {
    const float g = float(gridSize);
    const glm::vec3 s = gridCenter + glm::vec3(-g, 100.f, -g);
    engine::Object& b = engine::Engine::get().createObject("3D grid Border");
    b.transform().setPosition(gridCenter);
    border = &b;
    for (int j = 0; j <= gridSize; ++j) {
        for (int i = 0; i <= gridSize; ++i) {
            const bool edgeI = i == 0 || i == gridSize;
            const bool edgeJ = j == 0 || j == gridSize;
            // Only points on the outline get a cube: 40 of the 121 corner points when G = 10.
            if (!edgeI && !edgeJ) continue;
            engine::RaycastHit hit;
            if (!engine::Physics::raycast({{s.x + 2.f * float(i), s.y, s.z + 2.f * float(j)}, {0, -1, 0}}, hit, unlimited))
                continue;
            engine::Object& cube = createCube("Cube");
            cube.setParent(&b, true);
            cube.transform().setPosition(hit.point);
            // Without a collider the cube cannot stop the downward rays or the pointer ray that
            // look for the ground.
            removeCollider(cube);
            if (auto* r = cube.get<engine::MeshRenderer>()) {
                r->material().shader = engine::Shader::find("Unlit/UnlitAlphaWithFade");
                r->material().color = levelData->borderColor;
            }
            // Corners are small cubes; the others are stretched along the edge they lie on, x for
            // the two j edges and z for the two i edges.
            if (edgeI && edgeJ) cube.transform().setLocalScale({0.4f, 0.4f, 0.4f});
            else if (edgeJ) cube.transform().setLocalScale({0.7f, 0.2f, 0.1f});
            else cube.transform().setLocalScale({0.1f, 0.2f, 0.7f});
        }
    }
}

void CharacterPlacement::initializeGrid() {
    if (!gridPanel || !gridCell) {
        engine::logError("CharacterPlacement: grid mode needs gridPanel and gridCell");
        return;
    }
    const float g = float(gridSize);
    if (auto* layout = gridPanel->get<engine::GridLayoutGroup>()) {
        // Size and gaps shrink as the grid grows: G = 10 gives cells of 40 and gaps of about 4.95
        // by 4.73.
        layout->cellSize = {400.f / g, 400.f / g};
        layout->spacing = {2.6f / (g * 1.05f) * 20.f, 2.6f / (g * 1.1f) * 20.f};
    }
    for (int i = 0; i < gridSize * gridSize; ++i) {
        engine::Object& cell = engine::instantiate(*gridCell, gridPanel.get());
        // The first child is the unit icon. Its active state doubles as the "occupied" flag that
        // gridClick reads.
        if (cell.childCount() > 0) cell.child(0).setActive(false);
        cell.setName(std::to_string(i));
        if (auto* b = cell.get<engine::Button>()) {
            // The listener holds a Ref, so a click arriving after the cell is gone is ignored. The
            // index is parsed from the name on each click, so cell names must stay plain numbers.
            engine::Ref<engine::Object> cellRef(cell);
            b->onClick.addListener([this, cellRef] {
                if (!cellRef) return;
                gridClick(std::stoi(cellRef->name()), *cellRef);
            });
        }
    }
    // setGridCellIcon looks cells up by child position, so nothing may sit in front of them in the
    // panel.
    if (gridArrow) gridArrow->setSiblingIndex(gridSize * gridSize);
}

void CharacterPlacement::gridClick(int clickedIndex, engine::Object& cell) {
    const glm::vec3 p = gridIndexToPosition(clickedIndex);
    if (cell.childCount() > 0 && cell.child(0).activeSelf()) eraseUnit(p, false, true);
    else placeUnit(p, true);
}

void CharacterPlacement::showGrid() {
    if (mobile) {
        showHideLeftPanel();
        return;
    }
    if (gridButtonText) gridButtonText->text = gridButtonText->text == "Grid Layout" ? "Default 3D Layout" : "Grid Layout";
    if (grid) grid->setBool("show", !grid->getBool("show"));
}

// Does nothing outside grid mode or for an index without a cell. The icon comes from the selected
// troop, so a unit's icon must be set before the selection changes.
void CharacterPlacement::setGridCellIcon(const glm::vec3& position, bool shown) {
    if (!levelData->grid || !gridPanel) return;
    const int index = positionToGridIndex(position);
    if (index < 0 || size_t(index) >= gridPanel->childCount()) return;
    engine::Object& cell = gridPanel->child(size_t(index));
    if (cell.childCount() == 0) return;
    cell.child(0).setActive(shown);
    if (shown)
        if (auto* icon = cell.child(0).get<engine::Image>()) icon->sprite = troops[size_t(selected)].buttonImage;
}

}  // namespace game
