/*
 * Builds a clip from JSON, either from an object already parsed or from a content file found by
 * name. loadAsset finds and parses the file, then read checks the clip's keys, reads tracks and
 * events, and settles the length last because its default comes from the tracks. Reading stops at
 * the first fault, with the reason kept in the context, and unknown keys count as faults, so a
 * misspelt key is reported rather than ignored.
 */
#include "engine/anim/AnimationClip.h"

#include <algorithm>

namespace engine {

namespace {

bool readEvent(AnimationEvent& e, const Json& j, ReadContext& ctx) {
    if (!j.is_object()) return ctx.fail("expected an event {\"at\": …, \"call\": …}");
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "at" && it.key() != "call" && it.key() != "arg")
            return ctx.at(it.key(), [&] { return ctx.fail("unknown key of an event"); });
    // Kept while the context still points at this event: AnimationSystem names this path when no
    // behaviour has the operation.
    e.jsonPath = ctx.path;
    if (!j.contains("at") || !j.contains("call")) return ctx.fail("an event needs \"at\" and \"call\"");
    if (!ctx.at("at", [&] { return Codec<float>::read(e.at, j["at"], ctx); })) return false;
    if (e.at < 0.f || e.at > 1.f) return ctx.at("at", [&] { return ctx.fail("an event's time lies in 0 … 1"); });
    if (!ctx.at("call", [&] { return Codec<std::string>::read(e.operation, j["call"], ctx); })) return false;
    if (e.operation.empty()) return ctx.at("call", [&] { return ctx.fail("expected an operation name"); });
    if (j.contains("arg")) {
        const Json& a = j["arg"];
        if (a.is_boolean()) e.arg = a.get<bool>();
        else if (a.is_number_integer()) e.arg = a.get<int>();
        else if (a.is_number()) e.arg = a.get<float>();
        else if (a.is_string()) e.arg = a.get<std::string>();
        else return ctx.at("arg", [&] { return ctx.fail("expected an int, float, bool or string"); });
    }
    return true;
}

}  // namespace

// On false the clip may be partly filled, so the caller should discard it, as loadAsset does.
bool AnimationClip::read(AnimationClip& clip, const Json& j, ReadContext& ctx) {
    if (!j.is_object()) return ctx.fail("expected a clip object");
    clip.file = ctx.file;
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "length" && it.key() != "tracks" && it.key() != "events")
            return ctx.at(it.key(), [&] { return ctx.fail("unknown key of a clip"); });
    if (j.contains("tracks")) {
        const Json& list = j["tracks"];
        const bool ok = ctx.at("tracks", [&] {
            if (!list.is_array()) return ctx.fail("expected a list of tracks");
            clip.tracks.resize(list.size());
            for (size_t i = 0; i < list.size(); ++i)
                if (!ctx.at(std::to_string(i), [&] { return AnimationTrack::read(clip.tracks[i], list[i], ctx); }))
                    return false;
            return true;
        });
        if (!ok) return false;
    }
    if (j.contains("events")) {
        const Json& list = j["events"];
        const bool ok = ctx.at("events", [&] {
            if (!list.is_array()) return ctx.fail("expected a list of events");
            clip.events.resize(list.size());
            for (size_t i = 0; i < list.size(); ++i)
                if (!ctx.at(std::to_string(i), [&] { return readEvent(clip.events[i], list[i], ctx); })) return false;
            return true;
        });
        if (!ok) return false;
        // The stable sort keeps events with equal times in the order of the file. Each `jsonPath`
        // still holds the index from the file, not the sorted one.
        std::stable_sort(clip.events.begin(), clip.events.end(),
                         [](const AnimationEvent& a, const AnimationEvent& b) { return a.at < b.at; });
    }
    float last = 0.f;
    for (const auto& t : clip.tracks) last = std::max(last, t.lastKeyTime());
    // Last keys at 0.5 and 1.2 give a length of 1.2; with no tracks, or no key after 0, it is 1,
    // so the length stays above zero.
    clip.length = last > 0.f ? last : 1.f;
    if (j.contains("length")) {
        // A given length replaces the derived one and may be shorter than the last key; only zero
        // and below are refused.
        if (!ctx.at("length", [&] { return Codec<float>::read(clip.length, j["length"], ctx); })) return false;
        if (clip.length <= 0.f) return ctx.at("length", [&] { return ctx.fail("a clip's length is > 0"); });
    }
    return true;
}

std::shared_ptr<AnimationClip> AnimationClip::loadAsset(std::string_view name, std::string& error) {
    std::filesystem::path file;
    if (!contentFile("anim/clips", name, ".json", file, error)) return nullptr;
    Json j;
    if (!readJsonFile(file, j, error)) return nullptr;
    auto clip = std::make_shared<AnimationClip>();
    ReadContext ctx;
    // Set before read, which copies it into the clip for later messages.
    ctx.file = contentRelative(file);
    if (!read(*clip, j, ctx)) {
        error = ctx.error;
        return nullptr;
    }
    return clip;
}

}  // namespace engine
