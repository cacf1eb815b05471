#pragma once
// An advertising provider that answers every show at once from a script, for tests and
// headless runs (which never wait on a countdown):
//
//   "ready"                      every placement ready, every show finished
//   "never"                      nothing ready
//   "finished,skipped,failed"    ready while results remain; each show takes the next one,
//                                whatever its placement; when the list is used up nothing is
//                                ready any more
//
// It remembers the placements it showed, in order, for tests to read.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ads/AdProvider.h"

namespace engine {

class ScriptedAdProvider final : public AdProvider {
public:
    enum class Mode { Ready, Never, Sequence };

    explicit ScriptedAdProvider(Mode mode = Mode::Ready);
    explicit ScriptedAdProvider(std::vector<ShowResult> results);
    /// The script as written above; null with `error` naming the bad word.
    static std::unique_ptr<ScriptedAdProvider> parse(std::string_view script, std::string& error);

    bool isReady(std::string_view placement) override;
    void show(std::string_view placement, Done done) override;

    /// Results still to give (Sequence mode).
    size_t remaining() const { return results_.size() - next_; }
    /// Placements shown, in order.
    const std::vector<std::string>& shown() const { return shown_; }
    /// Placements asked whether they were ready, in order.
    const std::vector<std::string>& asked() const { return asked_; }

private:
    Mode                     mode_;
    std::vector<ShowResult>  results_;
    size_t                   next_ = 0;
    std::vector<std::string> shown_, asked_;
};

}  // namespace engine
