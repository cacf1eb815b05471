#pragma once
// Finds opponents for units without scanning every opponent.
//
// The answers are exactly those of a plain scan over the tag search (active objects of a tag in
// creation order): the nearest candidate, the first of equally near ones in that order. A grid
// over each tag's objects is rebuilt lazily, at most once per physics tick (units move between
// ticks, in the navigation step) or when objects join or leave a tag. Counts of the melee units
// that target each opponent are rebuilt once per tick and kept up to date as units pick targets
// during the tick, so the spreading search costs no scan of the allies per candidate.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Module.h"
#include "engine/core/Object.h"

namespace game {

class TargetIndex : public engine::Module {
public:
    /// Reports every attacker: its object, its current target (or null) and whether it counts
    /// as a melee attacker (archers do not).
    using AttackerVisitor = std::function<void(const engine::Object& attacker, const engine::Object* target, bool melee)>;
    using AttackerScan = std::function<void(const AttackerVisitor&)>;

    static TargetIndex& get();

    /// The nearest active object tagged `tag` to `from`; null when there is none.
    engine::Object* nearest(std::string_view tag, const glm::vec3& from);
    /// The nearest active object tagged `tag` that fewer than `cap` melee units tagged `allyTag`
    /// target; null when every one has reached the cap.
    engine::Object* nearestUnderCap(std::string_view tag, const glm::vec3& from, std::string_view allyTag, int cap);
    /// The spreading search: the nearest opponent that fewer than `cap` melee allies target; when
    /// none, the cap rises by one per failed pass, for at most `maxPasses` passes. Returns null
    /// (and `cap` raised by `maxPasses`) when every pass failed.
    engine::Object* spreadingTarget(std::string_view tag, const glm::vec3& from, std::string_view allyTag, int& cap,
                                    int maxPasses = 300);
    /// The fewest melee units tagged `allyTag` that target any one active object tagged `tag`;
    /// -1 when no object carries `tag`.
    int fewestAttackers(std::string_view tag, std::string_view allyTag);
    /// Melee units tagged `allyTag` whose target is `target`.
    int attackers(std::string_view allyTag, const engine::Object& target);

    /// How to enumerate the attackers (set once by the unit behaviour).
    void setAttackerScan(AttackerScan scan) { scan_ = std::move(scan); }
    /// A unit tagged `allyTag` took `target`; keeps the counts of this tick exact.
    void targetTaken(std::string_view allyTag, const engine::Object& target, bool melee);
    /// Forget everything cached (tests move objects between queries).
    void invalidate();

private:
    struct Entry {
        engine::Object* object;
        glm::vec3       position;
        uint64_t        serial;
    };
    struct Grid {
        uint64_t stamp = ~0ull;
        glm::vec2 origin{0.f};
        float cell = 4.f;
        int cols = 0, rows = 0;
        std::vector<uint32_t> start;  ///< cols × rows + 1 offsets into entries (counting sort)
        std::vector<Entry> entries;
    };
    using Filter = std::function<bool(const engine::Object&)>;

    uint64_t stamp() const;
    Grid& grid(std::string_view tag);
    engine::Object* search(std::string_view tag, const glm::vec3& from, const Filter& accept);
    void refreshCounts();

    std::unordered_map<std::string, Grid> grids_;
    // counts_[allyTag][target] = melee attackers of that tag targeting that object
    std::unordered_map<std::string, std::unordered_map<const engine::Object*, int>> counts_;
    uint64_t countsStamp_ = ~0ull;
    AttackerScan scan_;
};

}  // namespace game
