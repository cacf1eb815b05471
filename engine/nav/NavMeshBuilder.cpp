/*
 * Turns walkable triangles, obstacle triangles and obstacle footprints into the data of a single
 * Detour tile. The triangles are voxelised into a height field, filtered and compacted; footprints
 * are cut out, the rest is shrunk by the agent's radius, split into regions, outlined and made
 * into polygons with height detail. Each stage reads what the earlier ones left, so their order is
 * fixed, and the first failure ends the build with a reason in `error`. A separate helper computes
 * convex outlines of 2D points.
 */
#include "engine/nav/NavMeshBuilder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/Recast.h>

namespace engine {
namespace {

// Recast's own allocators made these objects, so its matching functions must free them; held this
// way, they are released on every early return too.
struct RecastFree {
    void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
    void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
    void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
    void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
    void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};
template <class T> using RecastPtr = std::unique_ptr<T, RecastFree>;

constexpr unsigned short walkFlag = 1;

}  // namespace

// Sorts the points, then builds the lower and upper chains, dropping each point that does not make
// a left turn. The result runs counterclockwise in x and y without repeating its first point:
// (0,0), (1,0), (2,0), (2,2), (0,2) loses (1,0). Points all on one line give just their two ends.
std::vector<glm::vec2> convexHull(std::vector<glm::vec2> p) {
    std::sort(p.begin(), p.end(), [](const glm::vec2& a, const glm::vec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    p.erase(std::unique(p.begin(), p.end()), p.end());
    if (p.size() < 3) return p;
    auto cross = [](const glm::vec2& o, const glm::vec2& a, const glm::vec2& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    std::vector<glm::vec2> hull(2 * p.size());
    size_t k = 0;
    for (size_t i = 0; i < p.size(); ++i) {  // lower half
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p[i]) <= 0) --k;
        hull[k++] = p[i];
    }
    // The rightmost point already ends the lower half, so this starts one before it; `t` keeps the
    // pops from eating into that half.
    for (size_t i = p.size() - 1, t = k + 1; i > 0; --i) {  // upper half
        while (k >= t && cross(hull[k - 2], hull[k - 1], p[i - 1]) <= 0) --k;
        hull[k++] = p[i - 1];
    }
    // The upper half ends on the first point again, which is cut off here.
    hull.resize(k - 1);
    return hull;
}

// `out` is written only at the end and `error` only on failure. The data comes from Detour's
// allocator and has to be released with dtFree, or by a dtNavMesh given ownership of it.
bool buildNavMeshData(const NavSettings& s, const NavMeshInput& in, NavMeshData& out, std::string& error) {
    if (in.walkableTriangles.size() < 3) {
        error = "no walkable triangles";
        return false;
    }
    rcContext ctx(false);
    rcConfig cfg{};
    cfg.cs = std::max(s.cellSize, 0.01f);
    cfg.ch = std::max(s.cellHeight, 0.01f);
    cfg.walkableSlopeAngle = std::clamp(s.maxSlope, 0.f, 90.f);
    // Metres become whole cells, rounded against the agent: with cells of 0.25 m, a height of 1.9
    // gives 8, a climb of 0.4 gives 1 and a radius of 0.6 gives 3. Recast needs a height of at
    // least 3 cells.
    cfg.walkableHeight = std::max(3, int(std::ceil(s.agentHeight / cfg.ch)));
    cfg.walkableClimb = std::max(0, int(std::floor(s.maxClimb / cfg.ch)));
    cfg.walkableRadius = std::max(0, int(std::ceil(s.agentRadius / cfg.cs)));
    // A length below one cell becomes 0, which leaves outline edges unsplit.
    cfg.maxEdgeLen = std::max(0, int(s.maxEdgeLength / cfg.cs));
    cfg.maxSimplificationError = 1.3f;
    // Region areas count cells: at 0.25 m, 64 cells are 4 m² and 400 are 25 m².
    cfg.minRegionArea = 8 * 8;
    cfg.mergeRegionArea = 20 * 20;
    // Detour refuses polygons of more than 6 vertices.
    cfg.maxVertsPerPoly = 6;
    cfg.detailSampleDist = cfg.cs * 6.f;
    cfg.detailSampleMaxError = cfg.ch * 1.f;

    // Bounds: the walkable ground, with headroom above it for obstacles.
    glm::vec3 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
    for (const glm::vec3& v : in.walkableVertices) {
        lo = glm::min(lo, v);
        hi = glm::max(hi, v);
    }
    hi.y += s.agentHeight;
    for (int i = 0; i < 3; ++i) {
        cfg.bmin[i] = lo[i];
        cfg.bmax[i] = hi[i];
    }
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    // The size is rounded to the nearest cell, so ground narrower than half a cell ends up here
    // too.
    if (cfg.width <= 0 || cfg.height <= 0) {
        error = "the walkable ground has no area";
        return false;
    }

    RecastPtr<rcHeightfield> solid(rcAllocHeightfield());
    if (!solid || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) {
        error = "out of memory for the height field";
        return false;
    }
    auto rasterise = [&](const std::vector<glm::vec3>& verts, const std::vector<int>& tris, bool walkable) {
        const int nt = int(tris.size() / 3);
        // Having no obstacles is normal; returning here also avoids taking the address of a first
        // vertex that may not exist.
        if (nt == 0) return true;
        std::vector<unsigned char> areas(size_t(nt), RC_NULL_AREA);
        const float* v = &verts[0].x;
        // Triangles start as unwalkable, and only ground within the slope limit is marked. Steep
        // ground and obstacles still go in as solid matter that blocks.
        if (walkable) rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, v, int(verts.size()), tris.data(), nt, areas.data());
        return rcRasterizeTriangles(&ctx, v, int(verts.size()), tris.data(), areas.data(), nt, *solid, cfg.walkableClimb);
    };
    if (!rasterise(in.walkableVertices, in.walkableTriangles, true) ||
        !rasterise(in.obstacleVertices, in.obstacleTriangles, false)) {
        error = "rasterising the triangles failed";
        return false;
    }
    // This filter can make spans walkable again, so it has to run before the ledge filter, which
    // would otherwise be partly undone.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

    RecastPtr<rcCompactHeightfield> chf(rcAllocCompactHeightfield());
    if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf)) {
        error = "building the compact height field failed";
        return false;
    }
    solid.reset();
    // Obstacle footprints first, so the erosion keeps agents a radius away from them too.
    for (const auto& o : in.obstacles) {
        if (o.hull.size() < 3) continue;
        std::vector<float> verts;
        for (const glm::vec2& p : o.hull) verts.insert(verts.end(), {p.x, o.minY, p.y});
        // The hull's y is the world's z. The range reaches down by the climb, so ground a little
        // below the obstacle's base is cut as well: minY 0 and a climb of 0.5 start it at -0.5.
        rcMarkConvexPolyArea(&ctx, verts.data(), int(o.hull.size()), o.minY - s.maxClimb, o.maxY + cfg.ch, RC_NULL_AREA, *chf);
    }
    // Monotone partitioning: a fraction of the watershed's time on a 200 m field, at the price of
    // some long polygons, which open battle ground does not mind.
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf) ||
        !rcBuildRegionsMonotone(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea)) {
        error = "partitioning the walkable area failed";
        return false;
    }
    RecastPtr<rcContourSet> contours(rcAllocContourSet());
    if (!contours || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours)) {
        error = "tracing the outlines failed";
        return false;
    }
    RecastPtr<rcPolyMesh> mesh(rcAllocPolyMesh());
    if (!mesh || !rcBuildPolyMesh(&ctx, *contours, cfg.maxVertsPerPoly, *mesh)) {
        error = "building the polygons failed";
        return false;
    }
    RecastPtr<rcPolyMeshDetail> detail(rcAllocPolyMeshDetail());
    if (!detail || !rcBuildPolyMeshDetail(&ctx, *mesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *detail)) {
        error = "building the height detail failed";
        return false;
    }
    // The stages above succeed even with no polygons, so this case needs its own check.
    if (mesh->npolys == 0) {
        error = "nothing walkable is left (ground too small, too steep, or covered by obstacles)";
        return false;
    }
    // Vertex indices are 16 bits wide, with 0xffff reserved for "none".
    if (mesh->nverts >= 0xffff) {
        error = "the mesh has too many vertices for one tile; use a larger cell size";
        return false;
    }
    // Detour's standard filter accepts a polygon only if it shares a flag bit with the filter, so
    // 0 shuts a polygon out.
    for (int i = 0; i < mesh->npolys; ++i) mesh->flags[i] = mesh->areas[i] == RC_WALKABLE_AREA ? walkFlag : 0;

    dtNavMeshCreateParams p{};
    p.verts = mesh->verts;
    p.vertCount = mesh->nverts;
    p.polys = mesh->polys;
    p.polyAreas = mesh->areas;
    p.polyFlags = mesh->flags;
    p.polyCount = mesh->npolys;
    p.nvp = mesh->nvp;
    p.detailMeshes = detail->meshes;
    p.detailVerts = detail->verts;
    p.detailVertsCount = detail->nverts;
    p.detailTris = detail->tris;
    p.detailTriCount = detail->ntris;
    p.walkableHeight = s.agentHeight;
    p.walkableRadius = s.agentRadius;
    p.walkableClimb = s.maxClimb;
    // Recast puts a surface's span top up to one cell above the surface; moving the whole mesh
    // down a cell puts ground at a cell boundary (a flat field at any whole cell) exactly on it.
    for (int i = 0; i < detail->nverts; ++i) detail->verts[i * 3 + 1] -= cfg.ch;
    rcVcopy(p.bmin, mesh->bmin);
    rcVcopy(p.bmax, mesh->bmax);
    // Polygon vertices are stored as cell counts from bmin, so lowering the bounds moves them
    // along with the detail vertices, which hold world heights and were moved one by one.
    p.bmin[1] -= cfg.ch;
    p.bmax[1] -= cfg.ch;
    p.cs = cfg.cs;
    p.ch = cfg.ch;
    p.buildBvTree = true;
    if (!dtCreateNavMeshData(&p, &out.data, &out.size)) {
        error = "Detour refused the mesh data";
        return false;
    }
    out.polygons = mesh->npolys;
    return true;
}

}  // namespace engine
