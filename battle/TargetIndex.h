#pragma once
// Finds opponents for units without scanning every opponent.
//
// The answers are exactly those of a plain scan over the tag search (active objects of a tag in
// creation order): the nearest candidate, the first of equally near ones in that order. A grid
// over each tag's objects is rebuilt lazily: at most once per physics tick (units move between
// ticks, in the navigation step), when objects join or leave its tag or are switched on or off,
// and when an indexed object has moved since the grid was built. Counts of the melee units that
// target each opponent are rebuilt once per tick and kept up to date as units pick targets
// during the tick, so the spreading search costs no scan of the allies per candidate.
//
// A query from a position that is not finite finds nothing, as the plain scan does (no distance
// to it is ever smaller); a query far outside the armies scans the grid's entries instead of
// walking rings of empty cells.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Module.h"
#include "engine/core/Object.h"

namespace game {

class TargetIndex : public engine::Module {
public:
    const char* name() const override { return "target index"; }
    /// One attacker: its object, its current target (or null), whether it counts as a melee
    /// attacker (archers do not), and optionally its object's activity in the hierarchy and tag
    /// as the scan read them (with `tag` null, the index reads both from the object).
    struct AttackerRecord {
        const engine::Object* attacker = nullptr;
        const engine::Object* target = nullptr;
        bool melee = false;
        bool active = false;
        const std::string* tag = nullptr;
    };
    /// Appends every attacker to the list (a scan may leave out those without a melee target).
    /// It only reads, so it may read on the worker threads.
    using AttackerScan = std::function<void(std::vector<AttackerRecord>&)>;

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

    /// A unit that will search this tick: the tag it searches and where it stands.
    struct Searcher {
        const std::string* tag = nullptr;
        glm::vec3 from{0.f};
    };
    using SearcherScan = std::function<void(std::vector<Searcher>&)>;
    /// How to enumerate the units about to search (set once by the unit behaviour).
    void setSearcherScan(SearcherScan scan) { searcherScan_ = std::move(scan); }
    /// Gathers, on the worker threads, the nearest candidates of every searcher the scan lists,
    /// in order of distance (then creation). A later search from the same place, while the
    /// candidates and their places are still the same, walks that list instead of the grid and
    /// takes the first it accepts: the same answer, since acceptance (activity, the attacker
    /// counts) is still decided at the time of the search, one unit after another. With more
    /// than one thread this runs by itself at the first search of a tick that follows a burst of
    /// searches (an army choosing its first targets), when there are enough searchers.
    void prepareSearches();
    /// A unit tagged `allyTag` took `target`; keeps the counts of this tick exact. Call it after
    /// the unit's own target is set, so that a rebuild of the counts sees it once.
    void targetTaken(std::string_view allyTag, const engine::Object& target, bool melee);
    /// Says that since `before` (Transform::latestVersion() then) nothing moved but `turned`'s
    /// own rotation: when no indexed object can hang below it, the indexed places still hold and
    /// the next search need not read them all again.
    void turnedOnly(const engine::Object& turned, uint64_t before);
    /// Forget everything cached (nothing needs it for correct answers; it frees the memory).
    void invalidate();

private:
    struct Entry {
        engine::Object* object;
        glm::vec3       position;
        uint64_t        serial;
    };
    /// What a cache was built for; compared field by field.
    struct Stamp {
        uint64_t frame = ~0ull, tick = ~0ull, tags = ~0ull;
        bool operator==(const Stamp&) const = default;
    };
    /// A prepared search: where it was asked from, and its part of the candidate list.
    struct Prepared {
        glm::vec3 from{0.f};
        uint32_t first = 0, count = 0;
        bool complete = false;  ///< the list holds every candidate at a finite distance
    };
    struct Candidate {
        engine::Object* object;
        float distance;
        uint64_t serial;
    };
    struct Grid {
        Stamp stamp;
        uint64_t content = 0;  ///< counts up whenever a rebuild finds other entries or places
        uint64_t movesChecked = 0;  ///< the transform clock when the entries' places were last checked
        uint64_t rootsAt = ~0ull;   ///< the hierarchy clock when every entry was found to have no parent
        glm::vec2 origin{0.f};
        float cell = 4.f;
        int cols = 0, rows = 0;
        std::vector<uint32_t> start;  ///< cols × rows + 1 offsets into entries (counting sort)
        std::vector<Entry> entries;
        std::vector<Entry> offGrid;  ///< objects at no finite place or too far out to bin: scanned
        // Prepared searches, valid while `content` is `preparedContent` within the tick they were made in.
        uint64_t preparedContent = ~0ull;
        std::vector<Prepared> prepared;       ///< sorted by the place asked from (its bits)
        std::vector<Candidate> candidates;    ///< the prepared searches' lists, one after another
    };
    /// Attackers per target object: open addressing on the object's address, emptied in one
    /// step (a generation number) so that the recount of every tick allocates nothing.
    class CountTable {
    public:
        int get(const engine::Object* key) const;
        void add(const engine::Object* key);
        void clear();

    private:
        struct Slot {
            const engine::Object* key = nullptr;
            int count = 0;
            uint32_t generation = 0;
        };
        size_t slotOf(const engine::Object* key) const;
        void grow();
        std::vector<Slot> slots_;
        uint32_t generation_ = 1;
        size_t size_ = 0;
    };
    struct TagCounts {
        std::string tag;
        CountTable counts;
    };

    Stamp stamp() const;
    Stamp stamp(std::string_view tag) const;  ///< the same with the version of that tag alone
    bool moved(Grid& g) const;
    Grid& grid(std::string_view tag);
    /// Offers `take` the grid's entries around `from`, nearest rings of cells first, until
    /// `enough(d)` holds, d being a distance every entry not yet offered is beyond; far outside
    /// the grid every entry is offered. True when `enough` stopped it.
    template <class Take, class Enough>
    static bool walkRings(const Grid& g, const glm::vec3& from, const Take& take, const Enough& enough);
    template <class Accept>
    engine::Object* search(std::string_view tag, const glm::vec3& from, const Accept& accept);
    int fewestReachable(std::string_view tag, std::string_view allyTag, const glm::vec3* from);
    /// Up to `limit` nearest candidates of `g` from `from`, nearest (then earliest) first; true
    /// when they are all the candidates at a finite distance. Reads only the grid: thread-safe.
    static bool gather(const Grid& g, const glm::vec3& from, size_t limit, std::vector<Candidate>& out);
    const Prepared* preparedFor(const Grid& g, const glm::vec3& from) const;
    void prepareIfWorthIt();
    bool refreshCounts();
    bool countsFresh() const;  ///< the counts are this tick's and no counted tag changed since
    /// The counts of melee attackers tagged `allyTag` (fresh for this tick); null when none.
    const CountTable* countsOf(std::string_view allyTag);
    CountTable& countsFor(std::string_view allyTag);

    std::vector<std::pair<std::string, std::unique_ptr<Grid>>> grids_;  ///< a few tags: a list
    std::vector<TagCounts> counts_;  ///< per ally tag: melee attackers targeting each object
    Stamp countsStamp_;                      ///< frame and tick of the counts (tags unused)
    std::vector<uint64_t> countedVersions_;  ///< the counted tags' versions then, one per table
    AttackerScan scan_;
    std::vector<AttackerRecord> records_;
    SearcherScan searcherScan_;
    Stamp preparedAt_;  ///< frame and tick of the last preparation (tags unused)
    size_t searchesThisTick_ = 0;  ///< searches since preparedAt_
};

}  // namespace game
