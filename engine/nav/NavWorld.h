#pragma once
// Private to the navigation module: the scene's nav mesh (Detour) and the crowd (Crowd.h)
// behind NavAgent. Only engine/nav sources (and the module's benchmark) include this header.
//
// Each frame (frameAnimate, scaled time; at most NavSettings::crowdRate times a real second): agents switched on are placed, agents moved by code
// are put where they stand, changed fields and destinations are handed to the crowd, the crowd
// steps, and positions, headings and arrivals are written back.
//
// Modes of an agent in the crowd:
//   Moving       far from its destination: full avoidance of the other agents
//   Approaching  within stoppingDistance + 2 radius + 0.5 m of it: neither avoids nor is
//                avoided (no other agent's neighbour search sees it)
//   Arrived      like Approaching, standing (crowd speed 0; the path is kept for going on)
//   Stopped      standing with its path kept, seen by the others but never pushed (it
//                searches no neighbours)
//   Idle         without a path, seen and never pushed

#include <cstdint>
#include <memory>
#include <vector>

#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <glm/glm.hpp>

#include "engine/core/Module.h"
#include "engine/nav/Crowd.h"
#include "engine/nav/Navigation.h"

namespace engine {

class NavAgent;
class NavSurface;

struct DetourFree {
    void operator()(dtNavMesh* p) const { dtFreeNavMesh(p); }
    void operator()(dtNavMeshQuery* p) const { dtFreeNavMeshQuery(p); }
    void operator()(dtCrowd* p) const { dtFreeCrowd(p); }
};

class NavWorld final : public Module {
public:
    const char* name() const override { return "navigation"; }
    NavWorld();
    ~NavWorld() override;

    static NavWorld& get();    ///< the running engine's navigation, made on first use
    static NavWorld* find();

    int  order() const override { return -100; }  ///< agents move before animation
    void sceneBuilt() override;
    void sceneUnloading() override;
    void frameAnimate(float dt) override;

    void surfaceLive(NavSurface& surface, bool live);
    void agentLive(NavAgent& agent, bool live);

    bool build();
    bool hasMesh() const { return mesh_ != nullptr; }
    bool nearest(const glm::vec3& point, const glm::vec3& halfExtents, glm::vec3& onMesh) const;

    NavSettings& settings() { return settings_; }
    float    lastBuildMilliseconds() const { return buildMs_; }
    int      polygonCount() const { return polygons_; }
    uint64_t pathPlans() const { return plans_; }
    int      crowdCapacity() const { return capacity_; }
    /// [Unit: ms] wall time spent in navigation updates so far (for the benchmarks; never in
    /// a state dump).
    double   updateMilliseconds() const { return updateMs_; }

    // The agent parameters our crowd starts from, in Detour's form; with the mesh and the crowd
    // set-up they also make the benchmarks' bare DetourCrowd floors.
    dtNavMesh* navMesh() { return mesh_.get(); }
    void configureCrowd(dtCrowd& crowd) const;
    dtCrowdAgentParams paramsFor(const NavAgent& agent) const;

private:
    void dropMesh();
    bool makeCrowd(int capacity);
    CrowdParams crowdParams(const NavAgent& agent) const;
    bool place(NavAgent& agent);
    void unplace(NavAgent& agent);
    bool preparesAlone(const NavAgent& agent) const;
    bool finishesAlone(const NavAgent& agent) const;
    void fetchAhead(size_t i, int slotLines) const;
    void prepare(NavAgent& agent);
    void finish(NavAgent& agent, float dt);
    void plan(NavAgent& agent);
    void stayOffMesh(NavAgent& agent);
    void retarget(NavAgent& agent);
    void rest(NavAgent& agent);
    void halt(NavAgent& agent);
    void setMode(NavAgent& agent, int mode);
    void pushParams(NavAgent& agent);
    void regrow(int capacity);

    NavSettings settings_;
    std::unique_ptr<dtNavMesh, DetourFree>      mesh_;
    std::unique_ptr<dtNavMeshQuery, DetourFree> query_;
    std::unique_ptr<Crowd>                      crowd_;
    dtQueryFilter filter_;
    int   capacity_ = 0;
    int   placed_ = 0;                    ///< agents in the crowd
    std::vector<NavSurface*> surfaces_;   ///< live surfaces
    std::vector<NavAgent*>   agents_;     ///< live agents, in the order they came
    std::vector<NavAgent*>   slots_;      ///< crowd index → agent
    std::vector<uint8_t>     serial_;     ///< per agent: left for the serial pass this frame
    bool     builtForScene_ = false;      ///< a build ran (or was tried) for this scene
    bool     surfacesChanged_ = false;
    float    buildMs_ = 0.f;
    double   updateMs_ = 0.0;
    int      polygons_ = 0;
    uint64_t plans_ = 0;
    float    crowdTime_ = 0.f;            ///< [Unit: s] game time not yet stepped
    float    crowdRealTime_ = 0.f;        ///< [Unit: s] real time since the last step
};

}  // namespace engine
