#include "engine/ads/Advertising.h"

#include "engine/core/Engine.h"
#include "engine/input/Input.h"

namespace engine {

const char* showResultName(ShowResult result) {
    switch (result) {
        case ShowResult::Failed: return "failed";
        case ShowResult::Skipped: return "skipped";
        case ShowResult::Finished: return "finished";
    }
    return "unknown";
}

Advertising::Advertising() = default;

Advertising::~Advertising() {
    // Results not yet handed on are dropped with the engine; a provider that ends a show
    // later finds the queue through its own reference and changes nothing.
    pending_->clear();
}

Advertising& Advertising::get() { return Engine::get().module<Advertising>(); }

void Advertising::setProvider(std::unique_ptr<AdProvider> provider) {
    provider_ = std::move(provider);
    updateInputBlock();
}

bool Advertising::isReady(std::string_view placement) const { return provider_ && provider_->isReady(placement); }

void Advertising::show(std::string_view placement) { show(placement, ShowOptions{}); }

void Advertising::show(std::string_view placement, ShowOptions options) {
    std::weak_ptr<std::deque<Pending>> queue = pending_;
    auto callback = std::move(options.resultCallback);
    if (!provider_) {
        pending_->push_back({std::move(callback), ShowResult::Failed});
        return;
    }
    // The provider's "done" may run at once or frames later; either way the result waits here.
    auto once = std::make_shared<bool>(false);
    provider_->show(placement, [queue, callback, once](ShowResult result) {
        if (*once) return;  // a provider that reports twice pays nothing twice
        *once = true;
        if (auto q = queue.lock()) q->push_back({callback, result});
    });
    updateInputBlock();
}

bool Advertising::showing() const { return provider_ && provider_->showing(); }

void Advertising::updateInputBlock() {
    if (!Engine::exists()) return;
    Input& input = Input::get();
    if (showing()) {
        holdBlockUntilRelease_ = true;
    } else if (holdBlockUntilRelease_) {
        // The click that closed the panel is still on its way (held, or released this frame):
        // keep it from the game.
        bool held = !input.touches().empty();
        for (int b = 0; b < Input::buttonCount; ++b) held = held || input.button(b) || input.buttonUp(b);
        if (!held) holdBlockUntilRelease_ = false;
    }
    input.setGameInputBlocked(showing() || holdBlockUntilRelease_);
}

void Advertising::frameInput() {
    if (provider_) provider_->update(Engine::get().time().unscaledFrameTime());
    updateInputBlock();
    // Callbacks may show the next advertisement; results of those wait for the next frame.
    std::deque<Pending> now;
    now.swap(*pending_);
    for (Pending& p : now)
        if (p.callback) p.callback(p.result);
}

}  // namespace engine
