// The grid layout group: cell positions for the corner, axis, constraint and alignment settings.

#include <vector>

#include "UiFixture.h"
#include "engine/ui/GridLayoutGroup.h"

using namespace engine;

TEST_F(UiFixture, GridOfTenByTenPlacesCellIWhereTheSettingsSay) {
    Object& canvas = screenCanvas();
    Object& panel = box(canvas, "gridPanel", {100, 50}, {500, 500}, false);
    auto& grid = panel.add<GridLayoutGroup>();
    grid.cellSize = {40, 40};
    // The two spacings differ, about 4.95 across and 4.73 down, so mixing up the axes would show
    // in the positions.
    grid.spacing = {2.6f / (10 * 1.05f) * 20, 2.6f / (10 * 1.1f) * 20};
    // The first entry is the left padding and the third the top, as the expected positions below
    // use them.
    grid.padding = {5, 0, 7, 0};
    grid.constraint = GridConstraint::FixedColumnCount;
    grid.constraintCount = 10;
    for (int i = 0; i < 100; ++i) {
        Object& cell = box(panel, std::to_string(i), {0, 0}, {10, 10});
        rect(cell).pivot = {0.5f, 0.5f};  // pivots are kept; the cell still fills its slot
    }
    Object& hidden = box(panel, "hidden", {0, 0}, {10, 10});
    hidden.setActive(false);  // inactive children take no cell

    // `column` and `row` count from the upper left whichever corner filling starts at. From
    // LowerRight, cell 12 is 2 columns and 1 row away from the corner, so it lands at column 9 - 2
    // = 7 and row 9 - 1 = 8.
    struct Expect { GridCorner corner; GridAxis axis; int index; int column, row; };
    const std::vector<Expect> cases = {
        {GridCorner::UpperLeft, GridAxis::Horizontal, 0, 0, 0},
        {GridCorner::UpperLeft, GridAxis::Horizontal, 1, 1, 0},
        {GridCorner::UpperLeft, GridAxis::Horizontal, 10, 0, 1},
        {GridCorner::UpperLeft, GridAxis::Horizontal, 99, 9, 9},
        {GridCorner::UpperLeft, GridAxis::Vertical, 1, 0, 1},
        {GridCorner::UpperLeft, GridAxis::Vertical, 10, 1, 0},
        {GridCorner::LowerRight, GridAxis::Horizontal, 0, 9, 9},
        {GridCorner::LowerRight, GridAxis::Horizontal, 12, 7, 8},
        {GridCorner::UpperRight, GridAxis::Vertical, 3, 9, 3},
        {GridCorner::LowerLeft, GridAxis::Horizontal, 23, 3, 7},
    };
    for (const Expect& c : cases) {
        grid.startCorner = c.corner;
        grid.startAxis = c.axis;
        // The same grid is reused with new settings, so each case needs a fresh layout pass before
        // its rectangle is read.
        ui().layoutNow();
        const UiRect r = rect(panel.child(size_t(c.index))).canvasRect();
        // Column from the left, row from the top, inside the padding of the panel (top at 550).
        const float left = 100 + 5 + float(c.column) * (40 + grid.spacing.x);
        // Canvas y grows upwards, so rows are subtracted from the top. The start corner changes
        // only the order of filling; the block itself stays at the upper left, inside the padding.
        const float top = 550 - 7 - float(c.row) * (40 + grid.spacing.y);
        EXPECT_NEAR(r.min.x, left, 1e-3f) << "cell " << c.index;
        EXPECT_NEAR(r.max.y, top, 1e-3f) << "cell " << c.index;
        EXPECT_NEAR(r.width(), 40.f, 1e-4f);
        EXPECT_NEAR(r.height(), 40.f, 1e-4f);
    }
}

TEST_F(UiFixture, FlexibleGridFitsWhatTheWidthHoldsAndAlignsTheBlock) {
    Object& canvas = screenCanvas();
    Object& panel = box(canvas, "Page", {0, 0}, {220, 200}, false);
    auto& grid = panel.add<GridLayoutGroup>();
    // No constraint is set, so the width decides the columns: three take 3 * 50 + 2 * 10 = 170,
    // and a fourth would need 230 of the 220.
    grid.cellSize = {50, 50};
    grid.spacing = {10, 10};
    grid.childAlignment = TextAnchor::UpperCenter;
    for (int i = 0; i < 5; ++i) box(panel, std::to_string(i), {0, 0}, {1, 1});
    ui().layoutNow();
    // 220 wide holds 3 columns of 50 + 10 (170 used, 50 spare, 25 each side); rows follow.
    EXPECT_NEAR(rect(panel.child(0)).canvasRect().min.x, 25.f, 1e-4f);
    EXPECT_NEAR(rect(panel.child(2)).canvasRect().min.x, 145.f, 1e-4f);
    // The second row holds only two cells but starts at the same x as the first: the block is
    // centred as a whole, not row by row.
    EXPECT_NEAR(rect(panel.child(3)).canvasRect().min.x, 25.f, 1e-4f);
    EXPECT_NEAR(rect(panel.child(3)).canvasRect().max.y, 140.f, 1e-4f);
    // The arguments are the cell's index, the number of cells and the panel's size. With 3
    // columns, index 4 is column 4 % 3 = 1 and row 4 / 3 = 1.
    EXPECT_EQ(grid.cellOf(4, 5, {220, 200}), glm::ivec2(1, 1));
}
