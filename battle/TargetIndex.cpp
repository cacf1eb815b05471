#include "battle/TargetIndex.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <limits>

#include "engine/core/Engine.h"
#include "engine/core/Workers.h"

namespace game {

using engine::Engine;
using engine::Object;

TargetIndex& TargetIndex::get() { return Engine::get().module<TargetIndex>(); }

namespace {
// Objects farther out than this along x or z are scanned, not binned, so that one stray object
// cannot stretch the grid's cells over the whole field.
constexpr float binLimit = 1e6f;

bool finite(const glm::vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// What reading an object's world place touches: its transform and its link to a parent.
void prefetchPlace(const Object& o) {
    const char* t = reinterpret_cast<const char*>(&o.transform());
    __builtin_prefetch(t);
    __builtin_prefetch(t - sizeof(void*));  // the parent link lies just before the transform
}
}  // namespace

TargetIndex::Stamp TargetIndex::stamp() const {
    const Engine& e = Engine::get();
    const auto& t = const_cast<Engine&>(e).time();
    // Frame, tick and tag membership together: any of them changing may move or change candidates.
    return {t.frameCount(), t.physicsTickCount(), e.tagIndexVersion()};
}

TargetIndex::Stamp TargetIndex::stamp(std::string_view tag) const {
    // A grid holds the objects of one tag: only that tag's membership counts (a health bar
    // switched on does not rebuild the armies' grids).
    Stamp s = stamp();
    s.tags = Engine::get().tagVersion(tag);
    return s;
}

void TargetIndex::invalidate() {
    grids_.clear();
    counts_.clear();
    records_ = {};
    countsStamp_ = Stamp{};
    countedVersions_.clear();
}

// ---- the count table --------------------------------------------------------------------------

size_t TargetIndex::CountTable::slotOf(const Object* key) const {
    const uint64_t h = (reinterpret_cast<uintptr_t>(key) >> 4) * 0x9E3779B97F4A7C15ull;
    return size_t(h >> 32) & (slots_.size() - 1);
}

int TargetIndex::CountTable::get(const Object* key) const {
    if (slots_.empty()) return 0;
    for (size_t i = slotOf(key);; i = (i + 1) & (slots_.size() - 1)) {
        const Slot& s = slots_[i];
        if (s.generation != generation_) return 0;
        if (s.key == key) return s.count;
    }
}

void TargetIndex::CountTable::add(const Object* key) {
    if ((size_ + 1) * 2 > slots_.size()) grow();
    for (size_t i = slotOf(key);; i = (i + 1) & (slots_.size() - 1)) {
        Slot& s = slots_[i];
        if (s.generation != generation_) {
            s = {key, 1, generation_};
            ++size_;
            return;
        }
        if (s.key == key) {
            ++s.count;
            return;
        }
    }
}

void TargetIndex::CountTable::clear() {
    size_ = 0;
    if (++generation_ == 0) {  // wrapped: forget the old generations for real
        for (Slot& s : slots_) s.generation = 0;
        generation_ = 1;
    }
}

void TargetIndex::CountTable::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<size_t>(64, old.size() * 2), Slot{});
    const uint32_t live = generation_;
    generation_ = 1;
    size_ = 0;
    for (const Slot& s : old)
        if (s.generation == live)
            for (size_t i = slotOf(s.key);; i = (i + 1) & (slots_.size() - 1))
                if (slots_[i].generation != generation_) {
                    slots_[i] = {s.key, s.count, generation_};
                    ++size_;
                    break;
                }
}

bool TargetIndex::moved(Grid& g) const {
    // Nothing anywhere moved since the last check: the places still hold.
    const uint64_t clock = engine::Transform::latestVersion();
    if (clock == g.movesChecked) return false;
    // Something moved (often only a rotation): every entry's place is read again. The objects
    // lie all over memory, so those a few entries ahead are fetched while this one is compared.
    constexpr size_t ahead = 8;
    const size_t n = g.entries.size();
    for (size_t i = 0; i < std::min(ahead, n); ++i) prefetchPlace(*g.entries[i].object);
    for (size_t i = 0; i < n; ++i) {
        if (i + ahead < n) prefetchPlace(*g.entries[i + ahead].object);
        const Entry& e = g.entries[i];
        if (e.object->transform().position() != e.position) return true;
    }
    for (const Entry& e : g.offGrid) {
        const glm::vec3 p = e.object->transform().position();
        if (p != e.position && (finite(p) || finite(e.position))) return true;
    }
    g.movesChecked = clock;
    return false;
}

void TargetIndex::turnedOnly(const Object& /*turned*/, uint64_t before) {
    // A rotation moves the object's descendants, never the object itself; entries without a
    // parent (still none: no object changed parent since) are nobody's descendants.
    const uint64_t now = engine::Transform::latestVersion();
    if (now == before) return;
    const uint64_t hierarchy = engine::Transform::hierarchyVersion();
    for (auto& [name, held] : grids_)
        if (held->movesChecked == before && held->rootsAt == hierarchy) held->movesChecked = now;
}

TargetIndex::Grid& TargetIndex::grid(std::string_view tag) {
    Grid* found = nullptr;
    for (auto& [name, held] : grids_)
        if (name == tag) { found = held.get(); break; }
    if (!found) found = grids_.emplace_back(std::string(tag), std::make_unique<Grid>()).second.get();
    Grid& g = *found;
    const Stamp now = stamp(tag);
    // The stamp first: while it holds, no indexed object has been removed, so the entries are safe to read.
    if (g.stamp == now && !moved(g)) return g;
    g.stamp = now;
    g.movesChecked = engine::Transform::latestVersion();

    // The old entries tell whether the content changed (prepared searches hold while it did not).
    const std::vector<Entry> oldEntries = std::move(g.entries), oldOffGrid = std::move(g.offGrid);
    auto same = [](const std::vector<Entry>& a, const std::vector<Entry>& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const Entry& x, const Entry& y) {
                   return x.object == y.object && x.serial == y.serial && std::memcmp(&x.position, &y.position, sizeof x.position) == 0;
               });
    };
    auto finish = [&]() -> Grid& {
        if (!same(g.entries, oldEntries) || !same(g.offGrid, oldOffGrid)) ++g.content;
        return g;
    };

    // The tag search gives the active objects; activity is checked again at query time.
    std::vector<Entry> all;
    g.entries.clear();
    g.offGrid.clear();
    bool roots = true;
    for (Object* o : Engine::get().findAllWithTag(tag)) {
        roots = roots && !o->parent();
        const Entry e{o, o->transform().position(), o->serial()};
        if (finite(e.position) && std::abs(e.position.x) <= binLimit && std::abs(e.position.z) <= binLimit)
            all.push_back(e);
        else
            g.offGrid.push_back(e);
    }
    g.rootsAt = roots ? engine::Transform::hierarchyVersion() : ~0ull;
    g.start.assign(1, 0);
    g.cols = g.rows = 0;
    if (all.empty()) return finish();

    glm::vec2 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
    for (const Entry& e : all) {
        lo = glm::min(lo, glm::vec2(e.position.x, e.position.z));
        hi = glm::max(hi, glm::vec2(e.position.x, e.position.z));
    }
    // About two objects per cell, cells no smaller than 2 m, at most 256 cells a side.
    const glm::vec2 extent = glm::max(hi - lo, glm::vec2(1.f));
    const float area = extent.x * extent.y;
    g.cell = std::max({2.f, std::sqrt(area / std::max(1.f, float(all.size()) * 0.5f)), std::max(extent.x, extent.y) / 256.f});
    g.origin = lo;
    g.cols = int(extent.x / g.cell) + 1;
    g.rows = int(extent.y / g.cell) + 1;
    auto cellOf = [&](const glm::vec3& p) {
        const int cx = std::clamp(int((p.x - g.origin.x) / g.cell), 0, g.cols - 1);
        const int cz = std::clamp(int((p.z - g.origin.y) / g.cell), 0, g.rows - 1);
        return cz * g.cols + cx;
    };
    g.start.assign(size_t(g.cols) * g.rows + 1, 0);
    for (const Entry& e : all) ++g.start[cellOf(e.position) + 1];
    for (size_t i = 1; i < g.start.size(); ++i) g.start[i] += g.start[i - 1];
    g.entries.resize(all.size());
    std::vector<uint32_t> fill(g.start.begin(), g.start.end() - 1);
    for (const Entry& e : all) g.entries[fill[cellOf(e.position)]++] = e;  // creation order kept per cell
    return finish();
}

template <class Take, class Enough>
bool TargetIndex::walkRings(const Grid& g, const glm::vec3& from, const Take& take, const Enough& enough) {
    // Far outside the grid, rings would mostly cross empty cells: scan the entries instead.
    const float qx = std::floor((from.x - g.origin.x) / g.cell);
    const float qz = std::floor((from.z - g.origin.y) / g.cell);
    const float reach = float(g.cols + g.rows);
    if (!(qx >= -reach && qz >= -reach && qx <= g.cols + reach && qz <= g.rows + reach)) {
        for (const Entry& e : g.entries) take(e);
        return false;
    }
    const int fx = int(qx), fz = int(qz);
    auto consider = [&](int cx, int cz) {
        const int c = cz * g.cols + cx;
        for (uint32_t i = g.start[c]; i < g.start[c + 1]; ++i) take(g.entries[i]);
    };
    // Rings of cells around the query's cell, clipped to the grid. After ring r every unvisited
    // object is at least (r × cell + the distance to the query cell's edge) away; `enough` is
    // asked with that distance less a hair of slack for the rounding of the cell arithmetic.
    const int far = std::max({std::abs(fx), std::abs(fz), std::abs(fx - g.cols), std::abs(fz - g.rows)}) + 1;
    const float inX = std::min(from.x - (g.origin.x + fx * g.cell), g.origin.x + (fx + 1) * g.cell - from.x);
    const float inZ = std::min(from.z - (g.origin.y + fz * g.cell), g.origin.y + (fz + 1) * g.cell - from.z);
    const float edge = std::max(0.f, std::min(inX, inZ));
    const float slack = g.cell * 1e-5f;
    auto inCols = [&](int x) { return x >= 0 && x < g.cols; };
    auto inRows = [&](int z) { return z >= 0 && z < g.rows; };
    for (int r = 0; r <= far; ++r) {
        if (r == 0) {
            if (inCols(fx) && inRows(fz)) consider(fx, fz);
        } else {
            const int x0 = std::max(fx - r, 0), x1 = std::min(fx + r, g.cols - 1);
            for (int z : {fz - r, fz + r})
                if (inRows(z))
                    for (int x = x0; x <= x1; ++x) consider(x, z);
            const int z0 = std::max(fz - r + 1, 0), z1 = std::min(fz + r - 1, g.rows - 1);
            for (int x : {fx - r, fx + r})
                if (inCols(x))
                    for (int z = z0; z <= z1; ++z) consider(x, z);
        }
        if (enough(float(r) * g.cell + edge - slack)) return true;
    }
    return false;
}

template <class Accept>
Object* TargetIndex::search(std::string_view tag, const glm::vec3& from, const Accept& accept) {
    Grid& g = grid(tag);
    // No distance to a place that is not finite is smaller than +infinity: the plain scan finds nothing.
    if (!finite(from)) return nullptr;
    const Entry* best = nullptr;
    float bestDistance = std::numeric_limits<float>::infinity();
    auto take = [&](const Entry& e) {
        if (!e.object->activeInHierarchy() || !accept(*e.object)) return;
        const float d = glm::distance(e.position, from);
        if (d < bestDistance || (d == bestDistance && best && e.serial < best->serial)) {
            best = &e;
            bestDistance = d;
        }
    };
    auto result = [&] { return best ? best->object : nullptr; };
    // A prepared search lists the nearest candidates in order: the first accepted one is the answer.
    if (const Prepared* p = preparedFor(g, from)) {
        for (uint32_t i = p->first; i < p->first + p->count; ++i) {
            Object* o = g.candidates[i].object;
            if (o->activeInHierarchy() && accept(*o)) return o;
        }
        if (p->complete) return nullptr;
    }
    for (const Entry& e : g.offGrid) take(e);
    if (g.entries.empty()) return result();

    // Stop once the best is strictly nearer than anything not yet visited.
    walkRings(g, from, take, [&](float unvisited) { return best && bestDistance < unvisited; });
    return result();
}

Object* TargetIndex::nearest(std::string_view tag, const glm::vec3& from) {
    prepareIfWorthIt();
    return search(tag, from, [](const Object&) { return true; });
}

// ---- prepared searches ------------------------------------------------------------------------

namespace {
using PlaceKey = std::tuple<uint32_t, uint32_t, uint32_t>;
PlaceKey placeKey(const glm::vec3& p) {
    uint32_t b[3];
    std::memcpy(b, &p, sizeof b);
    return {b[0], b[1], b[2]};
}
// How many candidates a prepared search keeps: enough for a spreading search to pass over the
// nearest opponents that are already taken.
constexpr size_t preparedCandidates = 32;
// Fewer searchers in a tick than this are not worth a round on the workers.
constexpr size_t preparedMinimum = 32;
// The searches of a tick after which the next tick's are prepared by themselves.
constexpr size_t preparedBurst = 512;
}  // namespace

bool TargetIndex::gather(const Grid& g, const glm::vec3& from, size_t limit, std::vector<Candidate>& out) {
    // The ring walk of search(), keeping the `limit` best instead of the best one.
    out.clear();
    size_t seen = 0;  // candidates at a finite distance
    auto before = [](const Candidate& a, const Candidate& b) {
        return a.distance < b.distance || (a.distance == b.distance && a.serial < b.serial);
    };
    auto take = [&](const Entry& e) {
        const float d = glm::distance(e.position, from);
        if (!(d < std::numeric_limits<float>::infinity())) return;  // never chosen by a search
        ++seen;
        const Candidate c{e.object, d, e.serial};
        if (out.size() == limit) {
            if (!before(c, out.back())) return;
            out.pop_back();
        }
        out.insert(std::upper_bound(out.begin(), out.end(), c, before), c);
    };
    for (const Entry& e : g.offGrid) take(e);
    if (g.entries.empty()) return seen <= limit;
    // Every unvisited candidate is farther than the last kept one: the list is the nearest `limit`.
    if (walkRings(g, from, take, [&](float unvisited) { return out.size() == limit && out.back().distance < unvisited; }))
        return false;
    return seen <= limit;
}

const TargetIndex::Prepared* TargetIndex::preparedFor(const Grid& g, const glm::vec3& from) const {
    if (g.preparedContent != g.content || g.prepared.empty()) return nullptr;
    const PlaceKey key = placeKey(from);
    auto it = std::lower_bound(g.prepared.begin(), g.prepared.end(), key,
                               [](const Prepared& p, const PlaceKey& k) { return placeKey(p.from) < k; });
    return it != g.prepared.end() && placeKey(it->from) == key ? &*it : nullptr;
}

void TargetIndex::prepareIfWorthIt() {
    const Stamp now = stamp();
    if (preparedAt_.frame == now.frame && preparedAt_.tick == now.tick) {
        ++searchesThisTick_;
        return;
    }
    // A new tick. Gathering a list per searcher costs more than the searches save unless they
    // come in a burst (an army choosing its first targets): only after a tick with one.
    const bool burst = searchesThisTick_ >= preparedBurst;
    preparedAt_ = now;
    searchesThisTick_ = 1;
    if (burst && searcherScan_ && engine::Workers::threads() >= 2) {
        prepareSearches();
        return;
    }
    for (auto& [name, held] : grids_) held->prepared.clear();
}

void TargetIndex::prepareSearches() {
    if (!searcherScan_) return;
    std::vector<Searcher> searchers;
    searcherScan_(searchers);
    for (auto& [name, held] : grids_) held->prepared.clear();
    if (searchers.size() < preparedMinimum && engine::Workers::threads() > 1) return;
    // One tag after another (an army searches one): the searchers' places, each once, in key order.
    std::vector<std::string> tags;
    for (const Searcher& s : searchers)
        if (s.tag && std::find(tags.begin(), tags.end(), *s.tag) == tags.end()) tags.push_back(*s.tag);
    for (const std::string& tag : tags) {
        Grid& g = grid(tag);
        std::vector<glm::vec3> places;
        for (const Searcher& s : searchers)
            if (s.tag && *s.tag == tag && finite(s.from)) places.push_back(s.from);
        std::sort(places.begin(), places.end(), [](const glm::vec3& a, const glm::vec3& b) { return placeKey(a) < placeKey(b); });
        places.erase(std::unique(places.begin(), places.end(),
                                 [](const glm::vec3& a, const glm::vec3& b) { return placeKey(a) == placeKey(b); }),
                     places.end());
        // Each place writes only its own slot of the list; the slots are then packed in order.
        constexpr size_t chunk = 16;
        std::vector<std::vector<Candidate>> lists(places.size());
        std::vector<char> complete(places.size());
        engine::Workers::forChunks(places.size(), chunk, [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) complete[i] = gather(g, places[i], preparedCandidates, lists[i]);
        });
        g.candidates.clear();
        g.prepared.clear();
        for (size_t i = 0; i < places.size(); ++i) {
            g.prepared.push_back({places[i], uint32_t(g.candidates.size()), uint32_t(lists[i].size()), complete[i] != 0});
            g.candidates.insert(g.candidates.end(), lists[i].begin(), lists[i].end());
        }
        g.preparedContent = g.content;
    }
}

bool TargetIndex::countsFresh() const {
    Stamp now = stamp();
    now.tags = 0;
    bool same = countsStamp_ == now && countedVersions_.size() == counts_.size();
    for (size_t i = 0; same && i < counts_.size(); ++i) same = countedVersions_[i] == Engine::get().tagVersion(counts_[i].tag);
    return same;
}

bool TargetIndex::refreshCounts() {
    // Once per tick, and again when attackers of a counted tag join, leave or are switched on
    // or off (a health bar switched on changes no count). Within a tick targets change only
    // through picks, which targetTaken counts.
    if (countsFresh()) return false;
    Stamp now = stamp();
    now.tags = 0;
    countsStamp_ = now;
    for (TagCounts& t : counts_) t.counts.clear();
    struct Remember {  // the versions of the counted tags once the scan made its tables
        TargetIndex& index;
        ~Remember() {
            index.countedVersions_.clear();
            for (const TagCounts& t : index.counts_) index.countedVersions_.push_back(Engine::get().tagVersion(t.tag));
        }
    } remember{*this};
    if (!scan_) return false;
    records_.clear();
    scan_(records_);
    // Attackers of one tag come in runs: the tag's table is looked up once per run.
    CountTable* table = nullptr;
    const std::string* tableTag = nullptr;
    for (const AttackerRecord& r : records_) {
        if (!r.target || !r.melee) continue;
        // A scan that read the attacker's activity and tag gave them; otherwise they are read here.
        if (r.tag ? !r.active : !r.attacker->activeInHierarchy()) continue;
        const std::string& tag = r.tag ? *r.tag : r.attacker->tag();
        if (!tableTag || tag != *tableTag) {
            table = &countsFor(tag);
            tableTag = &tag;
        }
        table->add(r.target);
    }
    return true;
}

TargetIndex::CountTable& TargetIndex::countsFor(std::string_view allyTag) {
    for (TagCounts& t : counts_)
        if (t.tag == allyTag) return t.counts;
    return counts_.emplace_back(TagCounts{std::string(allyTag), {}}).counts;
}

const TargetIndex::CountTable* TargetIndex::countsOf(std::string_view allyTag) {
    refreshCounts();
    for (const TagCounts& t : counts_)
        if (t.tag == allyTag) return &t.counts;
    return nullptr;
}

int TargetIndex::attackers(std::string_view allyTag, const Object& target) {
    const CountTable* t = countsOf(allyTag);
    return t ? t->get(&target) : 0;
}

void TargetIndex::targetTaken(std::string_view allyTag, const Object& target, bool melee) {
    if (!melee) return;
    // Counts that are not this tick's are left as they are: the scan that renews them at the
    // next count asked for sees the unit with its new target.
    if (!countsFresh()) return;
    countsFor(allyTag).add(&target);
}

int TargetIndex::fewestAttackers(std::string_view tag, std::string_view allyTag) {
    return fewestReachable(tag, allyTag, nullptr);
}

int TargetIndex::fewestReachable(std::string_view tag, std::string_view allyTag, const glm::vec3* from) {
    // With `from`, only candidates that a search from there can choose: those at a finite distance.
    int fewest = -1;
    const Grid& g = grid(tag);
    const CountTable* counts = countsOf(allyTag);
    for (const auto* list : {&g.entries, &g.offGrid})
        for (const Entry& e : *list) {
            if (!e.object->activeInHierarchy()) continue;
            if (from && !(glm::distance(e.position, *from) < std::numeric_limits<float>::infinity())) continue;
            const int n = counts ? counts->get(e.object) : 0;
            if (fewest < 0 || n < fewest) fewest = n;
            if (fewest == 0) return 0;
        }
    return fewest;
}

Object* TargetIndex::nearestUnderCap(std::string_view tag, const glm::vec3& from, std::string_view allyTag, int cap) {
    prepareIfWorthIt();
    // The counts do not change during one search: their table is found once.
    const CountTable* counts = countsOf(allyTag);
    return search(tag, from, [&](const Object& o) { return (counts ? counts->get(&o) : 0) < cap; });
}


Object* TargetIndex::spreadingTarget(std::string_view tag, const glm::vec3& from, std::string_view allyTag, int& cap,
                                     int maxPasses) {
    // A pass tries every candidate nearest first and takes the first under the cap; counts do
    // not change during one search, so pass p succeeds exactly when the fewest-attacked
    // candidate has fewer than cap + p attackers.
    if (Object* t = nearestUnderCap(tag, from, allyTag, cap)) return t;
    const int fewest = fewestReachable(tag, allyTag, &from);
    const int passes = fewest < 0 ? maxPasses : std::max(1, fewest - cap + 1);
    if (passes >= maxPasses) {
        cap += maxPasses;
        return nullptr;
    }
    cap += passes;
    return nearestUnderCap(tag, from, allyTag, cap);
}

}  // namespace game
