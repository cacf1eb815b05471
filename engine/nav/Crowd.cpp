#include "engine/nav/Crowd.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <optional>

#include <recastnavigation/DetourCommon.h>

#include "engine/core/Prefetch.h"
#include "engine/core/Workers.h"

namespace engine {
namespace {

constexpr size_t chunkSize = 64;            // agents per chunk, whatever the thread count
constexpr size_t scanChunk = 256;           // agents per chunk of the scans over all agents
constexpr int    maxPath = 256;             // polygons in a corridor
constexpr int    queryNodes = 4096;         // search nodes of a query object
constexpr int    collisionIterations = 4;
constexpr float  slideSkip = 0.1f;          // [m] a path's end kept when the point moved less
constexpr int    holdAfterSampling = 3;         // steps a sampled velocity is kept
constexpr int    holdWhenFar = 6;               // … when no collision is due within farCollision
constexpr float  farCollision = 1.f;            // [s]
constexpr float  collisionResolve = 0.7f;   // share of an overlap removed per iteration
constexpr int    maxWallSegments = 8;             // as many as a local boundary keeps
const float      placeExtent[3] = {2.f, 4.f, 2.f};

// How many agents ahead a pass fetches the heap parts it will read: each agent's corridor, path
// and wall boundary lie apart in memory, and the passes run after the rest of a frame has
// pushed them out of the caches.
constexpr size_t fetchDistance = 8;

float flatLength(float x, float z) { return std::sqrt(x * x + z * z); }

// Unit direction on the ground plane; zero for a (near) zero vector.
void normalizeFlat(float* v) {
    v[1] = 0.f;
    const float l = flatLength(v[0], v[2]);
    if (l > 1e-6f) {
        v[0] /= l;
        v[2] /= l;
    } else {
        v[0] = v[2] = 0.f;
    }
}

}  // namespace

// A query object of a pool, for one chunk; back to the pool at the chunk's end.
struct Crowd::Lease {
    Crowd& crowd;
    std::unique_ptr<dtNavMeshQuery, CrowdFree> query;
    std::unique_ptr<dtObstacleAvoidanceQuery, CrowdFree> avoider;

    explicit Lease(Crowd& c, bool wantAvoider) : crowd(c), query(c.queries_.take()) {
        if (!query) {
            query.reset(dtAllocNavMeshQuery());
            if (query && dtStatusFailed(query->init(c.mesh_, queryNodes))) query.reset();
        }
        if (!wantAvoider) return;
        avoider = c.avoiders_.take();
        if (!avoider) {
            avoider.reset(dtAllocObstacleAvoidanceQuery());
            if (avoider && !avoider->init(CrowdAgent::maxNeighbours, maxWallSegments)) avoider.reset();
        }
    }
    ~Lease() {
        crowd.queries_.give(std::move(query));
        crowd.avoiders_.give(std::move(avoider));
    }
};

Crowd::Crowd() {
    // Detour's usual weights; the four qualities sample adaptively, finer each step up.
    static const unsigned char divs[4] = {5, 5, 7, 7}, rings[4] = {2, 2, 2, 3}, depth[4] = {1, 2, 3, 3};
    for (int i = 0; i < 4; ++i) {
        dtObstacleAvoidanceParams& p = avoidance_[i];
        p.velBias = 0.5f;
        p.weightDesVel = 2.f;
        p.weightCurVel = 0.75f;
        p.weightSide = 0.75f;
        p.weightToi = 2.5f;
        p.horizTime = 2.5f;
        p.gridSize = 33;
        p.adaptiveDivs = divs[i];
        p.adaptiveRings = rings[i];
        p.adaptiveDepth = depth[i];
    }
}

Crowd::~Crowd() = default;

bool Crowd::init(int capacity, const dtNavMesh* mesh) {
    mesh_ = mesh;
    query_.reset(dtAllocNavMeshQuery());
    if (!query_ || dtStatusFailed(query_->init(mesh, queryNodes))) return false;
    agents_.clear();
    firstFree_ = 0;
    grow(capacity);
    noteFlatPolygons();
    return true;
}

// A ground polygon whose corners and detail vertices all lie at one height has that height
// everywhere on it: Detour's height query interpolates between equal heights, which gives the
// corners' height exactly.
void Crowd::noteFlatPolygons() {
    flatHeights_.assign(size_t(mesh_->getMaxTiles()), {});
    for (int t = 0; t < mesh_->getMaxTiles(); ++t) {
        const dtMeshTile* tile = mesh_->getTile(t);
        if (!tile || !tile->header) continue;
        std::vector<float>& heights = flatHeights_[size_t(t)];
        heights.assign(size_t(tile->header->polyCount), std::numeric_limits<float>::quiet_NaN());
        for (int p = 0; p < tile->header->polyCount; ++p) {
            const dtPoly& poly = tile->polys[p];
            if (poly.getType() != DT_POLYTYPE_GROUND || poly.vertCount == 0 || !tile->detailMeshes) continue;
            const float y = tile->verts[poly.verts[0] * 3 + 1];
            bool flat = true;
            for (int i = 1; i < poly.vertCount && flat; ++i) flat = tile->verts[poly.verts[i] * 3 + 1] == y;
            const dtPolyDetail& detail = tile->detailMeshes[p];
            for (int i = 0; i < detail.vertCount && flat; ++i) flat = tile->detailVerts[(detail.vertBase + i) * 3 + 1] == y;
            if (flat) heights[size_t(p)] = y;
        }
    }
}

void Crowd::grow(int capacity) {
    if (capacity <= int(agents_.size())) return;
    agents_.resize(size_t(capacity));  // moves the corridors, which keep their paths
}

int Crowd::add(const float* pos, const CrowdParams& params) {
    int index = -1;
    for (size_t i = size_t(firstFree_); i < agents_.size(); ++i)
        if (!agents_[i].active) {
            index = int(i);
            break;
        }
    if (index < 0) return -1;
    dtPolyRef ref = 0;
    float at[3];
    if (dtStatusFailed(query_->findNearestPoly(pos, placeExtent, &filter_, &ref, at)) || !ref) return -1;
    CrowdAgent& ag = agents_[size_t(index)];
    if (!ag.corridor) {
        ag.corridor = std::make_unique<dtPathCorridor>();
        if (!ag.corridor->init(maxPath)) {
            ag.corridor.reset();
            return -1;
        }
    }
    if (!ag.boundary) ag.boundary = std::make_unique<dtLocalBoundary>();
    ag.corridor->reset(ref, at);
    ag.boundary->reset();
    ag.corridorBehind = ag.targetBehind = false;
    noteCorridor(ag);
    noteBoundary(ag);
    ag.active = true;
    ag.params = params;
    dtVcopy(ag.npos, at);
    dtVset(ag.vel, 0, 0, 0);
    dtVset(ag.dvel, 0, 0, 0);
    dtVset(ag.nvel, 0, 0, 0);
    ag.desiredSpeed = 0.f;
    ag.holdSteps = 0;
    ag.nneis = 0;
    ag.ncandidates = -1;
    ag.ncorners = 0;
    ag.targetState = CrowdTarget::None;
    ag.targetRef = 0;
    firstFree_ = index + 1;
    return index;
}

void Crowd::remove(int index) {
    if (index < 0 || index >= int(agents_.size())) return;
    agents_[size_t(index)].active = false;
    firstFree_ = std::min(firstFree_, index);
}

void Crowd::setParams(int index, const CrowdParams& params) { agents_[size_t(index)].params = params; }

void Crowd::requestMoveTarget(int index, dtPolyRef ref, const float* pos) {
    CrowdAgent& ag = agents_[size_t(index)];
    ag.targetRef = ref;
    dtVcopy(ag.targetPos, pos);
    ag.targetState = CrowdTarget::Requesting;
    ag.slidePending = false;
}

void Crowd::slideTarget(int index, const float* pos) {
    CrowdAgent& ag = agents_[size_t(index)];
    dtVcopy(ag.slideTo, pos);
    ag.slidePending = true;
}

void Crowd::setSlideLimits(float tolerance, const float* extent) {
    slideTolerance_ = tolerance;
    dtVcopy(slideExtent_, extent);
}

void Crowd::resetMoveTarget(int index) {
    CrowdAgent& ag = agents_[size_t(index)];
    ag.targetRef = 0;
    ag.targetState = CrowdTarget::None;
    ag.slidePending = false;
    ag.ncorners = 0;
    ag.nneis = 0;
    dtVset(ag.dvel, 0, 0, 0);
    ag.corridor->reset(ag.firstPoly, ag.npos);
    ag.corridorBehind = ag.targetBehind = false;
    noteCorridor(ag);
}

void Crowd::noteCorridor(CrowdAgent& ag) {
    const dtPathCorridor& c = *ag.corridor;
    ag.firstPoly = c.getFirstPoly();
    ag.pathCount = c.getPathCount();
    dtVcopy(ag.pathEnd, c.getTarget());
}

void Crowd::noteBoundary(CrowdAgent& ag) {
    dtVcopy(ag.boundaryCenter, ag.boundary->getCenter());
    ag.nsegments = ag.boundary->getSegmentCount();
}

void Crowd::catchUp(CrowdAgent& ag, dtNavMeshQuery& q) {
    if (ag.targetBehind) {  // a one-polygon corridor, its end slid on that polygon
        ag.targetBehind = false;
        ag.corridor->setCorridor(ag.pathEnd, &ag.firstPoly, 1);
    }
    if (!ag.corridorBehind) return;
    ag.corridorBehind = false;
    // Within the first polygon the move lands on npos itself, the path as it was.
    ag.corridor->movePosition(ag.npos, &q, &filter_);
    noteCorridor(ag);
}

// A move along the mesh (Detour's moveAlongSurface, under the corridor's moves) from a polygon
// stops there when the point lies on it, with the point as the result: the same test on the
// same vertices.
bool Crowd::onFirstPoly(const CrowdAgent& ag, const float* point) const {
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    if (!ag.firstPoly || dtStatusFailed(mesh_->getTileAndPolyByRef(ag.firstPoly, &tile, &poly))) return false;
    float verts[DT_VERTS_PER_POLYGON * 3];
    const int nverts = poly->vertCount;
    for (int i = 0; i < nverts; ++i) dtVcopy(&verts[i * 3], &tile->verts[poly->verts[i] * 3]);
    return dtPointInPolygon(point, verts, nverts);
}

bool Crowd::staysOnFirstPoly(const CrowdAgent& ag, const float* to, const dtNavMeshQuery& q, float& height) const {
    if (!onFirstPoly(ag, to)) return false;
    const unsigned tile = mesh_->decodePolyIdTile(ag.firstPoly), poly = mesh_->decodePolyIdPoly(ag.firstPoly);
    if (tile < flatHeights_.size() && poly < flatHeights_[tile].size() && !std::isnan(flatHeights_[tile][poly])) {
        height = flatHeights_[tile][poly];
        return true;
    }
    height = ag.npos[1];
    return dtStatusSucceed(q.getPolyHeight(ag.firstPoly, to, &height));
}

// ---- the step ---------------------------------------------------------------------------------

void Crowd::plan(CrowdAgent& ag, dtNavMeshQuery& q) {
    const dtPolyRef start = ag.firstPoly;
    dtPolyRef path[maxPath];
    int n = 0;
    if (!start || !ag.targetRef ||
        dtStatusFailed(q.findPath(start, ag.targetRef, ag.npos, ag.targetPos, &filter_, path, &n, maxPath)) || n == 0) {
        ag.targetState = CrowdTarget::Failed;
        return;
    }
    float target[3];
    dtVcopy(target, ag.targetPos);
    if (path[n - 1] != ag.targetRef) {  // falls short: the path ends as near as it gets
        bool overPoly = false;
        if (dtStatusFailed(q.closestPointOnPoly(path[n - 1], ag.targetPos, target, &overPoly))) {
            ag.targetState = CrowdTarget::Failed;
            return;
        }
    }
    ag.corridor->setCorridor(target, path, n);
    ag.targetBehind = false;
    noteCorridor(ag);
    ag.targetState = CrowdTarget::Valid;
}

void Crowd::slide(CrowdAgent& ag, dtNavMeshQuery& q) {
    ag.slidePending = false;
    if (ag.targetState != CrowdTarget::Valid) return;
    // A point that moved only a little from the path's end keeps the path as it is: a unit
    // chasing another slides its path every other step instead of every step.
    if (dtVdist2DSqr(ag.slideTo, ag.pathEnd) < slideSkip * slideSkip) return;
    if (ag.pathCount == 1 && onFirstPoly(ag, ag.slideTo)) {
        // The move of the end would stop on the one polygon at the point itself; the corridor
        // takes it when next read.
        dtVcopy(ag.pathEnd, ag.slideTo);
        ag.targetBehind = true;
    } else {
        catchUp(ag, q);
        ag.corridor->moveTargetPosition(ag.slideTo, &q, &filter_);
        noteCorridor(ag);
    }
    const float* end = ag.pathEnd;
    if (dtVdist2D(end, ag.slideTo) <= slideTolerance_) {
        ag.targetRef = ag.pathCount == 1 ? ag.firstPoly : ag.corridor->getLastPoly();
        dtVcopy(ag.targetPos, end);
        return;
    }
    // Blocked or off the mesh: plan properly.
    dtPolyRef ref = 0;
    float found[3];
    q.findNearestPoly(ag.slideTo, slideExtent_, &filter_, &ref, found);
    if (!ref) {
        ag.lostTarget = true;
        ag.targetRef = 0;
        ag.targetState = CrowdTarget::None;
        ag.corridor->reset(ag.firstPoly, ag.npos);
        ag.corridorBehind = ag.targetBehind = false;
        noteCorridor(ag);
        dtVset(ag.vel, 0, 0, 0);
        dtVset(ag.dvel, 0, 0, 0);
        dtVset(ag.nvel, 0, 0, 0);
        return;
    }
    ag.targetRef = ref;
    dtVcopy(ag.targetPos, found);
    ag.replanned = true;
    plan(ag, q);
}

void Crowd::fetchAgent(int index, unsigned parts) const {
    const CrowdAgent& a = agents_[size_t(index)];
    // A corridor of one polygon is read only through the agent's own copy of its state, and a
    // boundary only for its walls.
    const bool corridor = a.corridor && a.pathCount != 1;
    if (parts & FetchObjects) {
        if (corridor) engine::prefetch(a.corridor.get(), sizeof(dtPathCorridor));
        if (a.boundary && (parts & FetchSegments) && a.nsegments > 0) engine::prefetch(a.boundary.get(), sizeof(dtLocalBoundary));
    }
    if ((parts & FetchPath) && corridor) {
        const dtPolyRef* path = a.corridor->getPath();
        const int count = a.corridor->getPathCount();
        if (path && count > 0) {
            __builtin_prefetch(path);
            __builtin_prefetch(path + count - 1);
        }
    }
}

void Crowd::prefetch(int index, int lines) const {
    static_assert(offsetof(CrowdAgent, cornerVerts) + sizeof(CrowdAgent::cornerVerts) <= 128);
    const char* at = reinterpret_cast<const char*>(&agents_[size_t(index)]);
    __builtin_prefetch(at);
    if (lines > 1) __builtin_prefetch(at + 64);
}

void Crowd::fetchAhead(const std::vector<int>& list, size_t k, size_t b, unsigned parts) const {
    // Past the chunk's end too: a chunk is short, and a fetch is only a hint.
    const size_t n = list.size();
    if (k == b)
        for (size_t m = b + 1; m < std::min(n, b + fetchDistance); ++m) fetchAgent(list[m], parts & ~unsigned(FetchPath));
    if (k + fetchDistance < n) fetchAgent(list[k + fetchDistance], parts & ~unsigned(FetchPath));
    if ((parts & FetchPath) && k + fetchDistance / 2 < n) fetchAgent(list[k + fetchDistance / 2], FetchPath);
}

void Crowd::buildGrid(const ScanPart& seen) {
    // The agents others see, bucketed by cell in index order (a counting sort): a search visits
    // candidates in the same order on any thread count. The cells and the walkers' slots are
    // worked out on the workers; only the sort of the compact items is left to one thread.
    Grid& g = grid_;
    g.items.clear();
    g.nx = g.nz = 0;
    const bool grid = gridRange_ > 0.f && seen.seen > 0;
    if (grid) {
        // Cells of half the search range: a search in a close crowd finds its nearest few within
        // the agent's own cell and the ring around it, and passes over the rest.
        g.cell = std::max(gridRange_ * 0.5f, 0.5f);
        // Agents scattered far apart: bigger cells rather than a grid of mostly empty ones.
        const double limit = 4.0 * seen.seen + 64.0;
        while ((double((seen.maxX - seen.minX) / g.cell) + 1) * (double((seen.maxZ - seen.minZ) / g.cell) + 1) > limit) g.cell *= 2.f;
        g.minX = seen.minX;
        g.minZ = seen.minZ;
        g.nx = int((seen.maxX - seen.minX) / g.cell) + 1;
        g.nz = int((seen.maxZ - seen.minZ) / g.cell) + 1;
    }
    const size_t count = agents_.size();
    cellOf_.resize(count);
    staged_.resize(count);
    slot_.resize(count);
    std::vector<size_t> offsets(parts_.size());
    for (size_t c = 0, at = 0; c < parts_.size(); ++c) {
        offsets[c] = at;
        at += parts_[c].list.size();
    }
    Workers::forChunks(count, scanChunk, [&](size_t b, size_t e) {
        for (size_t i = b; i < e; ++i) {
            const CrowdAgent& a = agents_[i];
            slot_[i] = -1;
            cellOf_[i] = -1;
            if (!grid || !a.active || !a.params.seen) continue;
            const int cx = std::clamp(int((a.npos[0] - g.minX) / g.cell), 0, g.nx - 1);
            const int cz = std::clamp(int((a.npos[2] - g.minZ) / g.cell), 0, g.nz - 1);
            cellOf_[i] = cz * g.nx + cx;
            staged_[i] = {int(i), a.npos[0], a.npos[1], a.npos[2], a.params.height * 0.5f};
        }
        const size_t c = b / scanChunk;
        for (size_t m = 0; m < parts_[c].list.size(); ++m) slot_[size_t(parts_[c].list[m])] = int(offsets[c] + m);
    });
    if (!grid) return;
    g.start.assign(size_t(g.nx * g.nz + 1), 0);
    for (size_t i = 0; i < count; ++i)
        if (cellOf_[i] >= 0) ++g.start[size_t(cellOf_[i] + 1)];
    for (size_t c = 1; c < g.start.size(); ++c) g.start[c] += g.start[c - 1];
    g.items.resize(size_t(seen.seen));
    fill_.assign(g.start.begin(), g.start.end() - 1);
    for (size_t i = 0; i < count; ++i)
        if (cellOf_[i] >= 0) g.items[size_t(fill_[size_t(cellOf_[i])]++)] = staged_[i];
}

// The nearest few seen agents within the query range and the height band, nearest first; equal
// distances go by index. A full search keeps the candidates (see CrowdAgent::maxCandidates); the
// steps after it rank those alone.
void Crowd::findNeighbours(int index) {
    CrowdAgent& ag = agents_[size_t(index)];
    ag.nneis = 0;
    if (grid_.nx == 0) {
        ag.ncandidates = -1;
        return;
    }
    constexpr float drift = CrowdAgent::searchMargin * 0.5f;
    if (ag.ncandidates < 0 || ag.searchAge >= CrowdAgent::reuseSteps || dtVdist2DSqr(ag.npos, ag.searchedAt) > drift * drift) {
        searchNeighbours(index);
        return;
    }
    ++ag.searchAge;
    const float px = ag.npos[0], py = ag.npos[1], pz = ag.npos[2];
    const float range2 = ag.params.queryRange * ag.params.queryRange, halfHeight = ag.params.height * 0.5f;
    float dist[CrowdAgent::maxNeighbours];
    int n = 0;
    for (int c = 0; c < ag.ncandidates; ++c) {
        const int j = ag.candidates[c];
        if (cellOf_[size_t(j)] < 0) continue;  // gone, or no longer seen
        const Grid::Item& o = staged_[size_t(j)];
        if (std::abs(py - o.y) >= halfHeight + o.halfHeight) continue;
        const float dx = px - o.x, dz = pz - o.z;
        const float d = dx * dx + dz * dz;
        if (d > range2) continue;
        int at = n;
        while (at > 0 && (dist[at - 1] > d || (dist[at - 1] == d && ag.neis[at - 1] > j))) --at;
        if (at >= CrowdAgent::maxNeighbours) continue;
        for (int m = std::min(n, CrowdAgent::maxNeighbours - 1); m > at; --m) {
            dist[m] = dist[m - 1];
            ag.neis[m] = ag.neis[m - 1];
        }
        dist[at] = d;
        ag.neis[at] = j;
        n = std::min(n + 1, CrowdAgent::maxNeighbours);
    }
    ag.nneis = n;
}

// The nearest candidates within the query range and the margin, searched in the grid. Cells are
// visited ring by ring outward from the agent's own, and a cell (or a whole ring) farther than
// the current farthest candidate of a full list, or than the reach, is passed over: none of its
// agents could be taken, so the result is that of a search through every agent.
void Crowd::searchNeighbours(int index) {
    constexpr int most = CrowdAgent::maxCandidates;
    CrowdAgent& ag = agents_[size_t(index)];
    const Grid& g = grid_;
    // Cells are bounded a little wider than their float bounds: an agent bucketed at a cell's
    // border by rounding is still counted in.
    constexpr float margin = 0.01f;  // [m]
    const float px = ag.npos[0], py = ag.npos[1], pz = ag.npos[2];
    const float range = ag.params.queryRange + CrowdAgent::searchMargin, halfHeight = ag.params.height * 0.5f;
    const float range2 = range * range;
    const int x0 = std::clamp(int((px - range - g.minX) / g.cell), 0, g.nx - 1);
    const int x1 = std::clamp(int((px + range - g.minX) / g.cell), 0, g.nx - 1);
    const int z0 = std::clamp(int((pz - range - g.minZ) / g.cell), 0, g.nz - 1);
    const int z1 = std::clamp(int((pz + range - g.minZ) / g.cell), 0, g.nz - 1);
    const int cx = std::clamp(int((px - g.minX) / g.cell), x0, x1);
    const int cz = std::clamp(int((pz - g.minZ) / g.cell), z0, z1);
    const int rings = std::max(std::max(cx - x0, x1 - cx), std::max(cz - z0, z1 - cz));
    float dist[most];
    int* found = ag.candidates;
    int n = 0;
    float bound = range2;  // no agent farther than this (squared) can still be taken
    auto scan = [&](int x, int z) {
        const float lx = g.minX + float(x) * g.cell - margin, hx = lx + g.cell + 2.f * margin;
        const float lz = g.minZ + float(z) * g.cell - margin, hz = lz + g.cell + 2.f * margin;
        const float ex = std::max(0.f, std::max(lx - px, px - hx)), ez = std::max(0.f, std::max(lz - pz, pz - hz));
        if (ex * ex + ez * ez > bound) return;
        const int c = z * g.nx + x;
        for (int k = g.start[size_t(c)], end = g.start[size_t(c) + 1]; k < end; ++k) {
            const Grid::Item& o = g.items[size_t(k)];
            const int j = o.index;
            if (j == index) continue;
            if (std::abs(py - o.y) >= halfHeight + o.halfHeight) continue;
            const float dx = px - o.x, dz = pz - o.z;
            const float d = dx * dx + dz * dz;
            if (d > range2) continue;
            // Insert in (distance, index) order, keeping the nearest few.
            int at = n;
            while (at > 0 && (dist[at - 1] > d || (dist[at - 1] == d && found[at - 1] > j))) --at;
            if (at >= most) continue;
            for (int m = std::min(n, most - 1); m > at; --m) {
                dist[m] = dist[m - 1];
                found[m] = found[m - 1];
            }
            dist[at] = d;
            found[at] = j;
            n = std::min(n + 1, most);
            if (n == most) bound = std::min(range2, dist[n - 1]);
        }
    };
    for (int r = 0; r <= rings; ++r) {
        if (r > 1) {
            // Every cell of ring r lies outside the block of the rings within; how far the agent
            // is from leaving that block bounds the whole ring.
            const float inner = float(r - 1);
            const float out = std::min(std::min(px - (g.minX + (float(cx) - inner) * g.cell), g.minX + (float(cx) + inner + 1.f) * g.cell - px),
                                       std::min(pz - (g.minZ + (float(cz) - inner) * g.cell), g.minZ + (float(cz) + inner + 1.f) * g.cell - pz)) -
                              margin;
            if (out > 0.f && out * out > bound) break;
        }
        const int za = std::max(z0, cz - r), zb = std::min(z1, cz + r);
        const int xa = std::max(x0, cx - r), xb = std::min(x1, cx + r);
        for (int z = za; z <= zb; ++z) {
            if (z == cz - r || z == cz + r) {
                for (int x = xa; x <= xb; ++x) scan(x, z);
            } else {
                if (cx - r >= x0) scan(cx - r, z);
                if (r > 0 && cx + r <= x1) scan(cx + r, z);
            }
        }
    }
    ag.ncandidates = n;
    ag.searchAge = 0;
    dtVcopy(ag.searchedAt, ag.npos);
    // The neighbours: the nearest within the range itself.
    const float within = ag.params.queryRange * ag.params.queryRange;
    int k = 0;
    while (k < n && k < CrowdAgent::maxNeighbours && dist[k] <= within) {
        ag.neis[k] = found[k];
        ++k;
    }
    ag.nneis = k;
}

// The corners of the path ahead. A corridor of a single polygon (most of them: open ground is a
// few large polygons) runs straight from the agent to its target, both on that polygon: the one
// corner is the target, as Detour's funnel finds it, without looking the polygon up twice.
int Crowd::findCorners(CrowdAgent& ag, dtNavMeshQuery& q) {
    if (ag.pathCount != 1) {
        catchUp(ag, q);
        return ag.corridor->findCorners(ag.cornerVerts, ag.cornerFlags, ag.cornerPolys, CrowdAgent::maxCorners, &q, &filter_);
    }
    constexpr float reached = 0.01f;  // [m] a corner this near is passed (Detour's own threshold)
    if (dtVdist2DSqr(ag.pathEnd, ag.npos) <= reached * reached) return 0;
    dtVcopy(ag.cornerVerts, ag.pathEnd);
    ag.cornerFlags[0] = DT_STRAIGHTPATH_END;
    ag.cornerPolys[0] = 0;
    return 1;
}

// Corners of the path ahead, shortcuts, the wanted velocity along the path and away from the
// neighbours. Reads the other agents' positions only.
void Crowd::steer(CrowdAgent& ag, dtNavMeshQuery& q) {
    const CrowdParams& p = ag.params;
    if (p.searches) {
        const float updateThreshold = p.queryRange * 0.25f;
        if (dtVdist2DSqr(ag.npos, ag.boundaryCenter) > updateThreshold * updateThreshold) {
            ag.boundary->update(ag.firstPoly, ag.npos, p.queryRange, &q, &filter_);
            noteBoundary(ag);
        }
    }
    ag.ncorners = findCorners(ag, q);
    // Shortcuts toward the corner after the next; with the end in view the path is straight
    // already.
    if (p.optimizeVisibility && ag.ncorners > 1) {
        const float* next = &ag.cornerVerts[std::min(1, ag.ncorners - 1) * 3];
        catchUp(ag, q);
        ag.corridor->optimizePathVisibility(next, p.pathOptimizationRange, &q, &filter_);
        noteCorridor(ag);
    }

    float dir[3] = {0, 0, 0};
    if (ag.ncorners > 0) {
        const float* p0 = &ag.cornerVerts[0];
        float d0[3];
        dtVsub(d0, p0, ag.npos);
        d0[1] = 0.f;
        if (p.anticipateTurns) {
            // Toward the next corner, bent toward the one after it: the turn starts early.
            const float* p1 = &ag.cornerVerts[std::min(1, ag.ncorners - 1) * 3];
            float d1[3];
            dtVsub(d1, p1, ag.npos);
            d1[1] = 0.f;
            const float len0 = flatLength(d0[0], d0[2]), len1 = flatLength(d1[0], d1[2]);
            if (len1 > 0.001f) dtVscale(d1, d1, 1.f / len1);
            dir[0] = d0[0] - d1[0] * len0 * 0.5f;
            dir[2] = d0[2] - d1[2] * len0 * 0.5f;
        } else {
            dtVcopy(dir, d0);
        }
        normalizeFlat(dir);
    }
    // Slowing down over the last two radii of the path.
    const float slowDown = p.radius * 2.f;
    float toGoal = slowDown;
    if (ag.ncorners > 0 && (ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_END))
        toGoal = std::min(dtVdist2D(ag.npos, &ag.cornerVerts[(ag.ncorners - 1) * 3]), slowDown);
    ag.desiredSpeed = p.maxSpeed;
    float dvel[3];
    dtVscale(dvel, dir, ag.desiredSpeed * (slowDown > 0.f ? toGoal / slowDown : 1.f));

    if (p.searches && p.separationWeight > 0.f && ag.nneis > 0) {
        const float range = p.queryRange;
        float disp[3] = {0, 0, 0};
        float w = 0.f;
        for (int j = 0; j < ag.nneis; ++j) {
            const CrowdAgent& o = agents_[size_t(ag.neis[j])];
            float diff[3];
            dtVsub(diff, ag.npos, o.npos);
            diff[1] = 0.f;
            const float d2 = dtVlenSqr(diff);
            if (d2 < 1e-5f || d2 > range * range) continue;
            const float d = std::sqrt(d2);
            const float weight = p.separationWeight * (1.f - (d / range) * (d / range));
            dtVmad(disp, disp, diff, weight / d);
            w += 1.f;
        }
        if (w > 1e-4f) {
            dtVmad(dvel, dvel, disp, 1.f / w);
            const float s2 = dtVlenSqr(dvel), want2 = ag.desiredSpeed * ag.desiredSpeed;
            if (s2 > want2 && s2 > 0.f) dtVscale(dvel, dvel, want2 / s2);
        }
    }
    dtVcopy(ag.dvel, dvel);
}

// A velocity near the wanted one that keeps clear of the neighbours (their last velocities and
// their wanted ones) and of the walls near by.
void Crowd::avoid(CrowdAgent& ag, dtObstacleAvoidanceQuery& oa) const {
    const dtObstacleAvoidanceParams& params = avoidance_[std::clamp(ag.params.avoidanceQuality, 0, 3)];
    // The wanted velocity itself keeps clear of every neighbour over the horizon (as Detour's
    // sampling judges a velocity: reciprocal, against the neighbour's last velocity) and no wall
    // faces the agent: it is taken as it is, without sampling. Walking in step with the agents
    // around, as files and ranks do, costs no sampling at all.
    float soonest = params.horizTime;  // [Unit: s] the nearest collision ahead (0: touching)
    for (int j = 0; j < ag.nneis && soonest > 0.f; ++j) {
        const CrowdAgent& o = agents_[size_t(ag.neis[j])];
        const float vx = 2.f * ag.dvel[0] - ag.vel[0] - o.vel[0], vz = 2.f * ag.dvel[2] - ag.vel[2] - o.vel[2];
        const float sx = o.npos[0] - ag.npos[0], sz = o.npos[2] - ag.npos[2];
        const float r = ag.params.radius + o.params.radius;
        const float cc = sx * sx + sz * sz - r * r;
        if (cc < 0.f) {  // overlapping
            soonest = 0.f;
            break;
        }
        const float a = vx * vx + vz * vz;
        if (a < 1e-4f) continue;  // not closing in
        const float b = vx * sx + vz * sz;
        const float d = b * b - a * cc;
        if (d < 0.f) continue;  // passes by
        const float tmin = (b - std::sqrt(d)) / a;
        if (tmin >= 0.f && tmin < soonest) soonest = tmin;
    }
    for (int j = 0; j < ag.nsegments && soonest > 0.f; ++j) {
        const float* s = ag.boundary->getSegment(j);
        if (dtTriArea2D(ag.npos, s, s + 3) >= 0.f) soonest = 0.f;
    }
    if (soonest >= params.horizTime) {
        dtVcopy(ag.nvel, ag.dvel);
        ag.holdSteps = 0;
        return;
    }
    // A sampled velocity holds for a few steps (the agent turns by at most its acceleration
    // over a step anyway): a crowd pressing through itself samples a third as often, and one
    // whose nearest collision is a second or more away a fifth as often.
    if (ag.holdSteps > 0) {
        --ag.holdSteps;
        return;
    }
    ag.holdSteps = soonest >= farCollision ? holdWhenFar : holdAfterSampling;
    oa.reset();
    for (int j = 0; j < ag.nneis; ++j) {
        const CrowdAgent& o = agents_[size_t(ag.neis[j])];
        oa.addCircle(o.npos, o.params.radius, o.vel, o.dvel);
    }
    for (int j = 0; j < ag.nsegments; ++j) {
        const float* s = ag.boundary->getSegment(j);
        if (dtTriArea2D(ag.npos, s, s + 3) < 0.f) continue;  // seen from behind
        oa.addSegment(s, s + 3);
    }
    oa.sampleVelocityAdaptive(ag.npos, ag.params.radius, ag.desiredSpeed, ag.vel, ag.dvel, ag.nvel, &params, nullptr);
}

void Crowd::update(float dt) {
    if (dt <= 0.f || !mesh_) return;
    // Paths asked for and ends slid since the last step. The scans over all agents run on the
    // workers too (each chunk lists its own agents, the lists joined in chunk order): the agents'
    // state was last written there, and one thread pulling it all back costs more than the work.
    const size_t count = agents_.size();
    parts_.resize((count + scanChunk - 1) / scanChunk);
    Workers::forChunks(count, scanChunk, [&](size_t b, size_t e) {
        ScanPart& part = parts_[b / scanChunk];
        part.list.clear();
        for (size_t i = b; i < e; ++i) {
            CrowdAgent& a = agents_[i];
            a.replanned = a.lostTarget = false;
            if (a.active && (a.targetState == CrowdTarget::Requesting || a.slidePending)) part.list.push_back(int(i));
        }
    });
    // Plans (a path search each, the long work) go one to a chunk, so that a few of them share
    // out over the threads; slides (short) go many to a chunk.
    requests_.clear();
    slides_.clear();
    for (const ScanPart& part : parts_)
        for (int i : part.list) (agents_[size_t(i)].targetState == CrowdTarget::Requesting ? requests_ : slides_).push_back(i);
    auto work = [&](const std::vector<int>& list, size_t chunk) {
        if (list.empty()) return;
        Workers::forChunks(list.size(), chunk, [&](size_t b, size_t e) {
            Lease lease(*this, false);
            for (size_t k = b; k < e; ++k) {
                fetchAhead(list, k, b, FetchObjects | FetchPath);
                CrowdAgent& ag = agents_[size_t(list[k])];
                if (!lease.query) ag.targetState = CrowdTarget::Failed;
                else if (ag.targetState == CrowdTarget::Requesting) plan(ag, *lease.query);
                else slide(ag, *lease.query);
            }
        });
    };
    work(requests_, 1);
    work(slides_, chunkSize);

    // The walkers, the widest search among them and the extent of the agents others see.
    Workers::forChunks(count, scanChunk, [&](size_t b, size_t e) {
        ScanPart& part = parts_[b / scanChunk];
        part.list.clear();
        float range = 0.f, minX = 0, maxX = 0, minZ = 0, maxZ = 0;
        int seen = 0;
        for (size_t i = b; i < e; ++i) {
            const CrowdAgent& a = agents_[i];
            if (a.active && a.params.seen) {
                if (seen++ == 0) {
                    minX = maxX = a.npos[0];
                    minZ = maxZ = a.npos[2];
                }
                minX = std::min(minX, a.npos[0]);
                maxX = std::max(maxX, a.npos[0]);
                minZ = std::min(minZ, a.npos[2]);
                maxZ = std::max(maxZ, a.npos[2]);
            }
            if (!a.active || a.targetState != CrowdTarget::Valid || !(a.params.maxSpeed > 0.f)) continue;
            part.list.push_back(int(i));
            if (a.params.searches) range = std::max(range, a.params.queryRange);
        }
        part.range = range;
        part.minX = minX, part.maxX = maxX, part.minZ = minZ, part.maxZ = maxZ;
        part.seen = seen;
    });
    walkers_.clear();
    gridRange_ = 0.f;
    ScanPart all;
    all.seen = 0;
    for (const ScanPart& part : parts_) {
        walkers_.insert(walkers_.end(), part.list.begin(), part.list.end());
        gridRange_ = std::max(gridRange_, part.range);
        if (part.seen == 0) continue;
        if (all.seen == 0) {
            all.minX = part.minX, all.maxX = part.maxX, all.minZ = part.minZ, all.maxZ = part.maxZ;
        }
        all.minX = std::min(all.minX, part.minX);
        all.maxX = std::max(all.maxX, part.maxX);
        all.minZ = std::min(all.minZ, part.minZ);
        all.maxZ = std::max(all.maxZ, part.maxZ);
        all.seen += part.seen;
    }
    if (walkers_.empty()) return;
    buildGrid(all);

    const size_t n = walkers_.size();
    // Neighbours, path corners and the wanted velocity, from the positions of the last step.
    Workers::forChunks(n, chunkSize, [&](size_t b, size_t e) {
        Lease lease(*this, false);
        for (size_t k = b; k < e; ++k) {
            fetchAhead(walkers_, k, b, FetchObjects | FetchPath);
            const int i = walkers_[k];
            CrowdAgent& ag = agents_[size_t(i)];
            if (ag.params.searches) findNeighbours(i);
            else ag.nneis = 0, ag.ncandidates = -1;
            if (lease.query) steer(ag, *lease.query);
        }
    });
    // Avoidance reads the neighbours' wanted velocities, all set by now, and their last
    // velocities and positions. Each agent's new velocity and position go to buffers in the same
    // pass (integration: the velocity turns toward the chosen one within the acceleration), so
    // the neighbours' stay as they were until every agent has avoided.
    velocities_.resize(n * 3);
    pushed_[0].resize(n * 3);
    pushed_[1].resize(n * 3);
    Workers::forChunks(n, chunkSize, [&](size_t b, size_t e) {
        Lease lease(*this, true);
        for (size_t k = b; k < e; ++k) {
            fetchAhead(walkers_, k, b, FetchObjects | FetchSegments);
            CrowdAgent& ag = agents_[size_t(walkers_[k])];
            if (ag.params.searches && lease.avoider && (ag.nneis > 0 || ag.nsegments > 0))
                avoid(ag, *lease.avoider);
            else {
                dtVcopy(ag.nvel, ag.dvel);
                ag.holdSteps = 0;
            }
            const float maxDelta = ag.params.maxAcceleration * dt;
            float dv[3];
            dtVsub(dv, ag.nvel, ag.vel);
            const float ds = dtVlen(dv);
            if (ds > maxDelta && ds > 0.f) dtVscale(dv, dv, maxDelta / ds);
            float* vel = &velocities_[k * 3];
            float* pos = &pushed_[0][k * 3];
            dtVadd(vel, ag.vel, dv);
            dtVcopy(pos, ag.npos);
            if (dtVlen(vel) > 1e-4f) dtVmad(pos, pos, vel, dt);
            else dtVset(vel, 0, 0, 0);
        }
    });
    // Overlapping agents pushed apart: each push is worked out from the positions before the
    // iteration, then all are applied. The walkers' positions go back and forth between two
    // buffers, an iteration reading one and writing the other; agents standing keep theirs.
    // The last iteration also moves each corridor along the mesh, the agent standing where its
    // corridor could go.
    for (int iter = 0; iter < collisionIterations; ++iter) {
        const std::vector<float>& from = pushed_[iter & 1];
        std::vector<float>& to = pushed_[(iter + 1) & 1];
        const bool last = iter == collisionIterations - 1;
        Workers::forChunks(n, chunkSize, [&](size_t b, size_t e) {
            std::optional<Lease> lease;
            if (last) lease.emplace(*this, false);
            for (size_t k = b; k < e; ++k) {
                if (last) fetchAhead(walkers_, k, b, FetchObjects | FetchPath);
                const int i = walkers_[k];
                CrowdAgent& ag = agents_[size_t(i)];
                const float* pos = &from[k * 3];
                float disp[3] = {0, 0, 0};
                float w = 0.f;
                for (int j = 0; j < ag.nneis; ++j) {
                    const int o = ag.neis[j];
                    const CrowdAgent& nei = agents_[size_t(o)];
                    const int other = slot_[size_t(o)];
                    const float* at = other >= 0 ? &from[size_t(other) * 3] : nei.npos;
                    float diff[3];
                    dtVsub(diff, pos, at);
                    diff[1] = 0.f;
                    float d = dtVlenSqr(diff);
                    const float reach = ag.params.radius + nei.params.radius;
                    if (d > reach * reach) continue;
                    d = std::sqrt(d);
                    float pen;
                    if (d < 1e-4f) {  // on top of each other: part sideways, each its own way
                        if (i > o) dtVset(diff, -ag.dvel[2], 0, ag.dvel[0]);
                        else dtVset(diff, ag.dvel[2], 0, -ag.dvel[0]);
                        pen = 0.01f;
                    } else {
                        pen = (1.f / d) * ((reach - d) * 0.5f) * collisionResolve;
                    }
                    dtVmad(disp, disp, diff, pen);
                    w += 1.f;
                }
                if (w > 1e-4f) dtVscale(disp, disp, 1.f / w);
                dtVadd(&to[k * 3], pos, disp);
                if (!last) continue;
                // Only the walkers' own positions and velocities change here; the others'
                // searches read the buffers.
                dtVcopy(ag.vel, &velocities_[k * 3]);
                const float* next = &to[k * 3];
                float height = 0.f;
                if (!lease->query) {
                    dtVcopy(ag.npos, next);
                } else if (staysOnFirstPoly(ag, next, *lease->query, height)) {
                    dtVset(ag.npos, next[0], height, next[2]);
                    ag.corridorBehind = true;
                } else {
                    catchUp(ag, *lease->query);  // first to where it stood, as the moves went before
                    ag.corridor->movePosition(next, lease->query.get(), &filter_);
                    dtVcopy(ag.npos, ag.corridor->getPos());
                    noteCorridor(ag);
                }
            }
        });
    }
}

}  // namespace engine
