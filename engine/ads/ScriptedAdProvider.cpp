/*
 * Answers each show inside the call itself, from a fixed mode or from a list of results. In a
 * sequence, `next_` is the cursor that both methods share: isReady only compares it with the
 * list's size and show alone moves it, so asking repeatedly uses up nothing.
 */
#include "engine/ads/ScriptedAdProvider.h"

#include <algorithm>

namespace engine {

ScriptedAdProvider::ScriptedAdProvider(Mode mode) : mode_(mode) {}

ScriptedAdProvider::ScriptedAdProvider(std::vector<ShowResult> results)
    : mode_(Mode::Sequence), results_(std::move(results)) {}

std::unique_ptr<ScriptedAdProvider> ScriptedAdProvider::parse(std::string_view script, std::string& error) {
    if (script == "ready") return std::make_unique<ScriptedAdProvider>(Mode::Ready);
    if (script == "never") return std::make_unique<ScriptedAdProvider>(Mode::Never);
    std::vector<ShowResult> results;
    size_t start = 0;
    // With `<=`, a trailing comma gets one more pass, whose empty word is refused: "finished,"
    // fails on its second word, and an empty script on its first.
    while (start <= script.size()) {
        const size_t comma = std::min(script.find(',', start), script.size());
        const std::string_view word = script.substr(start, comma - start);
        if (word == "finished") results.push_back(ShowResult::Finished);
        else if (word == "skipped") results.push_back(ShowResult::Skipped);
        else if (word == "failed") results.push_back(ShowResult::Failed);
        else {
            error = "advertising script: \"" + std::string(word) +
                    "\" is not ready, never or a list of finished, skipped and failed";
            return nullptr;
        }
        start = comma + 1;
    }
    return std::make_unique<ScriptedAdProvider>(std::move(results));
}

bool ScriptedAdProvider::isReady(std::string_view placement) {
    asked_.emplace_back(placement);
    switch (mode_) {
        case Mode::Ready: return true;
        case Mode::Never: return false;
        case Mode::Sequence: return next_ < results_.size();
    }
    return false;
}

void ScriptedAdProvider::show(std::string_view placement, Done done) {
    ShowResult result = ShowResult::Failed;  // shown while nothing was ready
    if (mode_ == Mode::Ready) result = ShowResult::Finished;
    else if (mode_ == Mode::Sequence && next_ < results_.size()) result = results_[next_++];
    // Recorded before `done` runs, and for failed shows too, so the callback already finds its own
    // placement in the list.
    shown_.emplace_back(placement);
    if (done) done(result);
}

}  // namespace engine
