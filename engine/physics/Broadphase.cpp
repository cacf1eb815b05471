#include "engine/physics/Broadphase.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

constexpr float cellSize = 2.f;     // [Unit: m] about two unit capsules across
constexpr int   bigSpan = 8;        // volumes wider than this many cells are kept in one list
constexpr float farAway = 1e6f;     // [Unit: m] volumes beyond this are kept in that list, too

int cellOf(float x) { return int(std::floor(x / cellSize)); }

bool finiteVolume(const btDbvtVolume& v) {
    for (int i = 0; i < 3; ++i)
        if (!(std::abs(v.Mins()[i]) < farAway) || !(std::abs(v.Maxs()[i]) < farAway)) return false;
    return true;
}

// Bullet's stage lists (doubly linked through the proxies' links).
void listAppend(btDbvtProxy* item, btDbvtProxy*& list) {
    item->links[0] = nullptr;
    item->links[1] = list;
    if (list) list->links[0] = item;
    list = item;
}

void listRemove(btDbvtProxy* item, btDbvtProxy*& list) {
    if (item->links[0]) item->links[0]->links[1] = item->links[1];
    else list = item->links[1];
    if (item->links[1]) item->links[1]->links[0] = item->links[0];
}

// What Bullet's own tree walk does with each overlap it finds.
struct TreeCollider final : btDbvt::ICollide {
    explicit TreeCollider(btDbvtBroadphase& b) : broadphase(b) {}
    void Process(const btDbvtNode* a, const btDbvtNode* b) override {
        if (a == b) return;
        broadphase.m_paircache->addOverlappingPair(static_cast<btDbvtProxy*>(a->data), static_cast<btDbvtProxy*>(b->data));
        ++broadphase.m_newpairs;
    }
    btDbvtBroadphase& broadphase;
};

}  // namespace

btBroadphaseProxy* Broadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType,
                                           void* userPtr, int group, int mask, btDispatcher* dispatcher) {
    btBroadphaseProxy* proxy = btDbvtBroadphase::createProxy(aabbMin, aabbMax, shapeType, userPtr, group, mask, dispatcher);
    uint32_t slot;
    if (!freeSlots_.empty()) {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        slot = uint32_t(slots_.size());
        slots_.emplace_back();
    }
    Slot& s = slots_[slot];
    s = Slot{};
    s.proxy = static_cast<btDbvtProxy*>(proxy);
    s.group = s.proxy->m_collisionFilterGroup;
    static_cast<btCollisionObject*>(userPtr)->setUserIndex3(int(slot));
    place(slot);
    return proxy;
}

void Broadphase::destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
    const uint32_t slot = slotOf(static_cast<btDbvtProxy*>(proxy));
    unplace(slot);
    slots_[slot].proxy = nullptr;
    freeSlots_.push_back(slot);
    btDbvtBroadphase::destroyProxy(proxy, dispatcher);
}

void Broadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
    // Proxies that stood still for a while move to the fixed tree, with their tight bounds.
    settling_.clear();
    for (btDbvtProxy* p = m_stageRoots[(m_stageCurrent + 1) % STAGECOUNT]; p; p = p->links[1]) settling_.push_back(p);
    btDbvtBroadphase::calculateOverlappingPairs(dispatcher);
    for (btDbvtProxy* p : settling_) place(slotOf(p));
}

void Broadphase::setAabb(btBroadphaseProxy* absproxy, const btVector3& aabbMin, const btVector3& aabbMax,
                         btDispatcher* /*dispatcher*/) {
    btDbvtProxy* proxy = static_cast<btDbvtProxy*>(absproxy);
    // Bullet's update of the trees and stages, as it is; then the pair search.
    btDbvtVolume aabb = btDbvtVolume::FromMM(aabbMin, aabbMax);
    bool docollide = false;
    if (proxy->stage == STAGECOUNT) {  // fixed → dynamic tree
        m_sets[1].remove(proxy->leaf);
        proxy->leaf = m_sets[0].insert(aabb, proxy);
        docollide = true;
    } else {
        ++m_updates_call;
        if (Intersect(proxy->leaf->volume, aabb)) {  // moving
            const btVector3 delta = aabbMin - proxy->m_aabbMin;
            btVector3 velocity(((proxy->m_aabbMax - proxy->m_aabbMin) / 2) * m_prediction);
            if (delta[0] < 0) velocity[0] = -velocity[0];
            if (delta[1] < 0) velocity[1] = -velocity[1];
            if (delta[2] < 0) velocity[2] = -velocity[2];
            if (m_sets[0].update(proxy->leaf, aabb, velocity, gDbvtMargin)) {
                ++m_updates_done;
                docollide = true;
            }
        } else {  // teleporting
            m_sets[0].update(proxy->leaf, aabb);
            ++m_updates_done;
            docollide = true;
        }
    }
    listRemove(proxy, m_stageRoots[proxy->stage]);
    proxy->m_aabbMin = aabbMin;
    proxy->m_aabbMax = aabbMax;
    proxy->stage = m_stageCurrent;
    listAppend(proxy, m_stageRoots[m_stageCurrent]);
    if (docollide) {
        const uint32_t slot = slotOf(proxy);
        // The search that follows passes every cell entry of this proxy: it brings their copies
        // of the volume up to date on its way, instead of a walk of its own.
        place(slot, /*entriesLater*/ !m_deferedcollide);
        m_needcleanup = true;
        if (!m_deferedcollide) moved(slot);
    }
}

void Broadphase::prefetch(const btBroadphaseProxy* absproxy, int stage) const {
    const btDbvtProxy* proxy = static_cast<const btDbvtProxy*>(absproxy);
    if (!proxy) return;
    const uint32_t slot = slotOf(proxy);
    if (slot >= slots_.size()) return;
    const Slot& s = slots_[slot];
    if (stage == 1) {  // its tree leaf, its neighbours in the stage list, its slot
        __builtin_prefetch(proxy->leaf);
        if (proxy->links[0]) __builtin_prefetch(proxy->links[0]);
        if (proxy->links[1]) __builtin_prefetch(proxy->links[1]);
        __builtin_prefetch(&s);
        return;
    }
    // What taking the leaf out of its tree touches: its parent, then its sibling and grandparent.
    if (const btDbvtNode* parent = proxy->leaf ? proxy->leaf->parent : nullptr) {
        if (stage == 2) {
            __builtin_prefetch(parent);
        } else {
            __builtin_prefetch(parent->childs[0] == proxy->leaf ? parent->childs[1] : parent->childs[0]);
            if (parent->parent) __builtin_prefetch(parent->parent);
        }
    }
    if (s.big || s.x1 < s.x0) return;
    // The lists of (at most four of) its cells, then their first entries.
    for (int cz = s.z0; cz <= std::min(s.z1, s.z0 + 1); ++cz)
        for (int cx = s.x0; cx <= std::min(s.x1, s.x0 + 1); ++cx) {
            const std::vector<Entry>& list = buckets_[bucketIndex(cx, cz)];
            if (stage == 2) {
                __builtin_prefetch(&list);
                continue;
            }
            const char* data = reinterpret_cast<const char*>(list.data());
            const size_t bytes = list.size() * sizeof(Entry);
            for (size_t at = 0; at < bytes && at < 8 * 64; at += 64) __builtin_prefetch(data + at);
        }
}

void Broadphase::walkTrees(btDbvtProxy* proxy) {
    TreeCollider collider(*this);
    m_sets[1].collideTTpersistentStack(m_sets[1].m_root, proxy->leaf, collider);
    m_sets[0].collideTTpersistentStack(m_sets[0].m_root, proxy->leaf, collider);
}

// Bullet's tree walk after a move, answered from the grid: every other proxy whose tree volume
// meets this one's counts as an overlap found, and those whose groups may pair are offered to
// the pair filter.
void Broadphase::moved(uint32_t slot) {
    const Slot& own = slots_[slot];
    btDbvtProxy* proxy = own.proxy;
    if (own.big) {  // a large body (a ground moved by code): the trees know best
        ++treeWalks_;
        walkTrees(proxy);
        return;
    }
    ++gridSearches_;
    const btDbvtVolume& v = own.volume;
    const int ownGroup = proxy->m_collisionFilterGroup;
    int overlaps = 0;
    found_.clear();
    auto meet = [&](uint32_t other, int otherGroup) {
        ++overlaps;
        if (mayPair_(context_, otherGroup, ownGroup) &&
            m_paircache->needsBroadphaseCollision(slots_[other].proxy, proxy))
            found_.push_back(slots_[other].proxy);
    };
    for (uint32_t other : big_)
        if (other != slot && Intersect(slots_[other].volume, v)) meet(other, slots_[other].group);
    for (int cz = own.z0; cz <= own.z1; ++cz)
        for (int cx = own.x0; cx <= own.x1; ++cx)
            for (Entry& e : bucket(cx, cz)) {
                if (e.slot == slot) {
                    if (e.cx == cx && e.cz == cz) e.volume = v;  // see place
                    continue;
                }
                if (e.cx != cx || e.cz != cz || !Intersect(e.volume, v)) continue;
                // A volume over several cells counts once: in the cell of the overlap's low corner.
                if (cellOf(std::max(e.volume.Mins().x(), v.Mins().x())) != cx ||
                    cellOf(std::max(e.volume.Mins().z(), v.Mins().z())) != cz)
                    continue;
                meet(e.slot, e.group);
            }
    int fresh = 0;
    for (btDbvtProxy* other : found_)
        if (!m_paircache->findPair(other, proxy)) ++fresh;
    if (fresh > 1) {  // the new pairs' order is the trees' order
        ++treeWalks_;
        walkTrees(proxy);
        return;
    }
    m_newpairs += overlaps;
    for (btDbvtProxy* other : found_) m_paircache->addOverlappingPair(other, proxy);
}

// ---- the grid -----------------------------------------------------------------------------------

size_t Broadphase::bucketIndex(int cx, int cz) const {
    const uint32_t h = (uint32_t(cx) * 73856093u) ^ (uint32_t(cz) * 19349663u);
    return h & uint32_t(buckets_.size() - 1);
}

std::vector<Broadphase::Entry>& Broadphase::bucket(int cx, int cz) { return buckets_[bucketIndex(cx, cz)]; }

void Broadphase::place(uint32_t slot, bool entriesLater) {
    Slot& s = slots_[slot];
    const btDbvtVolume& v = s.proxy->leaf->volume;
    s.volume = v;
    int x0 = 0, z0 = 0, x1 = -1, z1 = -1;
    bool big = true;
    if (finiteVolume(v)) {
        x0 = cellOf(v.Mins().x());
        z0 = cellOf(v.Mins().z());
        x1 = cellOf(v.Maxs().x());
        z1 = cellOf(v.Maxs().z());
        big = x1 - x0 >= bigSpan || z1 - z0 >= bigSpan;
    }
    const bool placed = s.big || s.x1 >= s.x0;
    if (placed && s.big == big && (big || (s.x0 == x0 && s.z0 == z0 && s.x1 == x1 && s.z1 == z1))) {
        if (big || entriesLater) return;
        for (int cz = z0; cz <= z1; ++cz)
            for (int cx = x0; cx <= x1; ++cx)
                for (Entry& e : bucket(cx, cz))
                    if (e.slot == slot && e.cx == cx && e.cz == cz) {
                        e.volume = v;
                        break;
                    }
        return;
    }
    unplace(slot);
    s.big = big;
    if (big) {
        big_.push_back(slot);
        return;
    }
    s.x0 = x0, s.z0 = z0, s.x1 = x1, s.z1 = z1;
    for (int cz = z0; cz <= z1; ++cz)
        for (int cx = x0; cx <= x1; ++cx) bucket(cx, cz).push_back({v, slot, cx, cz, s.group});
}

void Broadphase::unplace(uint32_t slot) {
    Slot& s = slots_[slot];
    if (s.big) {
        big_.erase(std::find(big_.begin(), big_.end(), slot));
    } else {
        for (int cz = s.z0; cz <= s.z1; ++cz)
            for (int cx = s.x0; cx <= s.x1; ++cx) {
                std::vector<Entry>& list = bucket(cx, cz);
                for (size_t i = 0; i < list.size(); ++i)
                    if (list[i].slot == slot && list[i].cx == cx && list[i].cz == cz) {
                        list[i] = list.back();
                        list.pop_back();
                        break;
                    }
            }
    }
    s.big = false;
    s.x0 = s.z0 = 0;
    s.x1 = s.z1 = -1;
}

}  // namespace engine
