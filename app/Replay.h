#pragma once
// Recordings of runs (`--record FILE`) and their playback (`--replay FILE`).
//
// A recording is an input script (engine/input/InputScript.h) of every input event the run
// applied, each with the frame it was applied in, plus what the run started from:
//
//   {"replay": {"version": 1, "seed": 1, "contentHash": "9f0c…", "scene": "Green Valley",
//               "size": [1280, 720], "prefs": [{"key": "level", "int": 0}, …],
//               "frameTimes": [[0.016666668, 600], [0.0071, 1]]},
//    "events": [
//     {"frame": 41, "type": "pointer", "position": [640.0, 360.0]},
//     …]}
//
// "frameTimes" holds every frame's unscaled time in order, as runs of equal times [time, count]
// (a headless run is one run; a window's are as measured). "prefs" is the preference store as
// it was before the first frame; a replay plays on a store of its own made from it, so the
// player's store is never touched. Played back with the same content, the run comes out the
// same frame for frame: the same battle lines, the same final state dump. A recording made with
// other content says so and plays on.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Module.h"
#include "engine/input/InputScript.h"

namespace engine {
class Engine;
}

namespace app {

/// 16 hex digits over every file under `dir`: relative paths and bytes, in path order.
std::string contentHash(const std::filesystem::path& dir);

struct ReplayStart {
    uint64_t    seed = 1;
    std::string contentHash;
    std::string scene;            ///< the first scene
    int         width = 1280;     ///< [Unit: px] screen size the pointer positions refer to
    int         height = 720;
    std::string prefsJson = "[]"; ///< the store's entries, as the file writes them
};

/// The current preference store's entries as a recording's "prefs" list.
std::string prefsSnapshot();
/// Writes a recording's "prefs" into the current store (a fresh one); false on a bad list.
bool restorePrefs(const std::string& prefsJson, std::string& error);

/// Notes every frame's time and every applied input event; `write` saves the recording.
class ReplayRecorder final : public engine::Module {
public:
    static ReplayRecorder& install(engine::Engine& engine, std::filesystem::path file, ReplayStart start);

    int  order() const override { return -300; }  ///< before the input module applies the frame's events
    void frameInput() override;
    /// Saves what was recorded so far; false with `error` when the file cannot be written.
    bool write(std::string& error) const;
    int  frames() const { return int(frameCount_); }

private:
    std::filesystem::path file_;
    ReplayStart start_;
    std::vector<std::pair<float, int64_t>> frameTimes_;  ///< runs of equal frame times
    std::vector<std::string> events_;
    int64_t frameCount_ = 0;
};

struct Replay {
    ReplayStart start;
    std::vector<float> frameTimes;  ///< [Unit: s] one per frame
    std::string file;
    std::string text;               ///< the whole file, for the input script
};

/// Reads a recording; nothing, with `error` naming the file and what is wrong, when it is not one.
std::optional<Replay> loadReplay(const std::filesystem::path& file, std::string& error);

/// How a replay plays in a window. Its keys steer it and never reach the game: space pauses and
/// resumes, "-" halves the speed and "=" or "+" doubles it (from 1/8 to 8 times), "r" starts it
/// again. Each real frame runs the whole recorded frames that the recorded time owed allows, so a
/// slowed replay shows the same frame a few times and a fast one runs several per real frame.
class ReplayPlayback {
public:
    static constexpr float  minSpeed = 0.125f, maxSpeed = 8.f;
    static constexpr double maxOwed = 0.5;  ///< [Unit: s] a stall is not caught up beyond this
    static constexpr int    maxBurst = 64;  ///< recorded frames run in one real frame at most

    /// A key pressed in the window; true when it steered the playback.
    bool key(const std::string& name);
    /// How many recorded frames to run now, from `next` on, `real` seconds after the last call.
    int framesDue(float real, const std::vector<float>& frameTimes, size_t next);
    /// Whether "r" was pressed since the last `restarted`.
    bool restartAsked() const { return restart_; }
    void restarted() { restart_ = false, owed_ = 0; }
    bool  paused() const { return paused_; }
    float speed() const { return speed_; }
    /// "paused, speed 0.5x", "playing, speed 2x".
    std::string status() const;

private:
    bool   paused_ = false;
    float  speed_ = 1.f;  ///< recorded time played per real second
    bool   restart_ = false;
    double owed_ = 0;     ///< [Unit: s] recorded time still to play
};

}  // namespace app
