/*
 * Places a list of children in equal cells by writing their anchors, size and position. Both
 * arrange and cellOf go through grid, which settles the cell counts and the block's top-left
 * offset, and cellIn, which turns a child's index into a column and row, so a queried cell agrees
 * with the one a child is placed in. Nothing is kept between calls: each one works from the
 * current fields.
 */
#include "engine/ui/GridLayoutGroup.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/RectTransform.h"

namespace engine {

void GridLayoutGroup::describe(Fields<GridLayoutGroup>& f) {
    f.field("padding", &GridLayoutGroup::padding).field("cellSize", &GridLayoutGroup::cellSize);
    f.field("spacing", &GridLayoutGroup::spacing);
    f.enumField("startCorner", &GridLayoutGroup::startCorner,
                {{"upperLeft", GridCorner::UpperLeft}, {"upperRight", GridCorner::UpperRight},
                 {"lowerLeft", GridCorner::LowerLeft}, {"lowerRight", GridCorner::LowerRight}});
    f.enumField("startAxis", &GridLayoutGroup::startAxis,
                {{"horizontal", GridAxis::Horizontal}, {"vertical", GridAxis::Vertical}});
    f.enumField("childAlignment", &GridLayoutGroup::childAlignment, textAnchorNames());
    f.enumField("constraint", &GridLayoutGroup::constraint,
                {{"flexible", GridConstraint::Flexible}, {"fixedColumnCount", GridConstraint::FixedColumnCount},
                 {"fixedRowCount", GridConstraint::FixedRowCount}});
    f.field("constraintCount", &GridLayoutGroup::constraintCount);
}

GridLayoutGroup::Grid GridLayoutGroup::grid(int count, glm::vec2 parentSize) const {
    const glm::vec2 pitch = cellSize + spacing;
    const glm::vec2 inner(parentSize.x - padding.left - padding.right, parentSize.y - padding.top - padding.bottom);
    // How many cells fit along each axis (the spacing after the last cell is not needed).
    auto fits = [&](int axis) {
        // A run of k cells needs k - 1 spacings, so adding one spacing to the width allows a plain
        // division: 320 wide with cells of 100 and spacing 10 gives 330 / 110 = 3. The 0.001 keeps
        // an exact fit from being floored one too low by float error. A pitch of zero or less
        // yields one cell instead of a bad division.
        return pitch[axis] > 0.f ? std::max(1, int(std::floor((inner[axis] + spacing[axis] + 0.001f) / pitch[axis]))) : 1;
    };
    // Both are raised to at least 1 because they end up as divisors or clamp limits below.
    const int n = std::max(count, 1);
    const int fixed = std::max(constraintCount, 1);
    int columns = fits(0), rows = fits(1);
    if (constraint == GridConstraint::FixedColumnCount) {
        columns = fixed;
        // Integer division rounded up: 7 cells in 3 columns give (7 + 2) / 3 = 3 rows.
        rows = (n + columns - 1) / columns;
    } else if (constraint == GridConstraint::FixedRowCount) {
        rows = fixed;
        columns = (n + rows - 1) / rows;
    }
    Grid g{};
    // Cells used: a line along the start axis holds perLine cells; the lines needed follow.
    if (startAxis == GridAxis::Horizontal) {
        // perLine stays unclamped for wrapping, while columns counts just those in use: 2 cells
        // with room for 5 give perLine 5 but columns 2, so alignment works on a block 2 wide.
        g.perLine = columns;
        g.columns = std::clamp(columns, 1, n);
        g.rows = std::clamp(rows, 1, (n + columns - 1) / columns);
    } else {
        g.perLine = rows;
        g.rows = std::clamp(rows, 1, n);
        g.columns = std::clamp(columns, 1, (n + rows - 1) / rows);
    }
    const glm::vec2 used(float(g.columns) * cellSize.x + float(g.columns - 1) * spacing.x,
                         float(g.rows) * cellSize.y + float(g.rows - 1) * spacing.y);
    const int align = int(childAlignment);
    // Relies on TextAnchor being declared row by row, three to a row: MiddleRight is 5, so 5 % 3 =
    // 2 gives 1 across and 5 / 3 = 1 gives 0.5 down. If the block is larger than the inner area
    // the surplus is negative, and a centred block sticks out equally on both sides.
    const glm::vec2 share(float(align % 3) * 0.5f, float(align / 3) * 0.5f);  // 0, 0.5, 1 of the surplus
    g.start = glm::vec2(padding.left, padding.top) + (inner - used) * share;
    return g;
}

glm::ivec2 GridLayoutGroup::cellIn(const Grid& g, int index) const {
    const int along = index % g.perLine, across = index / g.perLine;
    glm::ivec2 cell = startAxis == GridAxis::Horizontal ? glm::ivec2(along, across) : glm::ivec2(across, along);
    // Mirrors within the used block, not the whole rectangle: with 3 columns, column 0 becomes 2.
    if (startCorner == GridCorner::UpperRight || startCorner == GridCorner::LowerRight) cell.x = g.columns - 1 - cell.x;
    if (startCorner == GridCorner::LowerLeft || startCorner == GridCorner::LowerRight) cell.y = g.rows - 1 - cell.y;
    return cell;
}

glm::ivec2 GridLayoutGroup::cellOf(int index, int count, glm::vec2 parentSize) const {
    return cellIn(grid(count, parentSize), index);
}

void GridLayoutGroup::arrange(glm::vec2 parentSize, const std::vector<RectTransform*>& children) const {
    const int count = int(children.size());
    if (count == 0) return;
    const Grid g = grid(count, parentSize);
    for (int i = 0; i < count; ++i) {
        RectTransform& r = *children[size_t(i)];
        const glm::ivec2 cell = cellIn(g, i);
        // Offset of the cell's top-left corner from the parent's top-left corner, y downward.
        const glm::vec2 offset = g.start + glm::vec2(cell) * (cellSize + spacing);
        r.anchorMin = r.anchorMax = glm::vec2(0.f, 1.f);
        r.sizeDelta = cellSize;
        // The anchor is the parent's top-left in y-up space, hence the negated y. The pivot's
        // share of the cell is added because the position places the pivot: offset (110, 0), cells
        // of 100 and a centred pivot give (160, -50).
        r.anchoredPosition = {offset.x + cellSize.x * r.pivot.x, -(offset.y + cellSize.y * (1.f - r.pivot.y))};
    }
}

}  // namespace engine
