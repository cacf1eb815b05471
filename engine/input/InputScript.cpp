/*
 * Reads a JSON list of input events, checks it, and plays it into the input module frame by frame.
 * Parsing notes the line on which each event and field starts, EventReader turns each object into
 * a step or a reason for refusing it, and the touches are then played through once to catch
 * impossible sequences. The accepted steps stay in file order, while two lists of indexes, one by
 * time and one by frame number, say when each is due. Each call of collect delivers what has
 * fallen due and moves the clock and frame count on, so it must run once per frame. In the other
 * direction, eventText writes a single event as JSON.
 */
#include "engine/input/InputScript.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "engine/core/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"

namespace engine {
namespace {
constexpr double kMaxWheelDelta = 10000;  // [Unit: notches] past any real wheel, and finite as a float


// Reads characters for the JSON parser and counts the lines it has consumed, so that the parse
// callback knows on which line each event and each field starts.
struct LineCountingIterator {
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    const char* at = nullptr;
    // Points at one counter shared by all copies of the iterator, so the count holds whichever
    // copy the parser advances. Going over the same text twice would count its lines twice.
    int*        line = nullptr;

    reference operator*() const { return *at; }
    LineCountingIterator& operator++() {
        // A line break counts once it is passed, so it still belongs to the line it ends.
        if (*at == '\n') ++*line;
        ++at;
        return *this;
    }
    LineCountingIterator operator++(int) {
        LineCountingIterator old = *this;
        ++*this;
        return old;
    }
    bool operator==(const LineCountingIterator& o) const { return at == o.at; }
};

struct EventLines {
    int line = 0;                       ///< where the event starts
    std::map<std::string, int> fields;  ///< where each of its fields starts
};

const char* const kTypes = "keyDown, keyUp, buttonDown, buttonUp, pointer, wheel, touchBegin, touchMove, "
                           "touchEnd, touchCancel, click";

// Checks one event object and turns it into a step; false with `reason` and `line` set.
class EventReader {
public:
    EventReader(const Json& j, const EventLines& lines) : j_(j), lines_(lines) {}

    // The outputs are written only where the event sets them: `click` and `byFrame` are never
    // reset to false, and `time` or `frame` stays untouched when the other is given. The caller
    // must pass a fresh step for each event.
    bool read(InputEvent& event, bool& click, std::string& target, bool& byFrame, double& time, int64_t& frame,
              std::string& reason, int& line) {
        // Errors point at the start of the event unless failAt finds a line for the field at
        // fault.
        line = lines_.line;
        if (!j_.is_object()) return fail("an event must be an object", reason);
        if (!j_.contains("type")) return fail("the event has no \"type\"", reason);
        if (!j_["type"].is_string()) return failAt("type", "\"type\" must be a string", reason, line);
        const std::string type = j_["type"].get<std::string>();

        std::vector<std::string> allowed;
        using T = InputEvent::Type;
        if (type == "keyDown" || type == "keyUp") {
            event.type = type == "keyDown" ? T::KeyDown : T::KeyUp;
            allowed = {"key"};
            if (!require("key", reason, line)) return false;
            const Json& k = j_["key"];
            if (!k.is_string()) return failAt("key", "\"key\" must be the name of a key", reason, line);
            auto key = KeyName::parse(k.get<std::string>());
            if (!key) return failAt("key", "unknown key " + engine::quoted(k.get<std::string>()), reason, line);
            event.key = *key;
        } else if (type == "buttonDown" || type == "buttonUp" || type == "click") {
            // A click is stored as a press, but collect takes only the button from it and builds
            // the move, press and release itself.
            event.type = type == "buttonUp" ? T::ButtonUp : T::ButtonDown;
            allowed = {"button"};
            if (j_.contains("button")) {
                const Json& b = j_["button"];
                // The type test comes first because get on a string would throw. The range is
                // tested at 64 bits, before narrowing: 4294967297 would otherwise become button 1.
                if (!b.is_number_integer() || b.get<int64_t>() < 0 || b.get<int64_t>() >= Input::buttonCount)
                    return failAt("button", "\"button\" must be a whole number from 0 to 4", reason, line);
                event.button = b.get<int>();
            }
            if (type == "click") {
                click = true;
                allowed.push_back("target");
                if (!require("target", reason, line)) return false;
                const Json& t = j_["target"];
                if (!t.is_string() || t.get<std::string>().empty())
                    return failAt("target", "\"target\" must be the scene path of a UI object", reason, line);
                target = t.get<std::string>();
            }
        } else if (type == "pointer") {
            event.type = T::PointerMove;
            allowed = {"position"};
            if (!require("position", reason, line) || !position(event.position, reason, line)) return false;
        } else if (type == "wheel") {
            event.type = T::Wheel;
            allowed = {"delta"};
            if (!require("delta", reason, line)) return false;
            const Json& d = j_["delta"];
            // Written as a negated <=, so that a NaN, for which every comparison is false, is
            // refused too. Exactly 10000 and -10000 pass.
            if (!d.is_number() || !(std::abs(d.get<double>()) <= kMaxWheelDelta))
                return failAt("delta", "\"delta\" must be a number of wheel notches from -10000 to 10000", reason, line);
            event.wheel = d.get<float>();
        } else if (type == "touchBegin" || type == "touchMove" || type == "touchEnd" || type == "touchCancel") {
            event.type = type == "touchBegin" ? T::TouchBegin
                       : type == "touchMove"  ? T::TouchMove
                       : type == "touchEnd"   ? T::TouchEnd
                                              : T::TouchCancel;
            allowed = {"finger", "position"};
            if (j_.contains("finger")) {
                const Json& f = j_["finger"];
                if (!f.is_number_integer() || f.get<int64_t>() < 0 || f.get<int64_t>() > 1000)
                    return failAt("finger", "\"finger\" must be a whole number from 0 to 1000", reason, line);
                event.finger = f.get<int>();
            }
            // An end or cancel may leave the position out; Input then keeps the finger's last one.
            const bool needsPosition = event.type == T::TouchBegin || event.type == T::TouchMove;
            if (needsPosition && !require("position", reason, line)) return false;
            event.hasPosition = j_.contains("position");
            if (event.hasPosition && !position(event.position, reason, line)) return false;
        } else {
            return failAt("type", "unknown event type " + engine::quoted(type) + " (expected one of " + kTypes + ")", reason,
                          line);
        }

        // When.
        const bool hasTime = j_.contains("time"), hasFrame = j_.contains("frame");
        if (hasTime && hasFrame) return failAt("frame", "an event has either \"time\" or \"frame\", not both", reason, line);
        if (!hasTime && !hasFrame) return fail("the event has no \"time\" or \"frame\"", reason);
        if (hasTime) {
            const Json& t = j_["time"];
            if (!t.is_number() || !std::isfinite(t.get<double>()) || t.get<double>() < 0)
                return failAt("time", "\"time\" must be a number of seconds >= 0", reason, line);
            time = t.get<double>();
        } else {
            const Json& f = j_["frame"];
            if (!f.is_number_integer() || f.get<int64_t>() < 0)
                return failAt("frame", "\"frame\" must be a whole frame number >= 0", reason, line);
            byFrame = true;
            frame = f.get<int64_t>();
        }

        // Unknown fields are looked for last, so a missing or malformed field is reported first.
        // The three names skipped here are common to all events; `allowed` holds what the type
        // adds, so "delta" on a keyDown is refused.
        for (auto it = j_.begin(); it != j_.end(); ++it) {
            const std::string& k = it.key();
            if (k == "type" || k == "time" || k == "frame") continue;
            if (std::find(allowed.begin(), allowed.end(), k) == allowed.end())
                return failAt(k, "unknown field " + engine::quoted(k) + " for a " + type + " event", reason, line);
        }
        return true;
    }

private:
    bool fail(std::string r, std::string& reason) {
        reason = std::move(r);
        return false;
    }
    bool failAt(const std::string& field, std::string r, std::string& reason, int& line) {
        // A field without a noted line leaves `line` as it was, at the start of the event.
        if (auto it = lines_.fields.find(field); it != lines_.fields.end()) line = it->second;
        return fail(std::move(r), reason);
    }
    // An absent field has no line of its own, so the error stays on the event's line and the last
    // parameter goes unused.
    bool require(const char* field, std::string& reason, int&) {
        if (j_.contains(field)) return true;
        return fail(std::string("the event has no \"") + field + "\"", reason);
    }
    bool position(glm::vec2& out, std::string& reason, int& line) {
        const Json& p = j_["position"];
        if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number())
            return failAt("position", "\"position\" must be [x, y] in pixels", reason, line);
        out = {p[0].get<float>(), p[1].get<float>()};
        // Checked after narrowing: 1e39 is finite as a double but infinite as a float.
        if (!std::isfinite(out.x) || !std::isfinite(out.y))
            return failAt("position", "\"position\" must be [x, y] in pixels", reason, line);
        return true;
    }

    // Both members are references, so the JSON value and its lines must outlive the reader; in
    // parse all of them last for one pass of the loop.
    const Json&       j_;
    const EventLines& lines_;
};

int lineOfByte(std::string_view text, size_t byte) {
    const size_t end = std::min(text.size(), byte > 0 ? byte - 1 : 0);
    return 1 + int(std::count(text.begin(), text.begin() + std::ptrdiff_t(end), '\n'));
}

}  // namespace

std::unique_ptr<InputScript> InputScript::load(const std::filesystem::path& file, std::string& error) {
    // Opened as binary so that the parser sees the bytes of the file as they are, without any
    // translation of line ends.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file.string() + ": cannot read the input script";
        return nullptr;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str(), file.string(), error);
}

std::unique_ptr<InputScript> InputScript::parse(std::string_view text, std::string fileName, std::string& error) {
    auto fail = [&](int line, const std::string& reason) -> std::unique_ptr<InputScript> {
        error = fileName + ":" + std::to_string(line) + ": " + reason;
        return nullptr;
    };

    // Parse, noting where each element of "events" and each of its fields starts.
    int line = 1;
    std::vector<EventLines> lines;
    bool inEvents = false;
    int  eventsLine = 1;
    auto callback = [&](int depth, Json::parse_event_t event, Json& parsed) {
        using E = Json::parse_event_t;
        // The depth counts the open containers: the keys of the outer object come at 1, the
        // elements of its "events" list at 2, and the keys inside an event at 3. Deeper values,
        // such as the numbers of a position, match no branch.
        if (depth == 1 && event == E::key) {
            inEvents = parsed == "events";
            if (inEvents) eventsLine = line;
        } else if (depth == 2 && inEvents && (event == E::object_start || event == E::array_start || event == E::value)) {
            // Elements that are not objects take an entry as well, which keeps lines[i] matched to
            // events[i] and lets the reader's refusal name the right line.
            lines.push_back({line, {}});
        } else if (depth == 3 && inEvents && event == E::key && !lines.empty()) {
            lines.back().fields.emplace(parsed.get<std::string>(), line);
        }
        // Returning false would make the parser drop the value from the document.
        return true;
    };
    Json doc;
    try {
        // `last` marks only the end position; the parser advances `first`, and with it the
        // counter.
        LineCountingIterator first{text.data(), &line}, last{text.data() + text.size(), &line};
        doc = Json::parse(first, last, callback);
    } catch (const Json::parse_error& e) {
        std::string what = e.what();
        // nlohmann's text reads "[json.exception.parse_error.101] parse error at line 3, column 5: reason".
        const size_t colon = what.find(": ", what.find("column"));
        // Cuts the library's prefix and leaves the reason, since fail puts its own file and line
        // in front. If the text has no "column" or no colon after it, both searches give npos and
        // it stays whole.
        if (colon != std::string::npos) what.erase(0, colon + 2);
        if (what.size() > 200) what = what.substr(0, 200) + "…";  // it repeats the offending token
        return fail(lineOfByte(text, e.byte), what);
    } catch (const Json::exception& e) {
        return fail(line, jsonErrorText(e));  // a number too large for a double: the line reached
    }

    if (!doc.is_object()) return fail(1, "an input script is an object with a list \"events\"");
    // A "replay" key is let through without being read here.
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.key() != "events" && it.key() != "replay")
            return fail(1, "unknown key " + engine::quoted(it.key()) + " (an input script holds \"events\")");
    if (!doc.contains("events") || !doc["events"].is_array())
        return fail(eventsLine, "an input script is an object with a list \"events\"");

    auto script = std::unique_ptr<InputScript>(new InputScript());
    script->file_ = fileName;
    const Json& events = doc["events"];
    for (size_t i = 0; i < events.size(); ++i) {
        // Copied for this pass, with the line of the "events" key standing in when no line was
        // noted for the element.
        const EventLines at = i < lines.size() ? lines[i] : EventLines{eventsLine, {}};
        Step step;
        std::string reason;
        int where = at.line;
        EventReader reader(events[i], at);
        if (!reader.read(step.event, step.click, step.target, step.byFrame, step.time, step.frame, reason, where))
            return fail(where, reason);
        step.line = at.line;
        script->steps_.push_back(std::move(step));
    }
    std::string reason;
    int         where = 1;
    // The finger check needs the whole list, because a touch may be listed after a later one; it
    // sorts indexes of its own and leaves the steps in place.
    if (!script->checkFingers(reason, where)) return fail(where, reason);
    // Comes last because the queues hold indexes into steps_: adding a step later would leave it
    // out of both, and reordering them would break the indexes.
    script->order();
    return script;
}

// Uses the type and field names that EventReader accepts, with a frame instead of a time, so the
// result can stand as an element of "events". There is no click here: a played click has already
// become a pointer move, a press and a release.
std::string InputScript::eventText(const InputEvent& e, int64_t frame) {
    using T = InputEvent::Type;
    Json j;
    j["frame"] = frame;
    auto position = [&] { j["position"] = Json::array({e.position.x, e.position.y}); };
    switch (e.type) {
        case T::KeyDown: j["type"] = "keyDown"; j["key"] = e.key.name(); break;
        case T::KeyUp: j["type"] = "keyUp"; j["key"] = e.key.name(); break;
        case T::ButtonDown: j["type"] = "buttonDown"; j["button"] = e.button; break;
        case T::ButtonUp: j["type"] = "buttonUp"; j["button"] = e.button; break;
        case T::PointerMove: j["type"] = "pointer"; position(); break;
        case T::Wheel: j["type"] = "wheel"; j["delta"] = e.wheel; break;
        case T::TouchBegin: j["type"] = "touchBegin"; j["finger"] = e.finger; position(); break;
        case T::TouchMove: j["type"] = "touchMove"; j["finger"] = e.finger; position(); break;
        case T::TouchEnd:
        case T::TouchCancel:
            j["type"] = e.type == T::TouchEnd ? "touchEnd" : "touchCancel";
            j["finger"] = e.finger;
            // Leaving the field out keeps hasPosition false when the text is read back, so the
            // lift again happens at the finger's last position.
            if (e.hasPosition) position();
            break;
    }
    return j.dump();
}

// Plays the touches through in delivery order: a finger moves or lifts only while down, and
// goes down only while up. Scripts that mix timed and framed touches are checked when they run.
bool InputScript::checkFingers(std::string& reason, int& line) const {
    std::vector<size_t> touches;
    int byFrame = 0;
    for (size_t i = 0; i < steps_.size(); ++i) {
        const auto type = steps_[i].event.type;
        if (type == InputEvent::Type::TouchBegin || type == InputEvent::Type::TouchMove ||
            type == InputEvent::Type::TouchEnd || type == InputEvent::Type::TouchCancel) {
            touches.push_back(i);
            byFrame += steps_[i].byFrame;
        }
    }
    // Seconds and frame numbers have no common order before the script runs, so a mix of the two
    // is accepted here and left to Input::apply, which logs a touch that does not fit.
    if (byFrame != 0 && byFrame != int(touches.size())) return true;
    // Stable, so a begin and an end due at the same moment keep their file order and are not taken
    // for an end without a begin.
    std::stable_sort(touches.begin(), touches.end(), [&](size_t a, size_t b) { return due(steps_[a]) < due(steps_[b]); });
    std::set<int> down;
    for (const size_t i : touches) {
        const InputEvent& e = steps_[i].event;
        const bool begins = e.type == InputEvent::Type::TouchBegin;
        // Both errors make the two sides equal: a begin while the finger is down (true, true), and
        // a move, end or cancel while it is up (false, false).
        if (begins == (down.count(e.finger) > 0)) {
            line   = steps_[i].line;
            reason = "touch " + std::to_string(e.finger) + (begins ? " is already down" : " is not down");
            return false;
        }
        if (begins) down.insert(e.finger);
        else if (e.type != InputEvent::Type::TouchMove) down.erase(e.finger);
    }
    return true;
}

// The result is in frames or in seconds depending on the step, so only steps of the same kind may
// be compared.
double InputScript::due(const Step& s) { return s.byFrame ? double(s.frame) : s.time; }

// Two queues, timed and framed, each sorted by when its steps fall due (file order for ties).
void InputScript::order() {
    for (size_t i = 0; i < steps_.size(); ++i) (steps_[i].byFrame ? byFrame_ : byTime_).push_back(i);
    auto earlier = [&](size_t a, size_t b) { return due(steps_[a]) < due(steps_[b]); };
    std::stable_sort(byTime_.begin(), byTime_.end(), earlier);
    std::stable_sort(byFrame_.begin(), byFrame_.end(), earlier);
}

void InputScript::collect(std::vector<InputEvent>& out) {
    // The releases of the last call's clicks go out before anything new: a click delivered in
    // frame 10 moves and presses then, and lifts in frame 11. A second click in frame 11 therefore
    // finds the button released before it presses again.
    out.insert(out.end(), releases_.begin(), releases_.end());
    releases_.clear();
    // The steps due this frame, delivered in file order.
    std::vector<size_t> dueNow;
    // A loop, since a long frame can make several steps due at once. The slack absorbs rounding in
    // the summed frame times: ten additions of 0.1 in double give 0.9999999999999999, and a step
    // at 1.0 is still due.
    while (nextByTime_ < byTime_.size() && steps_[byTime_[nextByTime_]].time <= elapsed_ + 1e-6)
        dueNow.push_back(byTime_[nextByTime_++]);
    while (nextByFrame_ < byFrame_.size() && steps_[byFrame_[nextByFrame_]].frame <= frames_)
        dueNow.push_back(byFrame_[nextByFrame_++]);
    // An index is a step's place in the file, so sorting merges the two queues: 4 and 7 from the
    // timed one and 5 from the framed one go out as 4, 5, 7.
    std::sort(dueNow.begin(), dueNow.end());
    for (const size_t index : dueNow) {
        Step& s = steps_[index];
        // Marked and counted before the click's target is looked up, so a click whose target
        // cannot be found counts as delivered and is not tried again.
        s.done = true;
        ++delivered_;
        if (!s.click) {
            out.push_back(s.event);
            continue;
        }
        const std::string where = file_ + ":" + std::to_string(s.line) + ": click: ";
        // Looked up when the click falls due rather than at loading, so the target may be an
        // object created while the script runs.
        Object* target = Engine::get().find(s.target);
        if (!target) {
            logError(where + "no active object at " + engine::quoted(s.target));
            continue;
        }
        glm::vec2 point;
        std::string error;
        if (!Input::locateTarget(*target, point, error)) {
            logError(where + error);
            continue;
        }
        out.push_back(InputEvent::pointerMove(point));
        out.push_back(InputEvent::buttonDown(s.event.button));
        releases_.push_back(InputEvent::buttonUp(s.event.button));
    }
    // Moved on after delivery, so the time added here counts from the next call on.
    elapsed_ += Engine::get().time().unscaledFrameTime();
    ++frames_;
}

}  // namespace engine
