// Level set-up and the placement grid.

#include "LevelFixture.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/Text.h"

using game::CharacterPlacement;

struct Grid : LevelFixture {};

// The in-memory store begins empty, which gives level 0. The grid's centre is the army's position
// with x negated: (-10, 3, 0) becomes (10, 3, 0).
TEST_F(Grid, AFreshStoreSetsUpLevelZeroMirroredFromTheEnemyArmy) {
    load();
    CharacterPlacement& p = placement();
    EXPECT_EQ(p.levelInfo->text, "Level 1 - Field");
    EXPECT_EQ(p.coinsText->text, "100");
    EXPECT_EQ(p.coins, 100);
    EXPECT_EQ(p.gridSize, 10) << "twice the catalogue's gridSize";
    EXPECT_EQ(p.gridCenter, glm::vec3(10, 3, 0)) << "the army stands at (-10, 3, 0)";
    EXPECT_FALSE(p.mobile);
    EXPECT_FALSE(engine::Physics::layersCollide(9, 10)) << "placed and enemy units pass through each other";
    EXPECT_FALSE(engine::Physics::layersCollide(10, 10));
    EXPECT_TRUE(engine::Physics::layersCollide(9, 9));
    EXPECT_EQ(engine::Log::errorCount(), 0) << lastLog();
}

// With G = 10 the grid reaches 10 m from its centre on each side. The ring is 80 m round, so its
// 40 points stand 2 m apart, one cell's width.
TEST_F(Grid, TheBorderFollowsTheRingAndTheGridViewHoldsOneCellPerPlace) {
    load();
    CharacterPlacement& p = placement();
    engine::Object* border = eng->find("3D grid Border");
    ASSERT_NE(border, nullptr);
    EXPECT_EQ(border->childCount(), 40u) << "4 × G ring points, all over ground";
    for (const auto& cube : border->children()) {
        EXPECT_EQ(cube->getAll<engine::Collider>().size(), 0u);
        // Corners are small cubes; the posts along an edge are long in the edge's direction.
        const glm::vec3 at = cube->transform().position() - p.gridCenter;
        // A point on an x edge has |x| = 10 and belongs to a line running along z, so its post is
        // long in z. A corner lies on both kinds of edge and must be matched first.
        const bool onXEdge = std::abs(std::abs(at.x) - 10.f) < 1e-3f, onZEdge = std::abs(std::abs(at.z) - 10.f) < 1e-3f;
        ASSERT_TRUE(onXEdge || onZEdge) << "on the ring";
        const glm::vec3 expected = onXEdge && onZEdge ? glm::vec3(0.4f) : onZEdge ? glm::vec3(0.7f, 0.2f, 0.1f) : glm::vec3(0.1f, 0.2f, 0.7f);
        EXPECT_EQ(cube->transform().localScale(), expected);
    }
    // The 100 cells come first and the arrow last, so a cell's index is also its child index;
    // clicks by index in the other tests depend on this.
    ASSERT_EQ(p.gridPanel->childCount(), 101u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(p.gridPanel->child(size_t(i)).name(), std::to_string(i));
        EXPECT_FALSE(p.gridPanel->child(size_t(i)).child(0).activeSelf()) << "icons start hidden";
    }
    EXPECT_EQ(p.gridPanel->child(100).name(), "Arrow");
    auto* layout = p.gridPanel->get<engine::GridLayoutGroup>();
    EXPECT_FLOAT_EQ(layout->cellSize.x, 40.f);
    EXPECT_NEAR(layout->spacing.x, 4.952f, 1e-3f);
    EXPECT_NEAR(layout->spacing.y, 4.727f, 1e-3f);
}

// Even numbers lie halfway between two odd ones, and they don't all go the same way: 2 goes down
// to 1, but 4 goes up to 5. The table fits 2 × round((v - 1) / 2) + 1 with halves rounded to the
// even number: 4 gives 1.5, then 2, then 5.
TEST_F(Grid, SnappingToOddWholeNumbers) {
    struct Case { float in, out; };
    const Case cases[] = {{2, 1}, {2.1f, 3}, {4, 5}, {6, 5}, {-2, -3}, {-4, -3}, {0, 1}, {1, 1}};
    for (const auto& c : cases) {
        const glm::vec3 s = CharacterPlacement::snapToCell({c.in, 0.25f, c.in});
        EXPECT_FLOAT_EQ(s.x, c.out) << c.in;
        EXPECT_FLOAT_EQ(s.z, c.out) << c.in;
        EXPECT_NEAR(s.y, 0.25f, 1e-6f) << "height kept";
    }
}

TEST_F(Grid, CellsAndIndicesAreInverse) {
    load();
    CharacterPlacement& p = placement();
    // An off-centre grid with different x and z shows up swapped axes. The first cell is at (20 -
    // 10 + 1, 6 - 10 + 1) = (11, -3). The tens of the index step x by 2 and the units step z by 2,
    // so 99 is at (11 + 18, -3 + 18) = (29, 15).
    p.gridCenter = {20, 0, 6};
    struct Case { int index; float x, z; };
    const Case cases[] = {{0, 11, -3}, {1, 11, -1}, {10, 13, -3}, {99, 29, 15}};
    for (const auto& c : cases) {
        const glm::vec3 at = p.gridIndexToPosition(c.index);
        EXPECT_NEAR(at.x, c.x, 1e-4f) << c.index;
        EXPECT_NEAR(at.z, c.z, 1e-4f) << c.index;
        EXPECT_NEAR(at.y, 0.f, 1e-3f) << "on the ground";
        EXPECT_EQ(p.positionToGridIndex(at), c.index);
    }
    // The edge itself belongs to the grid: 20 + 10 = 30 is inside and a millimetre more is not.
    // The third position is the opposite corner, (10, -4).
    EXPECT_TRUE(p.withinGrid({30, 0, 6}));
    EXPECT_FALSE(p.withinGrid({30.001f, 0, 6}));
    EXPECT_TRUE(p.withinGrid({10, 50, -4})) << "height ignored";
    p.levelData->grid = false;
    EXPECT_TRUE(p.withinGrid({500, 0, 500})) << "without grid mode every position is on the grid";
    p.levelData->grid = true;
}

TEST_F(Grid, AStoredLevelPastTheCatalogueLeavesForTheEndScreen) {
    engine::prefs().setInt("level", 2);
    // The scene is loaded directly because load() also runs a frame, and that frame would already
    // carry out the change to the end screen.
    ASSERT_TRUE(eng->loadSceneNow("Field"));
    EXPECT_EQ(placement().levelInfo->text, "") << "no title is set";
    EXPECT_EQ(eng->activeSceneName(), "Field") << "the load waits for the next frame";
    frames(1);
    EXPECT_EQ(eng->activeSceneName(), "End screen");
}

TEST_F(Grid, TheGridButtonTogglesItsLabelAndTheView) {
    load();
    CharacterPlacement& p = placement();
    // The starting state is read rather than assumed, so the test holds whichever view the content
    // opens with.
    const bool shown = p.grid->getBool("show");
    // An arbitrary label shows that the first press doesn't need to find one of the two known
    // texts.
    p.gridButtonText->text = "Anything";
    p.showGrid();
    EXPECT_EQ(p.gridButtonText->text, "Grid Layout");
    EXPECT_EQ(p.grid->getBool("show"), !shown);
    p.showGrid();
    EXPECT_EQ(p.gridButtonText->text, "Default 3D Layout");
    EXPECT_EQ(p.grid->getBool("show"), shown);
}
