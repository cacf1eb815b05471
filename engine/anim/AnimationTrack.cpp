/*
 * Samples keyframe tracks at a given time and reads them from JSON. Reading checks what sampling
 * relies on: at least one key, times from 0 up that do not decrease, one value per time and one
 * value width for the whole track. Sampling can then search the times and blend two neighbouring
 * values without looking at their kinds. Whether a named component or field exists is not checked
 * here; the names are only stored.
 */
#include "engine/anim/AnimationTrack.h"

#include <algorithm>

namespace engine {

glm::vec4 AnimationTrack::sample(float time) const {
    const size_t n = times.size();
    if (n == 0) return glm::vec4(0.f);
    // Outside the keys the end values hold. Past these two tests the time lies strictly between
    // the first and last key, so the search below finds a key that has another before it.
    if (time <= times.front() || n == 1) return values.front();
    if (time >= times.back()) return values.back();
    // The first key after `time`; keys are few, so a binary search beats any cursor.
    const size_t hi = size_t(std::upper_bound(times.begin(), times.end(), time) - times.begin());
    // Of several keys at the same time this is the last one, so two keys at one time make a jump:
    // with times 0, 1, 1, 2 and time 1, hi is 3, lo is 2 and the later value is returned.
    const size_t lo = hi - 1;
    // A bool track steps whatever its interpolation says, so it yields 0 or 1 and no fraction.
    if (width == 0 || interpolation == Interpolation::Step) return values[lo];
    const float span = times[hi] - times[lo];
    float u = span > 0.f ? (time - times[lo]) / span : 1.f;
    // Eases with zero slope at both keys: 0.25 becomes 0.0625 × 2.5 = 0.15625, while 0, 0.5 and 1
    // stay as they are.
    if (interpolation == Interpolation::Smooth) u = u * u * (3.f - 2.f * u);
    return values[lo] + (values[hi] - values[lo]) * u;
}

namespace {

// One key value: its width (0 for a bool) and its numbers.
bool readValue(const Json& j, glm::vec4& out, int& width, ReadContext& ctx) {
    // Lanes that a short value does not fill stay 0, so sample() can blend whole vectors of four.
    out = glm::vec4(0.f);
    if (j.is_boolean()) {
        width = 0;
        out.x = j.get<bool>() ? 1.f : 0.f;
        return true;
    }
    if (j.is_number()) {
        width = 1;
        return Codec<float>::read(out.x, j, ctx);
    }
    if (j.is_string()) {
        Color c;
        if (!Codec<Color>::read(c, j, ctx)) return false;
        // A colour counts as four numbers, so one track may mix colour strings with lists of four.
        width = 4;
        out = c.vec();
        return true;
    }
    if (j.is_array() && !j.empty() && j.size() <= 4) {
        width = int(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
            if (!j[i].is_number()) return ctx.fail("expected a list of 1 … 4 numbers");
            out[int(i)] = j[i].get<float>();
        }
        return true;
    }
    return ctx.fail("expected a bool, a number, a list of 1 … 4 numbers or a colour \"#rrggbb\"");
}

}  // namespace

// On failure the track is left partly filled, so use it only when this returns true.
bool AnimationTrack::read(AnimationTrack& t, const Json& j, ReadContext& ctx) {
    if (!j.is_object()) return ctx.fail("expected a track object");
    t = AnimationTrack{};
    t.jsonPath = ctx.path;
    // A misspelt key fails the read here instead of silently leaving a default in place.
    for (auto it = j.begin(); it != j.end(); ++it) {
        static const char* known[] = {"path", "property", "component", "field", "interpolation", "keys"};
        if (std::none_of(std::begin(known), std::end(known), [&](const char* k) { return it.key() == k; }))
            return ctx.at(it.key(), [&] { return ctx.fail("unknown key of a track"); });
    }
    if (j.contains("path") && !ctx.at("path", [&] { return Codec<std::string>::read(t.path, j["path"], ctx); }))
        return false;
    // With one spelling for the animated object itself, the empty() test on active tracks below
    // catches "." as well.
    if (t.path == ".") t.path.clear();

    int wantWidth = -1;  // -1: any width (field tracks)
    if (j.contains("property")) {
        if (j.contains("component") || j.contains("field"))
            return ctx.fail("a track has either \"property\" or \"component\" and \"field\"");
        std::string p;
        if (!ctx.at("property", [&] { return Codec<std::string>::read(p, j["property"], ctx); })) return false;
        if (p == "localPosition") t.target = TrackTarget::LocalPosition, wantWidth = 3;
        else if (p == "localRotation" || p == "localEulerAngles") t.target = TrackTarget::LocalRotation, wantWidth = 3;
        else if (p == "localScale") t.target = TrackTarget::LocalScale, wantWidth = 3;
        else if (p == "active") t.target = TrackTarget::Active, wantWidth = 0;
        else
            return ctx.at("property", [&] {
                return ctx.fail("unknown property " + engine::quoted(p) + " (localPosition, localRotation, localScale or active)");
            });
        if (t.target == TrackTarget::Active && t.path.empty())
            return ctx.at("path", [&] { return ctx.fail("the active flag is animated on children only"); });
    } else {
        if (!j.contains("component") || !j.contains("field"))
            return ctx.fail("a track needs \"property\", or \"component\" and \"field\"");
        t.target = TrackTarget::Field;
        if (!ctx.at("component", [&] { return Codec<std::string>::read(t.component, j["component"], ctx); })) return false;
        if (!ctx.at("field", [&] { return Codec<std::string>::read(t.field, j["field"], ctx); })) return false;
    }

    if (j.contains("interpolation")) {
        std::string s;
        if (!ctx.at("interpolation", [&] { return Codec<std::string>::read(s, j["interpolation"], ctx); })) return false;
        if (s == "linear") t.interpolation = Interpolation::Linear;
        else if (s == "step") t.interpolation = Interpolation::Step;
        else if (s == "smooth") t.interpolation = Interpolation::Smooth;
        else return ctx.at("interpolation", [&] { return ctx.fail("expected linear, step or smooth"); });
    }

    if (!j.contains("keys")) return ctx.fail("a track needs \"keys\"");
    return ctx.at("keys", [&] {
        const Json& keys = j["keys"];
        if (!keys.is_array() || keys.empty()) return ctx.fail("expected a list of keys [time, value]");
        for (size_t i = 0; i < keys.size(); ++i) {
            const bool ok = ctx.at(std::to_string(i), [&] {
                const Json& k = keys[i];
                if (!k.is_array() || k.size() != 2) return ctx.fail("expected a key [time, value]");
                float time = 0.f;
                if (!ctx.at("0", [&] { return Codec<float>::read(time, k[0], ctx); })) return false;
                if (time < 0.f) return ctx.at("0", [&] { return ctx.fail("key times are >= 0"); });
                // Equal times pass, which is how a track jumps between values; a smaller one would
                // break the binary search in sample().
                if (!t.times.empty() && time < t.times.back())
                    return ctx.at("0", [&] { return ctx.fail("key times must not decrease"); });
                glm::vec4 v;
                int w = 0;
                if (!ctx.at("1", [&] { return readValue(k[1], v, w, ctx); })) return false;
                if (wantWidth >= 0 && w != wantWidth)
                    return ctx.at("1", [&] {
                        return ctx.fail(wantWidth == 0 ? "expected true or false" : "expected a list of 3 numbers");
                    });
                // The first key fixes the width and the later ones must match it, since values are
                // blended lane by lane. A plain number and a list of one number both have width 1.
                if (t.times.empty()) t.width = w;
                else if (w != t.width)
                    return ctx.at("1", [&] { return ctx.fail("every key of a track has the same kind of value"); });
                // Both lists grow together, after all checks on the key, so an index into one fits
                // the other.
                t.times.push_back(time);
                t.values.push_back(v);
                return true;
            });
            if (!ok) return false;
        }
        return true;
    });
}

}  // namespace engine
