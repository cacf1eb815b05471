#pragma once
// Input from SDL: the app's window loop hands every SDL_Event it polls to `feedSdlEvent`.
// SDL's own types stay inside SdlInput.cpp; callers pass the event's address.
//
//   SDL_Event event;
//   while (SDL_PollEvent(&event)) engine::feedSdlEvent(&event);
//
// Keyboard (key repeats ignored), mouse buttons, motion and wheel, and touch fingers are read;
// other events are ignored. Mouse events that SDL makes up from touches are ignored too, since
// the Input module maps the first finger onto the pointer itself. Window coordinates (points,
// y down) become screen pixels (y up) through Screen::dpiScale() and Screen::height().

#include <cstdint>
#include <map>
#include <vector>

#include "engine/input/InputSource.h"

namespace engine {

class SdlInput final : public InputSource {
public:
    /// Reads one SDL event (an `SDL_Event*`); the input it carries applies at the next frame.
    void feed(const void* sdlEvent);
    void collect(std::vector<InputEvent>& out) override;

private:
    int fingerId(int64_t sdlFinger, bool begin);  ///< -1 when the finger is unknown

    std::vector<InputEvent>    pending_;
    std::map<int64_t, int>     fingers_;  ///< SDL finger id → our finger id
};

/// Feeds the running engine's SDL source, which is added to the Input module on first use.
void feedSdlEvent(const void* sdlEvent);

/// Whether SDL reports a touch screen (a direct touch device, not a touch pad); false before
/// SDL's video is up (headless runs).
bool sdlHasTouchScreen();

}  // namespace engine
