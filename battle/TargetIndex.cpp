#include "battle/TargetIndex.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/Engine.h"

namespace game {

using engine::Engine;
using engine::Object;

TargetIndex& TargetIndex::get() { return Engine::get().module<TargetIndex>(); }

uint64_t TargetIndex::stamp() const {
    const Engine& e = Engine::get();
    auto& t = const_cast<Engine&>(e).time();
    // Frame, tick and tag membership together: any of them changing may move or change candidates.
    return (t.frameCount() * 1000003ull) ^ (t.physicsTickCount() * 7919ull) ^ (e.tagIndexVersion() << 20);
}

void TargetIndex::invalidate() {
    grids_.clear();
    counts_.clear();
    countsStamp_ = ~0ull;
}

TargetIndex::Grid& TargetIndex::grid(std::string_view tag) {
    Grid& g = grids_[std::string(tag)];
    const uint64_t now = stamp();
    if (g.stamp == now) return g;
    g.stamp = now;

    // Every object of the tag goes in, active or not: activity is checked at query time.
    std::vector<Entry> all;
    for (Object* o : Engine::get().findAllWithTag(tag)) all.push_back({o, o->transform().position(), o->serial()});
    g.entries.clear();
    g.start.assign(1, 0);
    g.cols = g.rows = 0;
    if (all.empty()) return g;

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
    return g;
}

Object* TargetIndex::search(std::string_view tag, const glm::vec3& from, const Filter& accept) {
    Grid& g = grid(tag);
    if (g.entries.empty()) return nullptr;
    const int fx = int(std::floor((from.x - g.origin.x) / g.cell));
    const int fz = int(std::floor((from.z - g.origin.y) / g.cell));
    const Entry* best = nullptr;
    float bestDistance = std::numeric_limits<float>::infinity();
    auto consider = [&](int cx, int cz) {
        if (cx < 0 || cz < 0 || cx >= g.cols || cz >= g.rows) return;
        const int c = cz * g.cols + cx;
        for (uint32_t i = g.start[c]; i < g.start[c + 1]; ++i) {
            const Entry& e = g.entries[i];
            if (!e.object->activeInHierarchy() || !accept(*e.object)) continue;
            const float d = glm::distance(e.position, from);
            if (d < bestDistance || (d == bestDistance && best && e.serial < best->serial)) {
                best = &e;
                bestDistance = d;
            }
        }
    };
    // Rings of cells around the query's cell. After ring r every unvisited object is at least
    // (r - 1 + the distance to the query cell's edge) away; stop once the best is strictly nearer.
    const int far = std::max({std::abs(fx), std::abs(fz), std::abs(fx - g.cols), std::abs(fz - g.rows)}) + 1;
    const float inX = std::min(from.x - (g.origin.x + fx * g.cell), g.origin.x + (fx + 1) * g.cell - from.x);
    const float inZ = std::min(from.z - (g.origin.y + fz * g.cell), g.origin.y + (fz + 1) * g.cell - from.z);
    const float edge = std::max(0.f, std::min(inX, inZ));
    for (int r = 0; r <= far; ++r) {
        if (r == 0) consider(fx, fz);
        else {
            for (int dx = -r; dx <= r; ++dx) { consider(fx + dx, fz - r); consider(fx + dx, fz + r); }
            for (int dz = -r + 1; dz <= r - 1; ++dz) { consider(fx - r, fz + dz); consider(fx + r, fz + dz); }
        }
        const float unvisited = float(r) * g.cell + edge;  // nearest possible distance beyond ring r
        if (best && bestDistance < unvisited) break;
    }
    return best ? best->object : nullptr;
}

Object* TargetIndex::nearest(std::string_view tag, const glm::vec3& from) {
    return search(tag, from, [](const Object&) { return true; });
}

void TargetIndex::refreshCounts() {
    const uint64_t now = stamp();
    if (countsStamp_ == now) return;
    countsStamp_ = now;
    counts_.clear();
    if (!scan_) return;
    scan_([this](const Object& attacker, const Object* target, bool melee) {
        if (target && melee && attacker.activeInHierarchy()) ++counts_[attacker.tag()][target];
    });
}

int TargetIndex::attackers(std::string_view allyTag, const Object& target) {
    refreshCounts();
    auto it = counts_.find(std::string(allyTag));
    if (it == counts_.end()) return 0;
    auto c = it->second.find(&target);
    return c == it->second.end() ? 0 : c->second;
}

void TargetIndex::targetTaken(std::string_view allyTag, const Object& target, bool melee) {
    if (!melee) return;
    refreshCounts();
    ++counts_[std::string(allyTag)][&target];
}

int TargetIndex::fewestAttackers(std::string_view tag, std::string_view allyTag) {
    int fewest = -1;
    for (const Entry& e : grid(tag).entries) {
        if (!e.object->activeInHierarchy()) continue;
        const int n = attackers(allyTag, *e.object);
        if (fewest < 0 || n < fewest) fewest = n;
        if (fewest == 0) break;
    }
    return fewest;
}

Object* TargetIndex::nearestUnderCap(std::string_view tag, const glm::vec3& from, std::string_view allyTag, int cap) {
    const std::string ally(allyTag);
    return search(tag, from, [&](const Object& o) { return attackers(ally, o) < cap; });
}


Object* TargetIndex::spreadingTarget(std::string_view tag, const glm::vec3& from, std::string_view allyTag, int& cap,
                                     int maxPasses) {
    // A pass tries every candidate nearest first and takes the first under the cap; counts do
    // not change during one search, so pass p succeeds exactly when the fewest-attacked
    // candidate has fewer than cap + p attackers.
    if (Object* t = nearestUnderCap(tag, from, allyTag, cap)) return t;
    const int fewest = fewestAttackers(tag, allyTag);
    const int passes = fewest < 0 ? maxPasses : std::max(1, fewest - cap + 1);
    if (passes >= maxPasses) {
        cap += maxPasses;
        return nullptr;
    }
    cap += passes;
    return nearestUnderCap(tag, from, allyTag, cap);
}

}  // namespace game
