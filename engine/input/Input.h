#pragma once
// The input of one frame: keys by name, mouse buttons, the pointer, the mouse axes and touches.
// The game reads it through the static accessors; sources (SDL, an input script, tests) feed it.
//
//   if (engine::Input::getKeyDown("x")) …
//   if (engine::Input::getMouseButton(0)) place(engine::Input::mousePosition());
//
// Details at the end of this header.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Module.h"
#include "engine/input/InputSource.h"
#include "engine/input/KeyName.h"
#include "engine/input/Touch.h"

namespace engine {

class Object;

class Input final : public Module {
public:
    const char* name() const override { return "input"; }
    static constexpr int buttonCount = 5;  ///< mouse buttons 0 … 4

    int  order() const override { return -200; }  ///< before the UI, which reads the input
    void frameInput() override;

    /// The running engine's input module, made on first use.
    static Input& get();

    // ---- what the game reads ----
    static bool getKey(std::string_view name);      ///< held now; unknown names: error line, false
    static bool getKeyDown(std::string_view name);  ///< went down this frame
    static bool getKeyUp(std::string_view name);    ///< went up this frame
    static bool getKey(KeyName key);
    static bool getKeyDown(KeyName key);
    static bool getKeyUp(KeyName key);
    static bool getMouseButton(int button);         ///< [Limit: 0 … 4] 0 left, 1 right, 2 middle
    static bool getMouseButtonDown(int button);
    static bool getMouseButtonUp(int button);
    static glm::vec2 mousePosition();               ///< [Unit: px] bottom-left origin, y up
    /// "Mouse X", "Mouse Y": pointer movement of this frame; "Mouse ScrollWheel": wheel movement.
    static float getAxis(std::string_view axis);
    static int   touchCount();
    static Touch getTouch(int index);               ///< [Limit: 0 … touchCount() - 1]

    // ---- the same, on this module ----
    bool key(KeyName k) const { return flag(k, held); }
    bool keyDown(KeyName k) const { return flag(k, wentDown); }
    bool keyUp(KeyName k) const { return flag(k, wentUp); }
    bool button(int b) const;
    bool buttonDown(int b) const;
    bool buttonUp(int b) const;
    glm::vec2 pointer() const { return pointer_; }          ///< [Unit: px]
    glm::vec2 pointerDelta() const { return pointerDelta_; } ///< [Unit: px] this frame
    float     wheelDelta() const { return wheel_; }          ///< [Unit: notches] this frame
    const std::vector<Touch>& touches() const { return touches_; }
    int  primaryFinger() const { return primaryFinger_; }    ///< finger driving the pointer, or -1
    bool pointerFromTouch() const { return pointerFromTouch_; }  ///< last moved by a touch

    // ---- sources ----
    template <class T> T& addSource(std::unique_ptr<T> source);
    template <class T> T* findSource() const;
    void removeSource(const InputSource& source);
    /// Applied at the start of the next frame, before the sources' events (tests, tools).
    void queue(const InputEvent& event) { queued_.push_back(event); }
    /// Axis value per pixel ("Mouse X", "Mouse Y") or per notch ("Mouse ScrollWheel"); default 0.1.
    void setAxisScale(std::string_view axis, float scale);

    /// The screen point of a UI object (its rectangle's centre); installed by the UI module.
    using TargetLocator = std::function<bool(const Object& target, glm::vec2& screenPoint, std::string& error)>;
    static void setTargetLocator(TargetLocator locator);
    static bool locateTarget(const Object& target, glm::vec2& screenPoint, std::string& error);

    /// Applies one event now (sources' events go through here).
    void apply(const InputEvent& event);

    /// While blocked, the game's accessors above (keys, buttons, axes, touches) read as if
    /// nothing were pressed; this module's own readers, which the UI uses, still see the
    /// input. A full-screen overlay (a test advertisement) blocks the game under it.
    void setGameInputBlocked(bool blocked) { gameBlocked_ = blocked; }
    bool gameInputBlocked() const { return gameBlocked_; }
    /// Sees every event the frame applies, in order, before it is applied (a recorder); empty: none.
    using EventTap = std::function<void(const InputEvent& event)>;
    void setEventTap(EventTap tap) { tap_ = std::move(tap); }

private:
    static constexpr uint8_t held = 1, wentDown = 2, wentUp = 4, releaseNext = 8;
    bool flag(KeyName k, uint8_t bit) const { return k.valid() && (keys_[size_t(k.id())] & bit); }
    void beginFrame();
    void setKey(KeyName k, bool down);
    void updateEitherSideKeys();
    void setButton(int b, bool down);
    void movePointer(glm::vec2 p, bool countsAsMovement);
    Touch* findTouch(int finger);
    bool  knownName(std::string_view name, KeyName& out);

    std::vector<uint8_t> keys_ = std::vector<uint8_t>(size_t(KeyName::count()), 0);
    uint8_t   buttons_[buttonCount] = {};
    glm::vec2 pointer_{0.f};
    glm::vec2 pointerDelta_{0.f};
    float     wheel_ = 0.f;
    float     mouseScale_[2] = {0.1f, 0.1f};
    float     wheelScale_ = 0.1f;
    std::vector<Touch> touches_;
    std::vector<glm::vec2> touchStart_;  ///< position of each touch at the start of the frame
    int  primaryFinger_ = -1;
    bool pointerFromTouch_ = false;
    bool gameBlocked_ = false;
    std::vector<std::unique_ptr<InputSource>> sources_;
    std::vector<InputEvent> queued_;
    std::vector<InputEvent> frameEvents_;
    std::set<std::string, std::less<>> reported_;  ///< unknown names already reported
    EventTap tap_;
};

template <class T> T& Input::addSource(std::unique_ptr<T> source) {
    T& ref = *source;
    sources_.push_back(std::move(source));
    return ref;
}

template <class T> T* Input::findSource() const {
    for (const auto& s : sources_)
        if (auto* t = dynamic_cast<T*>(s.get())) return t;
    return nullptr;
}

}  // namespace engine

// Frames. At the start of each frame (the Input module's frameInput, which runs before the UI's)
// the "down" and "up" flags and the per-frame movements are cleared, then the queued events and
// each source's events are applied in order. A key or button pressed and released within one
// frame reads down and held in that frame and up in the next, so a quick tap is never lost by
// code that asks whether it is held.
//
// Pointer and touches. The pointer is in pixels of the screen, origin bottom-left, y up, like
// Camera screen points. The first finger to touch an empty screen drives the pointer and mouse
// button 0 until it lifts: its touch-down presses button 0, its movement moves the pointer, its
// release releases button 0. Its first contact jumps the pointer without counting as movement.
// Touches stay in the list, in the order they began, through the frame in which they end.
//
// Axes. "Mouse X" and "Mouse Y" are the pointer movement of the frame times 0.1 per pixel
// (moving up is positive), "Mouse ScrollWheel" the wheel movement times 0.1 per notch; see
// setAxisScale. Input is read in real time, so it runs at a time scale of 0 too.
