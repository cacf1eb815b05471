#include "battle/UnitLookahead.h"

#include "engine/core/Engine.h"

namespace game {

UnitLookahead& UnitLookahead::get() { return engine::Engine::get().module<UnitLookahead>(); }

UnitLookahead::Places& UnitLookahead::begin(uint64_t tick) {
    if (tick != tick_) {
        tick_ = tick;
        last_.swap(now_);
        now_.clear();
        // The first units of the tick have nobody before them to ask for their places.
        for (size_t i = 0; i < ahead && i < last_.size(); ++i)
            for (size_t k = 0; k < last_[i].count; ++k) __builtin_prefetch(last_[i].at[k]);
    }
    const size_t place = now_.size();
    if (place + ahead < last_.size()) {
        const Places& next = last_[place + ahead];
        for (size_t k = 0; k < next.count; ++k) __builtin_prefetch(next.at[k]);
    }
    Places& mine = now_.emplace_back();
    return mine;
}

}  // namespace game
