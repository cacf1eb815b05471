#pragma once
// Where input comes from: the SDL window loop, an input script, or a test. Each source turns what
// it reads into InputEvents; the Input module collects them at the start of every frame and
// applies them in order.

#include <vector>

#include <glm/glm.hpp>

#include "engine/input/KeyName.h"

namespace engine {

struct InputEvent {
    enum class Type {
        KeyDown, KeyUp,          ///< `key`
        ButtonDown, ButtonUp,    ///< `button`
        PointerMove,             ///< `position`
        Wheel,                   ///< `wheel`
        TouchBegin, TouchMove,   ///< `finger`, `position`
        TouchEnd, TouchCancel,   ///< `finger` (and `position` when `hasPosition`)
    };

    Type      type = Type::KeyDown;
    KeyName   key;                 ///< an either-side name ("shift") presses the left key
    int       button = 0;          ///< [Limit: 0 … 4] 0 left, 1 right, 2 middle
    int       finger = 0;          ///< [Limit: >= 0] touch finger id
    glm::vec2 position{0.f};       ///< [Unit: px] origin at the bottom-left of the screen, y up
    bool      hasPosition = true;  ///< for TouchEnd / TouchCancel: whether `position` is set
    float     wheel = 0.f;         ///< [Unit: notches] positive away from the user

    static InputEvent keyDown(KeyName k) { InputEvent e; e.type = Type::KeyDown; e.key = k; return e; }
    static InputEvent keyUp(KeyName k) { InputEvent e; e.type = Type::KeyUp; e.key = k; return e; }
    static InputEvent buttonDown(int b) { InputEvent e; e.type = Type::ButtonDown; e.button = b; return e; }
    static InputEvent buttonUp(int b) { InputEvent e; e.type = Type::ButtonUp; e.button = b; return e; }
    static InputEvent pointerMove(glm::vec2 p) { InputEvent e; e.type = Type::PointerMove; e.position = p; return e; }
    static InputEvent wheelBy(float notches) { InputEvent e; e.type = Type::Wheel; e.wheel = notches; return e; }
    static InputEvent touch(Type t, int finger, glm::vec2 p) {
        InputEvent e; e.type = t; e.finger = finger; e.position = p; return e;
    }
};

class InputSource {
public:
    virtual ~InputSource() = default;
    /// Appends this frame's events, oldest first. Called once per frame, at the start of it.
    virtual void collect(std::vector<InputEvent>& out) = 0;
};

}  // namespace engine
