#pragma once
// An input script: timed input events from a JSON file, for tests and automation (`--input FILE`).
//
//   {"events": [
//     {"time": 0.5, "type": "keyDown", "key": "x"},
//     {"frame": 40, "type": "click", "target": "Canvas/Menu/Play"},
//     {"time": 1.0, "type": "pointer", "position": [640, 360]}
//   ]}
//
// Event types and their fields (besides "type" and one of "time" / "frame"):
//   keyDown, keyUp          "key": a key name (see KeyName.h)
//   buttonDown, buttonUp    "button": 0 … 4 (default 0)
//   pointer                 "position": [x, y] in pixels, origin bottom-left, y up
//   wheel                   "delta": notches, positive away from the user
//   touchBegin, touchMove   "finger": id >= 0 (default 0), "position": [x, y]
//   touchEnd, touchCancel   "finger", optionally "position"
//   click                   "target": scene path of a UI object, "button" (default 0): moves the
//                           pointer to the centre of the object's rectangle and presses the button;
//                           the release follows one frame later
//
// Timing: "time" is seconds of real (unscaled) time and "frame" a frame number, both counted from
// the first frame after the script is added to the Input module (time 0 and frame 0 are that
// frame). An event is delivered in the first frame that begins at or after its time; frame n
// begins after n frames have run. Events due in the same frame are delivered in file order.
//
// A recording of a run (`--record`) is an input script too, with one more key, "replay", that
// the script itself ignores: what the run started from (see app/Replay.h).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/InputSource.h"

namespace engine {

class InputScript final : public InputSource {
public:
    /// Reads a script; null, with `error` as "file:line: reason", when it is malformed.
    static std::unique_ptr<InputScript> load(const std::filesystem::path& file, std::string& error);
    /// Reads a script from text; `fileName` names it in messages.
    static std::unique_ptr<InputScript> parse(std::string_view text, std::string fileName, std::string& error);

    /// One event as a script element due in `frame`: `{"frame": 12, "type": "keyDown", "key": "x"}`.
    static std::string eventText(const InputEvent& event, int64_t frame);

    void   collect(std::vector<InputEvent>& out) override;
    bool   finished() const { return delivered_ == steps_.size() && releases_.empty(); }
    size_t eventCount() const { return steps_.size(); }

private:
    struct Step {
        bool        byFrame = false;
        double      time = 0;          ///< [Unit: s] when !byFrame
        int64_t     frame = 0;         ///< when byFrame
        InputEvent  event;
        bool        click = false;
        std::string target;            ///< scene path, for clicks
        int         line = 0;
        bool        done = false;
    };

    bool          checkFingers(std::string& reason, int& line) const;
    static double due(const Step& s);  ///< the time or frame the step waits for
    void          order();

    std::string file_;
    std::vector<Step> steps_;          ///< in file order
    std::vector<size_t> byTime_, byFrame_;  ///< indices of timed and framed steps, soonest first
    size_t  nextByTime_ = 0, nextByFrame_ = 0;  ///< the first undelivered step of each
    std::vector<InputEvent> releases_;  ///< button releases of last frame's clicks
    size_t  delivered_ = 0;
    double  elapsed_ = 0;               ///< [Unit: s] real time before the current frame
    int64_t frames_ = 0;                ///< frames run before the current one
};

}  // namespace engine
