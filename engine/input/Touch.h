#pragma once
// One finger on a touch screen, as the game reads it during a frame.

#include <glm/glm.hpp>

namespace engine {

enum class TouchPhase {
    Began,       ///< touched down this frame
    Moved,       ///< moved this frame
    Stationary,  ///< down, not moved this frame
    Ended,       ///< lifted this frame (the touch is gone next frame)
    Canceled,    ///< taken away by the system this frame (gone next frame)
};

struct Touch {
    int        fingerId = 0;           ///< [Limit: >= 0] stable while the finger is down; lowest free id
    glm::vec2  position{0.f};          ///< [Unit: px] origin at the bottom-left of the screen, y up
    glm::vec2  deltaPosition{0.f};     ///< [Unit: px] movement since the last frame (0 when it began)
    TouchPhase phase = TouchPhase::Began;
};

}  // namespace engine
