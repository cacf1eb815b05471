#pragma once
// Private to the physics module: Bullet's dynamic-tree broadphase, with the pair search after a
// move done on a grid of our own.
//
// A battle moves thousands of unit capsules every step. In Bullet's broadphase each move walks
// both trees and offers every body it meets to the pair filter, which refuses nearly all: two
// passive bodies (neither a trigger nor dynamic, see PhysicsWorld::filterGroup) never pair. Here
// a move keeps every step of Bullet's own bookkeeping (the trees, the stages, the count of
// overlaps that paces the pair cleanup) but finds its overlaps on a uniform grid that mirrors
// every proxy's tree volume, and offers the filter only those whose filter groups may pair.
// Only new pairs need Bullet's order; when a move makes more than one, the trees are walked as
// before. So the pair cache, and everything that follows from its order, is exactly what Bullet's
// trees would give. A step's moves can be planned ahead on the workers (`planMoves`) with the same
// result, and passive bodies may keep looser tree volumes than Bullet's (`setLooseMargin`).

#include <cstdint>
#include <vector>

#include <btBulletCollisionCommon.h>

namespace engine {

class Broadphase final : public btDbvtBroadphase {
public:
    /// False when bodies of these two filter groups never pair (it must agree with the pair filter).
    using GroupTest = bool (*)(const void* context, int groupA, int groupB);
    Broadphase(GroupTest mayPair, const void* context) : mayPair_(mayPair), context_(context) {}

    btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType, void* userPtr,
                                   int group, int mask, btDispatcher* dispatcher) override;
    void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
    void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                 btDispatcher* dispatcher) override;
    void calculateOverlappingPairs(btDispatcher* dispatcher) override;

    /// A hint before a run of `setAabb` calls, which spend most of their time waiting for memory:
    /// brings what a move of this proxy will read toward the cache, in stages 1 … 3 issued some
    /// moves apart, each reading only what the stage before fetched (stage 1 reads the proxy and
    /// its collision object). With the move's new bounds, stages 2 and 3 are skipped for a move
    /// that stays inside its tree volume. Changes nothing.
    void prefetch(const btBroadphaseProxy* proxy, int stage, const btVector3* lo = nullptr,
                  const btVector3* hi = nullptr) const;

    /// One move of a run of `setAabb` calls planned ahead: the proxy and its new bounds.
    struct PlannedMove {
        btBroadphaseProxy* proxy;
        btVector3          lo, hi;
    };
    /// Before a run of `setAabb` calls with these proxies and bounds, in this order: works out on
    /// the workers what each move does to its tree volume and what its pair search meets (the
    /// others' volumes as they stand at that move: moved already if earlier in the run), so the
    /// calls that follow only keep Bullet's books and offer the pairs found. A call that differs
    /// from the plan, or any other change to the broadphase, ends the plan and the moves after it
    /// are searched one by one as without it. The pairs, their order and the overlap counts are
    /// the same either way. False when the run was not planned (too few moves, or too many that
    /// jump far or are very large).
    bool planMoves(const std::vector<PlannedMove>& moves);
    /// Proxies whose filter group has none of `activeBits` are given tree volumes `margin`
    /// wider than their bounds on each side when they move out of their volume, instead of
    /// Bullet's 5 cm: a body moved a little every step then changes the tree only every few steps.
    void setLooseMargin(btScalar margin, int activeBits) {
        looseMargin_ = margin;
        activeBits_ = activeBits;
    }
    /// Ends the plan, if any: the grid takes the volumes the planned moves left.
    void endPlan();

    /// Moves that walked the trees after all (more than one new pair, or a very large body),
    /// and moves answered from the grid.
    uint64_t treeWalks() const { return treeWalks_; }
    uint64_t gridSearches() const { return gridSearches_; }
    /// Moves whose search was done ahead in a plan, and plans ended early by a call that differed.
    uint64_t plannedSearches() const { return plannedSearches_; }
    uint64_t brokenPlans() const { return brokenPlans_; }

private:
    /// One proxy's copy of its tree volume and the cells it is entered in.
    struct Slot {
        btDbvtVolume volume;
        btDbvtProxy* proxy = nullptr;
        int  x0 = 0, z0 = 0, x1 = -1, z1 = -1;
        bool big = false;  ///< in `big_` instead of the cells
        int  group = 0;  ///< the proxy's filter group
    };
    struct Entry {
        btDbvtVolume volume;  ///< a copy, so a search reads only the cells' lists
        uint32_t     slot;
        int          cx, cz;  ///< the cell this entry stands for (buckets are shared by cells)
        int          group;   ///< the proxy's filter group
    };

    /// A proxy's slot is kept in its collision object's third user index (the world's own
    /// objects are the only clients; nothing else uses that index).
    static uint32_t slotOf(const btDbvtProxy* p) {
        return uint32_t(static_cast<const btCollisionObject*>(p->m_clientObject)->getUserIndex3());
    }
    /// Brings the grid to the proxy's tree volume. `entriesLater`: when its cells stay the same,
    /// the entries' copies of the volume are left to the pair search that follows (`moved`).
    void place(uint32_t slot, bool entriesLater = false);
    void unplace(uint32_t slot);
    size_t bucketIndex(int cx, int cz) const;  ///< the bucket a cell shares
    std::vector<Entry>& bucket(int cx, int cz);
    void walkTrees(btDbvtProxy* p);
    void moved(uint32_t slot);
    /// Offers the pairs of a move found by a search (as Bullet's tree walk would add them).
    void offer(btDbvtProxy* proxy, int overlaps, btDbvtProxy* const* found, size_t count);

    /// A planned move: what it does to its proxy's tree volume and what its search met.
    struct Plan {
        btDbvtVolume volume;  ///< the tree volume after the move
        btVector3    lo, hi;  ///< the bounds it was planned for
        btDbvtProxy* proxy = nullptr;
        uint32_t     slot = 0;
        uint32_t     chunk = 0, foundBegin = 0, foundEnd = 0;  ///< its pairs to offer, in planFound_
        int          overlaps = 0;
        btScalar     shift = 0;  ///< [Unit: m] how far the new volume reaches past the old one
        bool         collide = false;  ///< the tree volume changes and a search follows
        bool         big = false;      ///< the new volume is kept in `big_`: the trees are walked
        bool         jumper = false;   ///< it shifts farther than most (or it is big)
    };
    void searchPlanned(size_t k, std::vector<btDbvtProxy*>& found);
    void breakPlan();

    btScalar marginOf(const btBroadphaseProxy* p) const {
        return p->m_collisionFilterGroup & activeBits_ ? gDbvtMargin : looseMargin_;
    }
    btScalar looseMargin_ = gDbvtMargin;
    int      activeBits_ = 0;

    std::vector<Plan>     plan_;
    std::vector<uint32_t> planOf_;    ///< per slot: 1 + its index in plan_, 0 when not planned
    std::vector<uint32_t> jumpers_;   ///< indices in plan_
    std::vector<std::vector<btDbvtProxy*>> planFound_;  ///< per chunk of plan_
    btScalar reach_ = 0;              ///< [Unit: m] the farthest shift of a planned move but a jump
    size_t planNext_ = 0;             ///< the next planned call
    bool   planning_ = false;
    uint64_t plannedSearches_ = 0, brokenPlans_ = 0;

    GroupTest   mayPair_;
    const void* context_;
    std::vector<std::vector<Entry>> buckets_ = std::vector<std::vector<Entry>>(16384);
    std::vector<uint32_t> big_;
    std::vector<Slot>     slots_;
    std::vector<uint32_t> freeSlots_;
    std::vector<btDbvtProxy*> found_;
    std::vector<btDbvtProxy*> settling_;  ///< scratch of calculateOverlappingPairs
    uint64_t treeWalks_ = 0, gridSearches_ = 0;
};

}  // namespace engine
