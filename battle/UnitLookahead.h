#pragma once
// Asks the caches ahead of time for what the units' physics ticks will read.
//
// A unit's tick reads a dozen objects scattered over memory (its target, nav agent, animator,
// health bar, dust, audio source, and the shared blocks its references go through), one after
// another, each a wait on memory. The units tick in the same order every tick, so the places the
// unit a few steps further along read in the last tick are where it will read in this one: each
// unit, as its tick begins, asks for those and leaves its own for the next tick. Only hints: an
// address is never read through, so one left from a unit removed since costs nothing but a fetch.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/Module.h"

namespace game {

class UnitLookahead : public engine::Module {
public:
    const char* name() const override { return "unit lookahead"; }

    /// The places one unit's tick reads, as it left them.
    struct Places {
        static constexpr size_t capacity = 24;
        Places() {}  // the addresses are written before they are read: not cleared
        std::array<const void*, capacity> at;
        size_t count = 0;
        /// Adds `p`'s cache line, unless it is null or the line added just before.
        void add(const void* p) {
            const uintptr_t line = reinterpret_cast<uintptr_t>(p) >> 6;
            if (!p || count == capacity || (count && reinterpret_cast<uintptr_t>(at[count - 1]) >> 6 == line)) return;
            at[count++] = p;
        }
    };

    static UnitLookahead& get();

    /// A unit's tick `tick` begins: asks the caches for the places that the unit `ahead` steps
    /// further along in this tick's order read in the last tick, and gives this unit's record
    /// for the next tick, emptied.
    Places& begin(uint64_t tick);

    /// [Unit: units] how far along the order to fetch. With workers, much of what a tick reads was
    /// just written by other cores, which takes longer to arrive than from memory: 8 units ahead
    /// (about 3 µs) rather than 4.
    static constexpr size_t ahead = 8;

private:
    uint64_t tick_ = ~0ull;
    std::vector<Places> last_, now_;
};

}  // namespace game
