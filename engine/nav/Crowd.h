#pragma once
// Private to the navigation module: the crowd that walks NavAgents over the nav mesh. Each agent
// keeps a Detour path corridor and a local wall boundary of its own; a step plans requested
// paths, finds every walking agent's neighbours in a uniform grid over the agents' positions,
// steers (path corners, turns taken early, separation, velocity-sampling avoidance), integrates,
// pushes overlapping agents apart and moves each corridor along.
//
// The work runs on engine::Workers in chunks of a fixed size: every pass reads the state the
// previous pass left and writes only its own agents' slots, and Detour queries go through a pool
// of query objects whose results do not depend on which one ran. A step is therefore the same
// bit for bit on any number of threads.
//
// Only walking agents (a valid path and a top speed above 0) do any work in a step; standing
// agents are only looked at by the walkers near them.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <recastnavigation/DetourLocalBoundary.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/DetourObstacleAvoidance.h>
#include <recastnavigation/DetourPathCorridor.h>

namespace engine {

struct CrowdParams {
    float radius = 0.5f;                 ///< [Unit: m]
    float height = 2.f;                  ///< [Unit: m]
    float maxSpeed = 3.5f;               ///< [Unit: m/s]
    float maxAcceleration = 8.f;         ///< [Unit: m/s²]
    float queryRange = 3.f;              ///< [Unit: m] neighbours and walls within this
    float pathOptimizationRange = 15.f;  ///< [Unit: m] farthest shortcut looked for
    float separationWeight = 2.f;
    int   avoidanceQuality = 1;          ///< 0 … 3
    bool  seen = true;                   ///< other agents count it as a neighbour
    bool  searches = true;               ///< looks for neighbours: avoids, separates, is pushed
    bool  anticipateTurns = true;
    bool  optimizeVisibility = true;
};

enum class CrowdTarget : uint8_t { None, Requesting, Valid, Failed };

// The fields the navigation's own passes read after a step come first, on the first two cache
// lines (Crowd::prefetch fetches just those).
struct alignas(64) CrowdAgent {
    static constexpr int maxNeighbours = 6;
    static constexpr int maxCorners = 4;
    // A neighbour search keeps the nearest `maxCandidates` seen agents within the query range
    // and `searchMargin` more; the next `reuseSteps` steps pick the neighbours among those alone,
    // while the agent stays within half the margin of where it searched.
    static constexpr int   maxCandidates = 12;
    static constexpr float searchMargin = 0.5f;  ///< [Unit: m]
    static constexpr int   reuseSteps = 3;

    float       npos[3] = {0, 0, 0};  ///< position on the mesh
    float       vel[3] = {0, 0, 0};   ///< velocity of the last step
    float       pathEnd[3] = {0, 0, 0};  ///< the corridor's target
    CrowdTarget targetState = CrowdTarget::None;
    bool        active = false;
    bool        replanned = false;     ///< the last step planned anew, the slide falling short
    bool        lostTarget = false;    ///< the last step found no mesh near slideTo
    int         ncorners = 0;
    float       cornerVerts[maxCorners * 3] = {};

    CrowdParams params;
    float       dvel[3] = {0, 0, 0};  ///< wanted velocity (path and separation)
    float       nvel[3] = {0, 0, 0};  ///< wanted velocity after avoidance
    float       desiredSpeed = 0.f;
    int         holdSteps = 0;        ///< steps the sampled nvel is still kept
    int         nneis = 0;
    int         neis[maxNeighbours] = {};
    int         ncandidates = -1;          ///< -1: search in full at the next step
    int         candidates[maxCandidates] = {};
    int         searchAge = 0;             ///< steps since the last full search
    float       searchedAt[3] = {0, 0, 0};
    unsigned char cornerFlags[maxCorners] = {};
    dtPolyRef   cornerPolys[maxCorners] = {};
    bool        slidePending = false;  ///< the path's end slides to slideTo at the next step
    float       slideTo[3] = {0, 0, 0};
    dtPolyRef   targetRef = 0;
    float       targetPos[3] = {0, 0, 0};
    std::unique_ptr<dtPathCorridor>  corridor;
    std::unique_ptr<dtLocalBoundary> boundary;
    // What each step reads of the corridor and the boundary, kept beside the agent: those two
    // lie elsewhere in memory, and most steps need nothing else of them.
    dtPolyRef   firstPoly = 0;           ///< the corridor's first polygon
    int         pathCount = 0;           ///< polygons in the corridor
    /// The corridor's own position is an earlier one, npos and it both on firstPoly: a move
    /// within the first polygon leaves the corridor as it was, and it catches up when next read.
    bool        corridorBehind = false;
    /// The corridor is of one polygon, and its own target an earlier one: pathEnd was slid on
    /// that polygon since.
    bool        targetBehind = false;
    float       boundaryCenter[3] = {0, 0, 0};
    int         nsegments = 0;           ///< walls in the boundary
};

struct CrowdFree {
    void operator()(dtNavMeshQuery* p) const { dtFreeNavMeshQuery(p); }
    void operator()(dtObstacleAvoidanceQuery* p) const { dtFreeObstacleAvoidanceQuery(p); }
};

class Crowd {
public:
    Crowd();
    ~Crowd();
    Crowd(const Crowd&) = delete;
    Crowd& operator=(const Crowd&) = delete;

    /// False when out of memory.
    bool init(int capacity, const dtNavMesh* mesh);
    int  capacity() const { return int(agents_.size()); }
    /// Room for `capacity` agents; the agents in the crowd keep their places and state.
    void grow(int capacity);

    /// The first free place, or -1 when the crowd is full or `pos` is not near the mesh.
    int  add(const float* pos, const CrowdParams& params);
    void remove(int index);
    void setParams(int index, const CrowdParams& params);
    /// A path to `pos` (in polygon `ref`) is planned at the next step.
    void requestMoveTarget(int index, dtPolyRef ref, const float* pos);
    void resetMoveTarget(int index);  ///< drops the path
    /// Slides the end of a valid path to `pos` along the mesh at the next step; where the end
    /// falls short of `pos` by more than `tolerance`, plans to the mesh near `pos` instead
    /// (`replanned`), or drops the path when no mesh is within `extent` (`lostTarget`).
    void slideTarget(int index, const float* pos);
    void setSlideLimits(float tolerance, const float* extent);

    const CrowdAgent& agent(int index) const { return agents_[size_t(index)]; }
    CrowdAgent&       editableAgent(int index) { return agents_[size_t(index)]; }
    const dtQueryFilter& filter() const { return filter_; }

    void update(float dt);

    /// Asks the caches for the first cache lines of agent `index`'s slot (one or two), for a
    /// caller's pass over the agents that reads them a little later.
    void prefetch(int index, int lines) const;

private:
    template <class T> struct Pool {
        std::mutex mutex;
        std::vector<std::unique_ptr<T, CrowdFree>> free;
        /// A free object, or null when none is left.
        std::unique_ptr<T, CrowdFree> take() {
            std::lock_guard<std::mutex> lock(mutex);
            if (free.empty()) return nullptr;
            auto object = std::move(free.back());
            free.pop_back();
            return object;
        }
        void give(std::unique_ptr<T, CrowdFree> object) {
            if (!object) return;
            std::lock_guard<std::mutex> lock(mutex);
            free.push_back(std::move(object));
        }
    };
    struct Lease;
    struct Grid {
        float minX = 0, minZ = 0, cell = 1;
        int   nx = 0, nz = 0;
        struct Item {
            int   index;
            float x, y, z, halfHeight;
        };
        std::vector<int>  start;  ///< first item of each cell, and the end
        std::vector<Item> items;  ///< the seen agents, by cell, in index order within a cell
    };

    void plan(CrowdAgent& ag, dtNavMeshQuery& q);
    void slide(CrowdAgent& ag, dtNavMeshQuery& q);
    void findNeighbours(int index);
    void searchNeighbours(int index);
    int  findCorners(CrowdAgent& ag, dtNavMeshQuery& q);
    void steer(CrowdAgent& ag, dtNavMeshQuery& q);
    void avoid(CrowdAgent& ag, dtObstacleAvoidanceQuery& oa) const;
    /// Copies the corridor's (or the boundary's) state the steps read into the agent.
    static void noteCorridor(CrowdAgent& ag);
    static void noteBoundary(CrowdAgent& ag);
    /// Brings the corridor's own target and position up to pathEnd and npos (see targetBehind
    /// and corridorBehind); before anything reads or changes the corridor.
    void catchUp(CrowdAgent& ag, dtNavMeshQuery& q);
    /// Whether `point` lies on the agent's first polygon, as a move along the mesh finds it;
    /// staysOnFirstPoly also gives the mesh's height there, as the corridor's move sets it.
    bool onFirstPoly(const CrowdAgent& ag, const float* point) const;
    void noteFlatPolygons();
    bool staysOnFirstPoly(const CrowdAgent& ag, const float* to, const dtNavMeshQuery& q, float& height) const;
    /// A chunk's share of a scan over all agents: the agents it lists and, for the walkers'
    /// scan, the widest search among them and the extent of the agents others see.
    struct alignas(64) ScanPart {  // a cache line of its own: chunks write theirs side by side
        std::vector<int> list;
        float range = 0.f;
        float minX = 0, maxX = 0, minZ = 0, maxZ = 0;
        int   seen = 0;
    };
    void buildGrid(const ScanPart& seen);
    /// Asks the caches for the parts of agent `index` a pass reads: its corridor and boundary
    /// objects, and (a pass later, once the corridor is in) the ends of its path.
    enum Fetch : unsigned { FetchObjects = 1, FetchPath = 2, FetchSegments = 4 };
    void fetchAgent(int index, unsigned parts) const;
    /// Fetches for item `k` of a pass over `list` in a chunk from `b`: objects well ahead, paths
    /// nearer.
    void fetchAhead(const std::vector<int>& list, size_t k, size_t b, unsigned parts) const;

    const dtNavMesh* mesh_ = nullptr;
    std::unique_ptr<dtNavMeshQuery, CrowdFree> query_;  ///< for the calling thread
    std::vector<CrowdAgent> agents_;
    int firstFree_ = 0;         ///< no free place below this one
    std::vector<int> walkers_;  ///< this step's walking agents, in index order
    std::vector<int> requests_;  ///< this step's agents planning anew, in index order
    std::vector<int> slides_;    ///< this step's agents sliding their path's end, in index order
    std::vector<ScanPart> parts_;
    std::vector<int> slot_;      ///< per agent: its place in walkers_, or -1
    std::vector<int> cellOf_;    ///< per agent: its grid cell, or -1 when unseen
    std::vector<Grid::Item> staged_;  ///< per seen agent: its grid item before the sort
    std::vector<int> fill_;
    std::vector<float> velocities_;  ///< the walkers' new velocities, until the step's end
    std::vector<float> pushed_[2];  ///< the walkers' positions through the push-apart
    Grid  grid_;
    float gridRange_ = 0.f;     ///< [Unit: m] widest neighbour search of this step
    dtQueryFilter filter_;
    float slideTolerance_ = 0.3f;
    float slideExtent_[3] = {3, 10, 3};
    dtObstacleAvoidanceParams avoidance_[4];
    std::vector<std::vector<float>> flatHeights_;  ///< per tile and polygon: its one height, or NaN
    Pool<dtNavMeshQuery> queries_;
    Pool<dtObstacleAvoidanceQuery> avoiders_;
};

}  // namespace engine
