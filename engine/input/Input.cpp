/*
 * Turns input events into the state of one frame and answers the game's questions from it. Each
 * frame, frameInput first settles the flags and touches left by the last one, then passes the
 * queued events and those of the sources one by one to apply. Keys and buttons are a byte of flag
 * bits each, and touches sit in a list with a parallel list of their positions at the start of the
 * frame. The static accessors read this state through the running module and, apart from the
 * pointer position, report nothing while game input is blocked.
 */
#include "engine/input/Input.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace engine {
namespace {

// Built on the first call, so a locator can be installed whatever the order in which static
// objects are set up.
Input::TargetLocator& locator() {
    static Input::TargetLocator l;
    return l;
}

}  // namespace

Input& Input::get() { return Engine::get().module<Input>(); }

// ---- the frame --------------------------------------------------------------------------------

void Input::beginFrame() {
    // A release that came in the frame of its press takes effect now.
    auto settle = [](uint8_t& f) { f = (f & releaseNext) ? wentUp : uint8_t(f & held); };
    // A key tapped within one frame holds held | wentDown | releaseNext (11): it settles to wentUp
    // (4) here and to 0 a frame later. A key still down goes from 3 to held (1).
    for (auto& k : keys_) settle(k);
    for (auto& b : buttons_) settle(b);
    // The either-side keys never carry releaseNext themselves, so a side that was let go by the
    // settling above must pass its release on here.
    updateEitherSideKeys();
    pointerDelta_ = glm::vec2(0.f);
    wheel_ = 0.f;
    // Ended touches are squeezed out in place. Both lists are compacted with the same index,
    // because apply uses a touch's place in one to look up its start in the other.
    size_t kept = 0;
    for (size_t i = 0; i < touches_.size(); ++i) {
        Touch t = touches_[i];
        if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) continue;
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = glm::vec2(0.f);
        touches_[kept] = t;
        touchStart_[kept] = t.position;
        ++kept;
    }
    touches_.resize(kept);
    touchStart_.resize(kept);
}

void Input::frameInput() {
    beginFrame();
    frameEvents_.clear();
    // The swap empties the queue before anything is collected or applied, so an event queued by a
    // source or the tap during this frame waits for the next one.
    frameEvents_.swap(queued_);
    for (auto& source : sources_) source->collect(frameEvents_);
    for (const InputEvent& e : frameEvents_) {
        if (tap_) tap_(e);
        apply(e);
    }
    frameEvents_.clear();
}

void Input::removeSource(const InputSource& source) {
    std::erase_if(sources_, [&](const std::unique_ptr<InputSource>& s) { return s.get() == &source; });
}

// ---- applying events --------------------------------------------------------------------------

void Input::setKey(KeyName k, bool down) {
    if (!k.valid()) return;
    // Pressing "shift" is recorded on the first of its two sides. Set on the combined key alone,
    // it would be cleared by the next updateEitherSideKeys, which finds neither side held.
    if (k.isEitherSide()) k = k.sides().first;
    uint8_t& f = keys_[size_t(k.id())];
    // A repeated press of a held key adds no new wentDown. Clearing releaseNext lets down, up,
    // down within one frame end as held. A key held from earlier that goes up and down again reads
    // 1, then 4, then 7: held, down and up in the same frame.
    if (down) f = uint8_t(((f & held) ? f : (f | held | wentDown)) & ~releaseNext);
    else if (f & held) f = (f & wentDown) ? uint8_t(f | releaseNext) : uint8_t((f & ~held) | wentUp);
    updateEitherSideKeys();
}

void Input::updateEitherSideKeys() {
    // The either-side keys follow their two keys.
    for (const char* n : {"shift", "ctrl", "alt"}) {
        const KeyName combo = *KeyName::parse(n);
        const auto [l, r] = combo.sides();
        // The combined key goes down with the first side and up when both are released, so adding
        // the second side while the first is held gives no second wentDown.
        const bool now = (keys_[size_t(l.id())] & held) || (keys_[size_t(r.id())] & held);
        uint8_t& c = keys_[size_t(combo.id())];
        if (now && !(c & held)) c = uint8_t(c | held | wentDown);
        else if (!now && (c & held)) c = uint8_t((c & ~held) | wentUp);
    }
}

void Input::setButton(int b, bool down) {
    if (b < 0 || b >= buttonCount) return;
    // The same flag rules as in setKey, with the release put off when the press came in this
    // frame.
    uint8_t& f = buttons_[b];
    if (down) f = uint8_t(((f & held) ? f : (f | held | wentDown)) & ~releaseNext);
    else if (f & held) f = (f & wentDown) ? uint8_t(f | releaseNext) : uint8_t((f & ~held) | wentUp);
}

void Input::movePointer(glm::vec2 p, bool countsAsMovement) {
    if (countsAsMovement) pointerDelta_ += p - pointer_;
    pointer_ = p;
}

Touch* Input::findTouch(int finger) {
    // Finished touches are passed over, so a finger that lifts and lands again in one frame gets a
    // new entry while the old one stays listed as ended.
    for (auto& t : touches_)
        if (t.fingerId == finger && t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled) return &t;
    return nullptr;
}

void Input::apply(const InputEvent& e) {
    using T = InputEvent::Type;
    switch (e.type) {
        case T::KeyDown: setKey(e.key, true); break;
        case T::KeyUp: setKey(e.key, false); break;
        case T::ButtonDown: setButton(e.button, true); break;
        case T::ButtonUp: setButton(e.button, false); break;
        case T::PointerMove:
            pointerFromTouch_ = false;
            movePointer(e.position, true);
            break;
        case T::Wheel: wheel_ += e.wheel; break;
        case T::TouchBegin: {
            if (findTouch(e.finger)) {
                logError("input: touch " + std::to_string(e.finger) + " began while already down");
                return;
            }
            // Asked before the new touch is added, which would otherwise count itself and leave
            // the screen never empty.
            const bool screenEmpty = std::none_of(touches_.begin(), touches_.end(), [](const Touch& t) {
                return t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled;
            });
            touches_.push_back({e.finger, e.position, glm::vec2(0.f), TouchPhase::Began});
            touchStart_.push_back(e.position);
            if (screenEmpty && primaryFinger_ < 0) {
                primaryFinger_ = e.finger;
                pointerFromTouch_ = true;
                movePointer(e.position, false);
                setButton(0, true);
            }
            break;
        }
        case T::TouchMove:
        case T::TouchEnd:
        case T::TouchCancel: {
            Touch* t = findTouch(e.finger);
            if (!t) {
                logError("input: touch " + std::to_string(e.finger) + " is not down");
                return;
            }
            const size_t index = size_t(t - touches_.data());
            if (e.type == T::TouchMove || e.hasPosition) {
                t->position = e.position;
                // Measured from the start of the frame, not from the last event: from 10, moves to
                // 14 and then 19 give 9, not 5. A touch that began in this frame keeps a delta of
                // 0.
                t->deltaPosition = t->phase == TouchPhase::Began ? glm::vec2(0.f) : e.position - touchStart_[index];
            }
            if (e.type == T::TouchMove) {
                // A new touch stays Began for its whole first frame even if it moves, so the game
                // does not miss the start. Ending it in that frame does replace Began.
                if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
            } else {
                t->phase = e.type == T::TouchEnd ? TouchPhase::Ended : TouchPhase::Canceled;
            }
            if (e.finger == primaryFinger_) {
                pointerFromTouch_ = true;
                // An end without a position leaves t->position as it was, so the pointer then
                // stays where the finger last moved it.
                movePointer(t->position, true);
                if (e.type != T::TouchMove) {
                    setButton(0, false);
                    primaryFinger_ = -1;
                }
            }
            break;
        }
    }
}

// ---- reading ----------------------------------------------------------------------------------

bool Input::button(int b) const { return b >= 0 && b < buttonCount && (buttons_[b] & held); }
bool Input::buttonDown(int b) const { return b >= 0 && b < buttonCount && (buttons_[b] & wentDown); }
bool Input::buttonUp(int b) const { return b >= 0 && b < buttonCount && (buttons_[b] & wentUp); }

bool Input::knownName(std::string_view name, KeyName& out) {
    if (auto k = KeyName::parse(name)) {
        out = *k;
        return true;
    }
    // insert reports true for a new name alone, so a game asking for a wrong key each frame logs
    // one line.
    if (reported_.insert(std::string(name)).second) logError("input: unknown key \"" + std::string(name) + "\"");
    return false;
}

bool Input::getKey(std::string_view name) {
    Input& in = get();
    KeyName k;
    // The name is checked before the block, so a misspelt key is reported even while the game's
    // input is blocked.
    return in.knownName(name, k) && !in.gameBlocked_ && in.key(k);
}
bool Input::getKeyDown(std::string_view name) {
    Input& in = get();
    KeyName k;
    return in.knownName(name, k) && !in.gameBlocked_ && in.keyDown(k);
}
bool Input::getKeyUp(std::string_view name) {
    Input& in = get();
    KeyName k;
    return in.knownName(name, k) && !in.gameBlocked_ && in.keyUp(k);
}
bool Input::getKey(KeyName key) { return !get().gameBlocked_ && get().key(key); }
bool Input::getKeyDown(KeyName key) { return !get().gameBlocked_ && get().keyDown(key); }
bool Input::getKeyUp(KeyName key) { return !get().gameBlocked_ && get().keyUp(key); }
bool Input::getMouseButton(int b) { return !get().gameBlocked_ && get().button(b); }
bool Input::getMouseButtonDown(int b) { return !get().gameBlocked_ && get().buttonDown(b); }
bool Input::getMouseButtonUp(int b) { return !get().gameBlocked_ && get().buttonUp(b); }
glm::vec2 Input::mousePosition() { return get().pointer(); }
int Input::touchCount() { return get().gameBlocked_ ? 0 : int(get().touches().size()); }

Touch Input::getTouch(int index) {
    const auto& t = get().touches();
    // touchCount() is 0 while game input is blocked, so every index is then refused with an error
    // line and a default Touch.
    if (index < 0 || index >= touchCount()) {
        logError("input: no touch at index " + std::to_string(index) + " (" + std::to_string(touchCount()) + " touches)");
        return {};
    }
    return t[size_t(index)];
}

float Input::getAxis(std::string_view axis) {
    Input& in = get();
    // Only the known axes return early here; an unknown name falls through to the error below,
    // blocked or not.
    if (in.gameBlocked_ && (axis == "Mouse X" || axis == "Mouse Y" || axis == "Mouse ScrollWheel")) return 0.f;
    if (axis == "Mouse X") return in.pointerDelta_.x * in.mouseScale_[0];
    if (axis == "Mouse Y") return in.pointerDelta_.y * in.mouseScale_[1];
    if (axis == "Mouse ScrollWheel") return in.wheel_ * in.wheelScale_;
    if (in.reported_.insert(std::string(axis)).second) logError("input: unknown axis \"" + std::string(axis) + "\"");
    return 0.f;
}

void Input::setAxisScale(std::string_view axis, float scale) {
    if (axis == "Mouse X") mouseScale_[0] = scale;
    else if (axis == "Mouse Y") mouseScale_[1] = scale;
    else if (axis == "Mouse ScrollWheel") wheelScale_ = scale;
    else logError("input: unknown axis \"" + std::string(axis) + "\"");
}

void Input::setTargetLocator(TargetLocator l) { locator() = std::move(l); }

bool Input::locateTarget(const Object& target, glm::vec2& screenPoint, std::string& error) {
    if (!locator()) {
        error = "no UI is running to find \"" + target.path() + "\" on screen";
        return false;
    }
    return locator()(target, screenPoint, error);
}

}  // namespace engine
