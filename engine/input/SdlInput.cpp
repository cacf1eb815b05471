/*
 * Translates SDL events into InputEvents and queues them until the next collect. The free function
 * at the end finds or creates the source inside the Input module and hands it each event. Keys,
 * buttons and coordinates pass through small converters first, and what has no counterpart is
 * dropped. Touch fingers also need state between events, since a small id has to stay with a
 * finger from its touch down to its lift.
 */
#include "engine/input/SdlInput.h"

#include <algorithm>

#include <SDL.h>

#include "engine/core/Screen.h"
#include "engine/input/Input.h"

namespace engine {
namespace {

// Works from the keycode, which follows the keyboard layout, not from the physical position of the
// key. Each name passed to `named` must be in the key table, as the parse result is dereferenced
// unchecked.
KeyName keyFromSdl(SDL_Keycode code) {
    auto named = [](const char* n) { return *KeyName::parse(n); };
    if (code >= SDLK_a && code <= SDLK_z) return named(std::string(1, char('a' + (code - SDLK_a))).c_str());
    if (code >= SDLK_0 && code <= SDLK_9) return named(std::string(1, char('0' + (code - SDLK_0))).c_str());
    // Both SDL's codes and the table's ids run consecutively from F1 to F12, so F5 is the id of
    // "f1" plus 4.
    if (code >= SDLK_F1 && code <= SDLK_F12) return KeyName::fromId(named("f1").id() + int(code - SDLK_F1));
    switch (code) {
        case SDLK_SPACE: return named("space");
        case SDLK_RETURN: case SDLK_KP_ENTER: return named("return");
        case SDLK_ESCAPE: return named("escape");
        case SDLK_TAB: return named("tab");
        case SDLK_BACKSPACE: return named("backspace");
        case SDLK_DELETE: return named("delete");
        case SDLK_INSERT: return named("insert");
        case SDLK_HOME: return named("home");
        case SDLK_END: return named("end");
        case SDLK_PAGEUP: return named("page up");
        case SDLK_PAGEDOWN: return named("page down");
        case SDLK_UP: return named("up");
        case SDLK_DOWN: return named("down");
        case SDLK_LEFT: return named("left");
        case SDLK_RIGHT: return named("right");
        case SDLK_LSHIFT: return named("left shift");
        case SDLK_RSHIFT: return named("right shift");
        case SDLK_LCTRL: return named("left ctrl");
        case SDLK_RCTRL: return named("right ctrl");
        case SDLK_LALT: return named("left alt");
        case SDLK_RALT: return named("right alt");
        case SDLK_MINUS: return named("-");
        case SDLK_EQUALS: return named("=");
        case SDLK_LEFTBRACKET: return named("[");
        case SDLK_RIGHTBRACKET: return named("]");
        case SDLK_SEMICOLON: return named(";");
        case SDLK_QUOTE: return named("'");
        case SDLK_COMMA: return named(",");
        case SDLK_PERIOD: return named(".");
        case SDLK_SLASH: return named("/");
        case SDLK_BACKSLASH: return named("\\");
        case SDLK_BACKQUOTE: return named("`");
        default: return {};
    }
}

// SDL numbers the buttons left 1, middle 2, right 3; the game numbers them left 0, right 1, middle 2.
int buttonFromSdl(uint8_t b) {
    switch (b) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        case SDL_BUTTON_X1: return 3;
        case SDL_BUTTON_X2: return 4;
        default: return -1;
    }
}

// Scales points to pixels, then flips y against the screen height in pixels. With a scale of 2 and
// a height of 1440, the point (300, 100) becomes (600, 1240).
glm::vec2 fromWindowPoint(int x, int y) {
    const float s = Screen::dpiScale();
    return {float(x) * s, float(Screen::height()) - float(y) * s};
}

// No DPI scale is needed, because the fractions are multiplied by the size in pixels. On a 1920 by
// 1080 screen, (0.25, 0.25) becomes (480, 810).
glm::vec2 fromTouchPoint(float x, float y) {  // SDL gives touches in 0 … 1 of the window
    return {x * float(Screen::width()), (1.f - y) * float(Screen::height())};
}

}  // namespace

// Gives a finger the same small id for as long as it is down. With fingers 0 and 1 down, lifting
// the first frees 0; the next new finger takes 0 while the other keeps 1. A finger not seen going
// down gets -1 unless `begin` is set.
int SdlInput::fingerId(int64_t sdlFinger, bool begin) {
    if (auto it = fingers_.find(sdlFinger); it != fingers_.end()) return it->second;
    if (!begin) return -1;
    int id = 0;  // the lowest id no finger holds
    while (std::any_of(fingers_.begin(), fingers_.end(), [id](const auto& f) { return f.second == id; })) ++id;
    fingers_[sdlFinger] = id;
    return id;
}

void SdlInput::feed(const void* sdlEvent) {
    if (!sdlEvent) return;
    const SDL_Event& e = *static_cast<const SDL_Event*>(sdlEvent);
    using T = InputEvent::Type;
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // A held key would otherwise queue further keyDown events with no keyUp between them.
            if (e.key.repeat) return;
            const KeyName k = keyFromSdl(e.key.keysym.sym);
            if (k.valid()) pending_.push_back(e.type == SDL_KEYDOWN ? InputEvent::keyDown(k) : InputEvent::keyUp(k));
            return;
        }
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) return;
            pending_.push_back(InputEvent::pointerMove(fromWindowPoint(e.motion.x, e.motion.y)));
            return;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) return;
            const int b = buttonFromSdl(e.button.button);
            if (b < 0) return;
            // The move goes in before the button event, so the press or release applies at the
            // place SDL reported even if no motion event came first.
            pending_.push_back(InputEvent::pointerMove(fromWindowPoint(e.button.x, e.button.y)));
            pending_.push_back(e.type == SDL_MOUSEBUTTONDOWN ? InputEvent::buttonDown(b) : InputEvent::buttonUp(b));
            return;
        }
        case SDL_MOUSEWHEEL: {
            if (e.wheel.which == SDL_TOUCH_MOUSEID) return;
            float notches = e.wheel.preciseY;
            // SDL reports the opposite sign when the direction is flipped, so negating restores
            // positive as away from the user.
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
            pending_.push_back(InputEvent::wheelBy(notches));
            return;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            const int id = fingerId(int64_t(e.tfinger.fingerId), e.type == SDL_FINGERDOWN);
            if (id < 0) return;
            const glm::vec2 p = fromTouchPoint(e.tfinger.x, e.tfinger.y);
            const T type = e.type == SDL_FINGERDOWN ? T::TouchBegin : e.type == SDL_FINGERMOTION ? T::TouchMove : T::TouchEnd;
            pending_.push_back(InputEvent::touch(type, id, p));
            // Erased only after the id has been used for the TouchEnd. The id may be reused within
            // the same frame; queue order then keeps the old finger's end ahead of the new one's
            // begin.
            if (e.type == SDL_FINGERUP) fingers_.erase(int64_t(e.tfinger.fingerId));
            return;
        }
        default: return;
    }
}

// Appends without touching what other sources put in `out`, and clears the queue so that no event
// is delivered twice.
void SdlInput::collect(std::vector<InputEvent>& out) {
    out.insert(out.end(), pending_.begin(), pending_.end());
    pending_.clear();
}

void feedSdlEvent(const void* sdlEvent) {
    Input& input = Input::get();
    SdlInput* sdl = input.findSource<SdlInput>();
    // The source is looked up on every call, so no pointer to it is kept here.
    if (!sdl) sdl = &input.addSource(std::make_unique<SdlInput>());
    sdl->feed(sdlEvent);
}

bool sdlHasTouchScreen() {
    // Without the video subsystem the device list isn't consulted at all.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    for (int i = 0; i < SDL_GetNumTouchDevices(); ++i)
        if (SDL_GetTouchDeviceType(SDL_GetTouchDevice(i)) == SDL_TOUCH_DEVICE_DIRECT) return true;
    return false;
}

}  // namespace engine
