#pragma once
// An axis-aligned rectangle of the UI, in canvas units or pixels (the user says which).

#include <glm/glm.hpp>

namespace engine {

struct UiRect {
    glm::vec2 min{0.f};  ///< bottom-left corner (y up)
    glm::vec2 max{0.f};  ///< top-right corner

    glm::vec2 size() const { return max - min; }
    float     width() const { return max.x - min.x; }
    float     height() const { return max.y - min.y; }
    glm::vec2 center() const { return (min + max) * 0.5f; }
    /// Edges included.
    bool contains(glm::vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
    bool operator==(const UiRect&) const = default;
};

}  // namespace engine
