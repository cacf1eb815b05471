#pragma once
// One source of advertisements behind the advertising service (Advertising.h): the test
// provider drawn in the game window, or a scripted one for tests and headless runs.

#include <functional>
#include <string>
#include <string_view>

namespace engine {

/// How a shown advertisement ended.
enum class ShowResult { Failed, Skipped, Finished };

/// "failed", "skipped", "finished".
const char* showResultName(ShowResult result);

class AdProvider {
public:
    using Done = std::function<void(ShowResult)>;
    virtual ~AdProvider() = default;

    /// Whether an advertisement of the placement can be shown now.
    virtual bool isReady(std::string_view placement) = 0;
    /// Starts showing one; calls `done` exactly once when it ends (the service queues the
    /// result and hands it on in its own step of the frame, never inside this call).
    virtual void show(std::string_view placement, Done done) = 0;
    /// Advances what is on screen by `unscaledSeconds` of real time (the game may be paused).
    virtual void update(float /*unscaledSeconds*/) {}
    /// Something covers the game now (its input is blocked meanwhile).
    virtual bool showing() const { return false; }
};

}  // namespace engine
