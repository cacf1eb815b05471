#pragma once
// Arranges the active children of its object in a grid of equal cells, at each layout. It
// drives their rectangles: anchors and pivot-relative position at the parent's top-left
// corner and a size of one cell (their pivots are kept).
//
// Cells are filled from the start corner along the start axis: horizontal fills a row, then
// the next row away from the corner. The number of cells per row (or column) is the
// constraint's count, or with `flexible` as many as fit in the rectangle. The block of used
// cells sits inside the padding at `childAlignment`.

#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Fields.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiComponent.h"
#include "engine/ui/UiRect.h"

namespace engine {

class RectTransform;

enum class GridCorner { UpperLeft, UpperRight, LowerLeft, LowerRight };
enum class GridAxis { Horizontal, Vertical };
enum class GridConstraint { Flexible, FixedColumnCount, FixedRowCount };

struct UiPadding {
    float left = 0.f, right = 0.f, top = 0.f, bottom = 0.f;  ///< [Unit: canvas units]
    static void describe(Fields<UiPadding>& f) {
        f.field("left", &UiPadding::left).field("right", &UiPadding::right);
        f.field("top", &UiPadding::top).field("bottom", &UiPadding::bottom);
    }
};

class GridLayoutGroup final : public UiComponent {
public:
    GridLayoutGroup() : UiComponent(Kind::Layout) {}

    UiPadding      padding;
    glm::vec2      cellSize{100.f, 100.f};  ///< [Unit: canvas units]
    glm::vec2      spacing{0.f};            ///< [Unit: canvas units] between cells
    GridCorner     startCorner = GridCorner::UpperLeft;
    GridAxis       startAxis = GridAxis::Horizontal;
    TextAnchor     childAlignment = TextAnchor::UpperLeft;
    GridConstraint constraint = GridConstraint::Flexible;
    int            constraintCount = 2;     ///< [Limit: >= 1] columns or rows

    /// Places `children` (in order) in a parent rectangle of `parentSize` canvas units.
    void arrange(glm::vec2 parentSize, const std::vector<RectTransform*>& children) const;
    /// Column and row of cell `index` among `count` cells (0, 0 at the top-left).
    glm::ivec2 cellOf(int index, int count, glm::vec2 parentSize) const;

    static void describe(Fields<GridLayoutGroup>& f);

private:
    struct Grid { int columns, rows, perLine; glm::vec2 start; };
    Grid       grid(int count, glm::vec2 parentSize) const;
    glm::ivec2 cellIn(const Grid& g, int index) const;
};

}  // namespace engine
