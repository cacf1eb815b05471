#include "engine/physics/Broadphase.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Prefetch.h"
#include "engine/core/Workers.h"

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

// The cells a volume is entered in; true when it is kept in the list of large volumes instead.
bool cellsOf(const btDbvtVolume& v, int& x0, int& z0, int& x1, int& z1) {
    x0 = z0 = 0;
    x1 = z1 = -1;
    if (!finiteVolume(v)) return true;
    x0 = cellOf(v.Mins().x());
    z0 = cellOf(v.Mins().z());
    x1 = cellOf(v.Maxs().x());
    z1 = cellOf(v.Maxs().z());
    return x1 - x0 >= bigSpan || z1 - z0 >= bigSpan;
}

bool same(const btVector3& a, const btVector3& b) { return a.x() == b.x() && a.y() == b.y() && a.z() == b.z(); }
bool same(const btDbvtVolume& a, const btDbvtVolume& b) { return same(a.Mins(), b.Mins()) && same(a.Maxs(), b.Maxs()); }

constexpr size_t planChunk = 256;  // moves a worker plans at a time
constexpr size_t maxJumpers = 64;  // more moves than this that jump: no plan
constexpr float  maxShift = 0.5f;  // [Unit: m] a move whose volume grows past its old one by more jumps
constexpr size_t minPlanned = 16;  // fewer moves are searched one by one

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
    endPlan();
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
    endPlan();
    const uint32_t slot = slotOf(static_cast<btDbvtProxy*>(proxy));
    unplace(slot);
    slots_[slot].proxy = nullptr;
    freeSlots_.push_back(slot);
    btDbvtBroadphase::destroyProxy(proxy, dispatcher);
}

void Broadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
    endPlan();
    // Proxies that stood still for a while move to the fixed tree, with their tight bounds.
    settling_.clear();
    for (btDbvtProxy* p = m_stageRoots[(m_stageCurrent + 1) % STAGECOUNT]; p; p = p->links[1]) settling_.push_back(p);
    btDbvtBroadphase::calculateOverlappingPairs(dispatcher);
    for (btDbvtProxy* p : settling_) place(slotOf(p));
}

void Broadphase::setAabb(btBroadphaseProxy* absproxy, const btVector3& aabbMin, const btVector3& aabbMax,
                         btDispatcher* /*dispatcher*/) {
    btDbvtProxy* proxy = static_cast<btDbvtProxy*>(absproxy);
    const Plan* planned = nullptr;
    if (planning_) {
        const Plan* next = planNext_ < plan_.size() ? &plan_[planNext_] : nullptr;
        if (next && next->proxy == proxy && same(next->lo, aabbMin) && same(next->hi, aabbMax)) planned = next;
        else breakPlan();
    }
    if (planned && !planned->collide) {
        // The plan found the new bounds inside the proxy's tree volume, which only the proxy's
        // own moves change: Bullet's update counts the call and leaves the trees alone.
        ++m_updates_call;
        listRemove(proxy, m_stageRoots[proxy->stage]);
        proxy->m_aabbMin = aabbMin;
        proxy->m_aabbMax = aabbMax;
        proxy->stage = m_stageCurrent;
        listAppend(proxy, m_stageRoots[m_stageCurrent]);
        ++planNext_;
        return;
    }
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
            if (m_sets[0].update(proxy->leaf, aabb, velocity, marginOf(proxy))) {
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
    if (planned) {
        if (docollide == planned->collide && (!docollide || same(proxy->leaf->volume, planned->volume))) {
            ++planNext_;
            if (!docollide) return;
            m_needcleanup = true;  // the grid takes the new volume when the plan ends
            if (planned->big) {
                ++treeWalks_;
                walkTrees(proxy);
                return;
            }
            ++gridSearches_;
            ++plannedSearches_;
            const std::vector<btDbvtProxy*>& found = planFound_[planned->chunk];
            offer(proxy, planned->overlaps, found.data() + planned->foundBegin, planned->foundEnd - planned->foundBegin);
            return;
        }
        breakPlan();  // not as planned (never expected): the moves before this one enter the grid
    }
    if (docollide) {
        const uint32_t slot = slotOf(proxy);
        // The search that follows passes every cell entry of this proxy: it brings their copies
        // of the volume up to date on its way, instead of a walk of its own.
        place(slot, /*entriesLater*/ !m_deferedcollide);
        m_needcleanup = true;
        if (!m_deferedcollide) moved(slot);
    }
}

void Broadphase::prefetch(const btBroadphaseProxy* absproxy, int stage, const btVector3* lo, const btVector3* hi) const {
    const btDbvtProxy* proxy = static_cast<const btDbvtProxy*>(absproxy);
    if (!proxy) return;
    // A move that stays inside its tree volume (fetched in stage 1) touches neither tree nor grid.
    if (stage > 1 && lo && proxy->stage != STAGECOUNT && proxy->leaf->volume.Contain(btDbvtVolume::FromMM(*lo, *hi)))
        return;
    const uint32_t slot = slotOf(proxy);
    if (slot >= slots_.size()) return;
    const Slot& s = slots_[slot];
    bool grid = true;
    if (planning_) {  // the search was done ahead; a move that stays in its volume leaves the tree alone
        const uint32_t of = slot < planOf_.size() ? planOf_[slot] : 0;
        if (stage > 1 && of && !plan_[of - 1].collide) return;
        if (stage == 2 && of) {  // the nodes its tree update is expected to read
            const Plan& p = plan_[of - 1];
            const std::vector<const btDbvtNode*>& path = planPath_[p.chunk];
            for (uint32_t i = p.pathBegin; i < p.pathEnd; ++i) engine::prefetch(path[i], sizeof(btDbvtNode));
        }
        grid = false;
    }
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
    if (!grid || s.big || s.x1 < s.x0) return;
    // The lists of (at most four of) its cells, then their first entries (four lines each: more
    // hints per move cost about what they saved).
    for (int cz = s.z0; cz <= std::min(s.z1, s.z0 + 1); ++cz)
        for (int cx = s.x0; cx <= std::min(s.x1, s.x0 + 1); ++cx) {
            const std::vector<Entry>& list = buckets_[bucketIndex(cx, cz)];
            if (stage == 2) {
                __builtin_prefetch(&list);
                continue;
            }
            const char* data = reinterpret_cast<const char*>(list.data());
            const size_t bytes = list.size() * sizeof(Entry);
            for (size_t at = 0; at < bytes && at < 4 * 64; at += 64) __builtin_prefetch(data + at);
        }
}

void Broadphase::prefetchPlanned() const {
    auto at = [&](size_t ahead) { return planNext_ + ahead < plan_.size() ? &plan_[planNext_ + ahead] : nullptr; };
    if (const Plan* p = at(12)) {  // the proxy
        __builtin_prefetch(p->proxy);
        __builtin_prefetch(reinterpret_cast<const char*>(p->proxy) + 64);
    }
    if (const Plan* p = at(9)) {  // its neighbours in the stage list; a tree update's leaf and slot
        if (p->proxy->links[0]) __builtin_prefetch(p->proxy->links[0]);
        if (p->proxy->links[1]) __builtin_prefetch(p->proxy->links[1]);
        if (p->collide) {
            __builtin_prefetch(p->proxy->leaf);
            __builtin_prefetch(&slots_[p->slot]);
        }
    }
    if (const Plan* p = at(6); p && p->collide) {  // the nodes the tree update is expected to read
        const std::vector<const btDbvtNode*>& path = planPath_[p->chunk];
        for (uint32_t i = p->pathBegin; i < p->pathEnd; ++i) engine::prefetch(path[i], sizeof(btDbvtNode));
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
    offer(proxy, overlaps, found_.data(), found_.size());
}

void Broadphase::offer(btDbvtProxy* proxy, int overlaps, btDbvtProxy* const* found, size_t count) {
    int fresh = 0;
    for (size_t i = 0; i < count; ++i)
        if (!m_paircache->findPair(found[i], proxy)) ++fresh;
    if (fresh > 1) {  // the new pairs' order is the trees' order
        ++treeWalks_;
        walkTrees(proxy);
        return;
    }
    m_newpairs += overlaps;
    for (size_t i = 0; i < count; ++i) m_paircache->addOverlappingPair(found[i], proxy);
}

// ---- plans --------------------------------------------------------------------------------------

bool Broadphase::planMoves(const std::vector<PlannedMove>& moves) {
    endPlan();
    if (moves.size() < minPlanned || m_deferedcollide) return false;
    const size_t n = moves.size();
    plan_.resize(n);
    if (planOf_.size() < slots_.size()) planOf_.resize(slots_.size(), 0);
    // What each move will do to its tree volume: Bullet's setAabb, without doing it.
    Workers::forChunks(n, planChunk, [&](size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k) {
            const PlannedMove& m = moves[k];
            btDbvtProxy* proxy = static_cast<btDbvtProxy*>(m.proxy);
            Plan& p = plan_[k];
            p.proxy = proxy;
            p.slot = slotOf(proxy);
            p.lo = m.lo;
            p.hi = m.hi;
            p.collide = true;
            p.volume = btDbvtVolume::FromMM(m.lo, m.hi);
            if (proxy->stage != STAGECOUNT && Intersect(proxy->leaf->volume, p.volume)) {
                if (proxy->leaf->volume.Contain(p.volume)) {
                    p.collide = false;
                    p.volume = proxy->leaf->volume;
                } else {
                    const btVector3 delta = m.lo - proxy->m_aabbMin;
                    btVector3 velocity(((proxy->m_aabbMax - proxy->m_aabbMin) / 2) * m_prediction);
                    if (delta[0] < 0) velocity[0] = -velocity[0];
                    if (delta[1] < 0) velocity[1] = -velocity[1];
                    if (delta[2] < 0) velocity[2] = -velocity[2];
                    const btScalar margin = marginOf(proxy);
                    p.volume.Expand(btVector3(margin, margin, margin));
                    p.volume.SignedExpand(velocity);
                }
            }
            p.big = p.jumper = false;
            p.shift = 0;
            if (p.collide) {
                const Slot& s = slots_[p.slot];
                int x0, z0, x1, z1;
                p.big = cellsOf(p.volume, x0, z0, x1, z1);
                const btDbvtVolume& o = s.volume;
                p.shift = std::max({btScalar(0), o.Mins().x() - p.volume.Mins().x(), o.Mins().z() - p.volume.Mins().z(),
                                    p.volume.Maxs().x() - o.Maxs().x(), p.volume.Maxs().z() - o.Maxs().z()});
                p.jumper = p.big || s.big || !(p.shift <= maxShift);
            }
        }
    });
    jumpers_.clear();
    bool planned = true;
    reach_ = 0;
    for (size_t k = 0; k < n && planned; ++k) {
        const Plan& p = plan_[k];
        uint32_t& of = planOf_[p.slot];
        if (of) planned = false;  // a proxy moved twice in the run
        of = uint32_t(k + 1);
        if (p.jumper && (jumpers_.push_back(uint32_t(k)), jumpers_.size() > maxJumpers)) planned = false;
        if (!p.jumper) reach_ = std::max(reach_, p.shift);
    }
    // Rounding must never make the searched range smaller than the volumes can reach.
    reach_ = reach_ * btScalar(1.001) + btScalar(1e-4);
    if (!planned) {
        for (const Plan& p : plan_) planOf_[p.slot] = 0;
        plan_.clear();
        jumpers_.clear();
        return false;
    }
    // The searches, against the other volumes as each move will find them.
    planFound_.resize((n + planChunk - 1) / planChunk);
    planPath_.resize(planFound_.size());
    Workers::forChunks(n, planChunk, [&](size_t begin, size_t end) {
        const uint32_t chunk = uint32_t(begin / planChunk);
        std::vector<btDbvtProxy*>& found = planFound_[chunk];
        std::vector<const btDbvtNode*>& path = planPath_[chunk];
        found.clear();
        path.clear();
        for (size_t k = begin; k < end; ++k) {
            Plan& p = plan_[k];
            p.chunk = chunk;
            p.foundBegin = p.foundEnd = uint32_t(found.size());
            if (p.collide && !p.big) searchPlanned(k, found);
            p.foundEnd = uint32_t(found.size());
            p.pathBegin = uint32_t(path.size());
            if (p.collide) guessPath(p, path);
            p.pathEnd = uint32_t(path.size());
        }
    });
    planNext_ = 0;
    planning_ = true;
    return true;
}

// `moved`'s search for planned move k: a proxy moved earlier in the run counts with its new
// volume, any other with the one it has now. A proxy is met in the cells it is entered in now, so
// the search covers the cells of the volume grown by the farthest any move but a jump reaches past
// its old volume, and takes each proxy once: in the first of its cells inside that range. The
// jumps are tried one by one.
void Broadphase::searchPlanned(size_t k, std::vector<btDbvtProxy*>& found) {
    Plan& p = plan_[k];
    const btDbvtVolume& v = p.volume;
    const uint32_t self = p.slot;
    const int ownGroup = p.proxy->m_collisionFilterGroup;
    int overlaps = 0;
    auto meet = [&](uint32_t other, int otherGroup) {
        ++overlaps;
        if (mayPair_(context_, otherGroup, ownGroup) && m_paircache->needsBroadphaseCollision(slots_[other].proxy, p.proxy))
            found.push_back(slots_[other].proxy);
    };
    for (uint32_t other : big_) {
        const uint32_t of = planOf_[other];
        if (other != self && !(of && plan_[of - 1].jumper) && Intersect(slots_[other].volume, v))
            meet(other, slots_[other].group);
    }
    for (uint32_t j : jumpers_) {
        const Plan& o = plan_[j];
        if (o.slot != self && Intersect(j < k ? o.volume : slots_[o.slot].volume, v)) meet(o.slot, slots_[o.slot].group);
    }
    const int rx0 = cellOf(v.Mins().x() - reach_), rz0 = cellOf(v.Mins().z() - reach_);
    const int rx1 = cellOf(v.Maxs().x() + reach_), rz1 = cellOf(v.Maxs().z() + reach_);
    for (int cz = rz0; cz <= rz1; ++cz)
        for (int cx = rx0; cx <= rx1; ++cx)
            for (const Entry& e : buckets_[bucketIndex(cx, cz)]) {
                if (e.cx != cx || e.cz != cz || e.slot == self) continue;
                if (std::max(cellOf(e.volume.Mins().x()), rx0) != cx || std::max(cellOf(e.volume.Mins().z()), rz0) != cz)
                    continue;
                const btDbvtVolume* w = &e.volume;
                if (const uint32_t of = planOf_[e.slot]) {
                    const Plan& o = plan_[of - 1];
                    if (o.jumper) continue;
                    if (of - 1 < k && o.collide) w = &o.volume;
                }
                if (Intersect(*w, v)) meet(e.slot, e.group);
            }
    p.overlaps = overlaps;
}

void Broadphase::guessPath(const Plan& p, std::vector<const btDbvtNode*>& path) const {
    constexpr int maxUp = 8, maxDown = 48;  // the walk up after a removal seldom goes far
    const btDbvtNode* leaf = p.proxy->leaf;
    const btDbvtNode* child = leaf;
    for (int up = 0; up < maxUp && child->parent; ++up) {
        const btDbvtNode* parent = child->parent;
        path.push_back(parent);
        path.push_back(parent->childs[parent->childs[0] == child ? 1 : 0]);
        child = parent;
    }
    const btDbvtNode* node = m_sets[0].m_root;
    for (int down = 0; down < maxDown && node && node->isinternal(); ++down) {
        const btDbvtNode* a = node->childs[0];
        const btDbvtNode* b = node->childs[1];
        path.push_back(a);
        path.push_back(b);
        node = Select(p.volume, a->volume, b->volume) ? b : a;
    }
}

void Broadphase::breakPlan() {
    ++brokenPlans_;
    endPlan();
}

void Broadphase::endPlan() {
    if (!planning_) return;
    planning_ = false;
    const size_t made = planNext_;
    // The moves made take their volumes into the grid: those that stay in their cells on the
    // workers (each writes only its own entries), the others after, in order.
    Workers::forChunks(made, planChunk, [&](size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k) {
            const Plan& p = plan_[k];
            if (!p.collide || p.jumper) continue;
            Slot& s = slots_[p.slot];
            int x0, z0, x1, z1;
            cellsOf(p.volume, x0, z0, x1, z1);
            if (x0 != s.x0 || z0 != s.z0 || x1 != s.x1 || z1 != s.z1) continue;
            s.volume = p.volume;
            for (int cz = z0; cz <= z1; ++cz)
                for (int cx = x0; cx <= x1; ++cx)
                    for (Entry& e : buckets_[bucketIndex(cx, cz)])
                        if (e.slot == p.slot && e.cx == cx && e.cz == cz) {
                            e.volume = p.volume;
                            break;
                        }
        }
    });
    for (size_t k = 0; k < made; ++k) {
        const Plan& p = plan_[k];
        if (p.collide && !same(slots_[p.slot].volume, p.volume)) place(p.slot);
    }
    for (const Plan& p : plan_) planOf_[p.slot] = 0;
    plan_.clear();
    jumpers_.clear();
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
