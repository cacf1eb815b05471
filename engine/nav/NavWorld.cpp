#include "engine/nav/NavWorld.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <sstream>

#include <recastnavigation/DetourCommon.h>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Prefetch.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Workers.h"
#include "engine/nav/NavAgent.h"
#include "engine/nav/NavMeshBuilder.h"
#include "engine/nav/NavSurface.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"

namespace engine {
namespace {

using Mode = int;  // NavAgent::Mode as a number, for setMode
constexpr float placeExtent[3] = {20, 50, 20};  // [m] search box when an agent is put on the mesh
constexpr float destinationExtent[3] = {3, 10, 3};
constexpr float pathEndTolerance = 0.1f;       // [m]
constexpr float slideTolerance = 0.3f;         // [m] a slid path end this far short plans anew
constexpr size_t agentChunk = 64;           // agents per chunk of the per-agent passes

glm::vec3 gl(const float* v) { return {v[0], v[1], v[2]}; }

std::string describe(const glm::vec3& p) {
    std::ostringstream s;
    s << "(" << p.x << ", " << p.y << ", " << p.z << ")";
    return s.str();
}

float approachRadius(const NavAgent& a) { return std::max(0.f, a.stoppingDistance) + 2.f * std::max(0.f, a.radius) + 0.5f; }

bool valid(float v) { return v >= 0.f; }  // false for NaN too

}  // namespace

NavWorld::NavWorld() = default;

NavWorld::~NavWorld() {
    for (NavAgent* a : agents_) a->crowdIndex_ = -1;
}

NavWorld& NavWorld::get() { return Engine::get().module<NavWorld>(); }

NavWorld* NavWorld::find() { return Engine::exists() ? Engine::get().findModule<NavWorld>() : nullptr; }

// ---- scenes and surfaces ----------------------------------------------------------------------

void NavWorld::sceneBuilt() {
    builtForScene_ = false;
    if (!surfaces_.empty()) build();
}

void NavWorld::sceneUnloading() {
    dropMesh();
    builtForScene_ = false;
    surfacesChanged_ = false;
}

void NavWorld::surfaceLive(NavSurface& surface, bool live) {
    std::erase(surfaces_, &surface);
    if (live) surfaces_.push_back(&surface);
    surfacesChanged_ = true;
}

void NavWorld::agentLive(NavAgent& agent, bool live) {
    if (live) {
        agents_.push_back(&agent);
        agent.destinationChanged_ = agent.hasDestination_;
        if (crowd_) place(agent);
        return;
    }
    unplace(agent);
    std::erase(agents_, &agent);
}

void NavWorld::dropMesh() {
    for (NavAgent* a : agents_) unplace(*a);
    crowd_.reset();
    query_.reset();
    mesh_.reset();
    slots_.clear();
    capacity_ = 0;
    placed_ = 0;
    polygons_ = 0;
}

bool NavWorld::build() {
    builtForScene_ = true;
    surfacesChanged_ = false;
    NavMeshInput in;
    for (NavSurface* s : surfaces_) {
        for (Collider* c : s->object().getInChildren<Collider>()) {
            if (!c->isLive() || c->isTrigger()) continue;
            const RigidBody* rb = c->object().get<RigidBody>();
            if (rb && rb->isLive() && !rb->isKinematic()) continue;  // moves: not part of the mesh
            if (s->kind == NavSurface::Kind::Walkable) {
                c->appendWorldTriangles(in.walkableVertices, in.walkableTriangles);
                continue;
            }
            std::vector<glm::vec3> v;
            std::vector<int> idx;
            c->appendWorldTriangles(v, idx);
            if (v.empty()) continue;
            NavMeshInput::Footprint f;
            std::vector<glm::vec2> flat;
            f.minY = f.maxY = v[0].y;
            for (const glm::vec3& p : v) {
                flat.push_back({p.x, p.z});
                f.minY = std::min(f.minY, p.y);
                f.maxY = std::max(f.maxY, p.y);
            }
            f.hull = convexHull(std::move(flat));
            in.obstacles.push_back(std::move(f));
            const int base = int(in.obstacleVertices.size());
            in.obstacleVertices.insert(in.obstacleVertices.end(), v.begin(), v.end());
            for (int i : idx) in.obstacleTriangles.push_back(base + i);
        }
    }
    const std::string scene = Engine::get().activeSceneName();
    const auto start = std::chrono::steady_clock::now();
    dropMesh();
    NavMeshData data;
    std::string error;
    const bool anyWalkable = std::any_of(surfaces_.begin(), surfaces_.end(),
                                         [](const NavSurface* s) { return s->kind == NavSurface::Kind::Walkable; });
    if (!anyWalkable) {
        // A title or end screen has no ground to walk on: nothing to build, nothing wrong.
        logInfo("scene \"" + scene + "\" has no walkable ground: no navigation mesh");
        return false;
    }
    if (!buildNavMeshData(settings_, in, data, error)) {
        logError("navigation mesh of scene \"" + scene + "\": " + error + "; agents stay where they are");
        return false;
    }
    mesh_.reset(dtAllocNavMesh());
    if (!mesh_ || dtStatusFailed(mesh_->init(data.data, data.size, DT_TILE_FREE_DATA))) {
        dtFree(data.data);
        mesh_.reset();
        logError("navigation mesh of scene \"" + scene + "\": Detour could not load the mesh");
        return false;
    }
    query_.reset(dtAllocNavMeshQuery());
    if (!query_ || dtStatusFailed(query_->init(mesh_.get(), 2048))) {
        dropMesh();
        logError("navigation mesh of scene \"" + scene + "\": out of memory for queries");
        return false;
    }
    if (!makeCrowd(std::max(settings_.initialCrowdSize, int(agents_.size())))) {
        dropMesh();
        logError("navigation mesh of scene \"" + scene + "\": out of memory for the crowd");
        return false;
    }
    buildMs_ = std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - start).count();
    polygons_ = data.polygons;
    std::ostringstream msg;
    msg.precision(3);
    // No build time here: the log goes into state dumps, which equal runs must write equally.
    msg << "navigation mesh of scene \"" << scene << "\" built: " << polygons_ << " polygons";
    logInfo(msg.str());
    for (NavAgent* a : agents_) place(*a);
    return true;
}

bool NavWorld::nearest(const glm::vec3& point, const glm::vec3& halfExtents, glm::vec3& onMesh) const {
    if (!query_) return false;
    dtPolyRef ref = 0;
    float found[3];
    if (dtStatusFailed(query_->findNearestPoly(&point.x, &halfExtents.x, &filter_, &ref, found)) || !ref) return false;
    onMesh = gl(found);
    return true;
}

// ---- the crowd ----------------------------------------------------------------------------------

void NavWorld::configureCrowd(dtCrowd& crowd) const {
    // The four avoidance qualities of Detour's own examples: adaptive sampling, finer each step.
    static const unsigned char divs[4] = {5, 5, 7, 7}, rings[4] = {2, 2, 2, 3}, depth[4] = {1, 2, 3, 3};
    dtObstacleAvoidanceParams p;
    std::memcpy(&p, crowd.getObstacleAvoidanceParams(0), sizeof(p));
    for (int i = 0; i < 4; ++i) {
        p.velBias = 0.5f;
        p.adaptiveDivs = divs[i];
        p.adaptiveRings = rings[i];
        p.adaptiveDepth = depth[i];
        crowd.setObstacleAvoidanceParams(i, &p);
    }
}

dtCrowdAgentParams NavWorld::paramsFor(const NavAgent& a) const {
    dtCrowdAgentParams p{};
    p.radius = std::max(0.01f, valid(a.radius) ? a.radius : 0.f);
    p.height = std::max(0.1f, valid(a.height) ? a.height : 0.f);
    p.maxAcceleration = valid(a.acceleration) ? a.acceleration : 0.f;
    p.maxSpeed = valid(a.speed) ? a.speed : 0.f;
    p.collisionQueryRange = p.radius * 6.f;
    p.pathOptimizationRange = p.radius * 30.f;
    p.separationWeight = 2.f;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION |
                    DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
    p.obstacleAvoidanceType = (unsigned char)std::clamp(settings_.avoidanceQuality, 0, 3);
    p.queryFilterType = 0;
    p.userData = nullptr;
    return p;
}

CrowdParams NavWorld::crowdParams(const NavAgent& a) const {
    const dtCrowdAgentParams d = paramsFor(a);
    CrowdParams p;
    p.radius = d.radius;
    p.height = d.height;
    p.maxSpeed = d.maxSpeed;
    p.maxAcceleration = d.maxAcceleration;
    p.queryRange = d.collisionQueryRange;
    p.pathOptimizationRange = d.pathOptimizationRange;
    p.separationWeight = d.separationWeight;
    p.avoidanceQuality = d.obstacleAvoidanceType;
    switch (a.mode_) {
    case NavAgent::Mode::Arrived:
        p.maxSpeed = 0.f;
        [[fallthrough]];
    case NavAgent::Mode::Approaching:
        p.seen = false;
        p.searches = false;
        break;
    case NavAgent::Mode::Stopped:
        p.maxSpeed = 0.f;
        [[fallthrough]];
    case NavAgent::Mode::Idle:
        p.searches = false;
        break;
    case NavAgent::Mode::Moving: break;
    }
    return p;
}

bool NavWorld::makeCrowd(int capacity) {
    auto crowd = std::make_unique<Crowd>();
    if (!crowd->init(capacity, mesh_.get())) return false;
    crowd_ = std::move(crowd);
    crowd_->setSlideLimits(slideTolerance, destinationExtent);
    capacity_ = capacity;
    slots_.assign(size_t(capacity), nullptr);
    placed_ = 0;
    return true;
}

// More room: the agents keep their places, paths and velocities.
void NavWorld::regrow(int capacity) {
    crowd_->grow(capacity);
    capacity_ = crowd_->capacity();
    slots_.resize(size_t(capacity_), nullptr);
}

bool NavWorld::place(NavAgent& a) {
    if (!crowd_ || a.crowdIndex_ >= 0) return a.crowdIndex_ >= 0;
    Transform& t = a.transform();
    const glm::vec3 pos = t.position();
    glm::vec3 onMesh;
    if (!nearest(pos, {placeExtent[0], placeExtent[1], placeExtent[2]}, onMesh)) {
        if (!a.reportedNoMesh_)
            logError("NavAgent on \"" + a.object().path() + "\": no navigation mesh within 20 m of " + describe(pos) +
                     "; the agent stays where it is");
        a.reportedNoMesh_ = true;
        return false;
    }
    a.mode_ = NavAgent::Mode::Idle;
    if (placed_ >= capacity_) regrow(capacity_ * 2);
    const int idx = crowd_->add(&onMesh.x, crowdParams(a));
    if (idx < 0) return false;
    slots_[idx] = &a;
    ++placed_;
    a.crowdIndex_ = idx;
    a.reportedNoMesh_ = false;
    a.mode_ = NavAgent::Mode::Idle;
    a.moveRequested_ = false;
    a.pushed_[0] = a.speed;
    a.pushed_[1] = a.acceleration;
    a.pushed_[2] = a.radius;
    a.pushed_[3] = a.height;
    pushParams(a);  // the idle set-up
    const glm::vec3 at = gl(crowd_->agent(idx).npos);
    if (glm::distance(at, pos) > 1e-4f) t.setPosition(at);
    a.placedAt_ = at;
    a.placedVersion_ = t.version();
    if (a.hasDestination_) a.destinationChanged_ = true;
    return true;
}

void NavWorld::unplace(NavAgent& a) {
    if (a.crowdIndex_ >= 0 && crowd_) {
        crowd_->remove(a.crowdIndex_);
        slots_[a.crowdIndex_] = nullptr;
        --placed_;
    }
    a.crowdIndex_ = -1;
    a.moveRequested_ = false;
    a.velocity_ = glm::vec3(0.f);
    a.mode_ = NavAgent::Mode::Idle;
    if (a.hasDestination_) a.destinationChanged_ = true;  // carries on when placed again
}

void NavWorld::pushParams(NavAgent& a) {
    crowd_->setParams(a.crowdIndex_, crowdParams(a));
    a.pushed_[0] = a.speed;
    a.pushed_[1] = a.acceleration;
    a.pushed_[2] = a.radius;
    a.pushed_[3] = a.height;
}

void NavWorld::setMode(NavAgent& a, int mode) {
    if (int(a.mode_) == mode) return;
    a.mode_ = NavAgent::Mode(mode);
    pushParams(a);
}

// Stands the agent at once. The path stays (a standing agent's crowd speed is 0), so going
// on again after an arrival or a stop needs no new plan.
void NavWorld::rest(NavAgent& a) {
    if (a.crowdIndex_ < 0) return;
    CrowdAgent& ag = crowd_->editableAgent(a.crowdIndex_);
    dtVset(ag.vel, 0, 0, 0);
    dtVset(ag.dvel, 0, 0, 0);  // neighbours avoid by these
    dtVset(ag.nvel, 0, 0, 0);
    a.velocity_ = glm::vec3(0.f);
}

// Stands the agent and drops its path.
void NavWorld::halt(NavAgent& a) {
    if (a.crowdIndex_ < 0) return;
    crowd_->resetMoveTarget(a.crowdIndex_);
    rest(a);
    a.moveRequested_ = false;
}

// A destination off the mesh: the agent stands where it is, and says so once per destination.
void NavWorld::stayOffMesh(NavAgent& a) {
    if (!a.reportedOffMesh_)
        logError("NavAgent on \"" + a.object().path() + "\": destination " + describe(a.destination_) +
                 " is not on the navigation mesh; the agent stays where it is");
    a.reportedOffMesh_ = true;
    halt(a);
    a.plannedDestination_ = a.destination_;
}

void NavWorld::plan(NavAgent& a) {
    glm::vec3 onMesh;
    dtPolyRef ref = 0;
    float found[3];
    query_->findNearestPoly(&a.destination_.x, destinationExtent, &filter_, &ref, found);
    if (!ref) {
        stayOffMesh(a);
        return;
    }
    onMesh = gl(found);
    a.reportedOffMesh_ = false;
    crowd_->requestMoveTarget(a.crowdIndex_, ref, &onMesh.x);
    a.moveRequested_ = true;
    a.plannedDestination_ = a.destination_;
    ++plans_;
}

// A destination that moved a little: slide the path's end along the mesh instead of planning.
void NavWorld::retarget(NavAgent& a) {
    CrowdAgent& ag = crowd_->editableAgent(a.crowdIndex_);
    if (ag.targetState != CrowdTarget::Valid) {
        plan(a);  // none, failed, or not planned yet: plan to the new point
        return;
    }
    // The crowd slides the end at its next step, on its workers, and plans anew where the end
    // falls short (blocked or off the mesh); finish() takes the outcome.
    crowd_->slideTarget(a.crowdIndex_, &a.destination_.x);
}

// ---- the frame ----------------------------------------------------------------------------------

// Whether prepare() stays within the agent and its own crowd slot: no placing, no plan (the
// shared query, the plan count), no log line. Mirrors prepare()'s decisions.
bool NavWorld::preparesAlone(const NavAgent& a) const {
    if (a.crowdIndex_ < 0) return false;
    if (a.transform().version() != a.placedVersion_) {
        // Turned but not moved (a unit facing its foe): prepare() only takes the new version.
        // Only a root's position is read here: a child's would read (and cache) its parents'.
        const Transform& t = a.transform();
        if (t.parent() || glm::distance(t.position(), a.placedAt_) > 1e-3f) return false;
    }
    if (!a.reportedBadValue_ && !(valid(a.speed) && valid(a.acceleration) && valid(a.angularSpeed) &&
                                  valid(a.stoppingDistance) && a.radius > 0.f && a.height > 0.f))
        return false;
    if (a.isStopped || !a.hasDestination_ || !a.destinationChanged_) return true;
    const CrowdAgent& ag = crowd_->agent(a.crowdIndex_);
    const float toGoal = glm::distance(gl(ag.npos), a.destination_);
    const float stop = std::max(0.f, a.stoppingDistance);
    const bool stillThere = a.arrived_ && (toGoal <= stop || (a.atPathEnd_ && glm::distance(a.destination_, a.plannedDestination_) < 0.5f));
    if (stillThere) return true;
    const float drift = glm::distance(a.destination_, a.plannedDestination_);
    return a.moveRequested_ && drift <= std::max(1.5f, 0.25f * toGoal) && ag.targetState == CrowdTarget::Valid;
}

// Whether finish() stays within the agent, its crowd slot and its transform: no plan count, no log line.
bool NavWorld::finishesAlone(const NavAgent& a) const {
    if (a.crowdIndex_ < 0) return true;
    const CrowdAgent& ag = crowd_->agent(a.crowdIndex_);
    return !ag.replanned && !ag.lostTarget;
}

// For the per-agent passes: each agent, its object's transform and its crowd slot lie apart in
// memory, cold after the rest of the frame, and an agent's own work is short. Agent i + 16 is
// fetched; for agent i + 8, whose own fields are in by then, its transform and the first lines
// of its slot (one for the prepare pass, two for finish).
void NavWorld::fetchAhead(size_t i, int slotLines) const {
    const size_t n = agents_.size();
    if (i + 16 < n) engine::prefetch(agents_[i + 16], sizeof(NavAgent));
    if (i + 8 < n) {
        const NavAgent& a = *agents_[i + 8];
        prefetch(&a.object().transform(), sizeof(Transform));
        if (a.crowdIndex_ >= 0) crowd_->prefetch(a.crowdIndex_, slotLines);
    }
}

void NavWorld::prepare(NavAgent& a) {
    if (a.crowdIndex_ < 0 && !place(a)) return;
    Transform& t = a.transform();
    if (t.version() != a.placedVersion_) {
        if (glm::distance(t.position(), a.placedAt_) > 1e-3f) {  // moved by code: the agent goes there
            unplace(a);
            if (!place(a)) return;
        }
        a.placedVersion_ = t.version();
    }
    if (!a.reportedBadValue_ && !(valid(a.speed) && valid(a.acceleration) && valid(a.angularSpeed) &&
                                  valid(a.stoppingDistance) && a.radius > 0.f && a.height > 0.f)) {
        logError("NavAgent on \"" + a.object().path() +
                 "\": speed, acceleration, angular speed and stopping distance must be >= 0 and radius and height "
                 "> 0; bad values are used as the nearest allowed");
        a.reportedBadValue_ = true;
    }
    if (a.pushed_[0] != a.speed || a.pushed_[1] != a.acceleration || a.pushed_[2] != a.radius || a.pushed_[3] != a.height)
        pushParams(a);
    if (a.crowdIndex_ < 0) return;

    if (a.isStopped) {
        if (a.mode_ != NavAgent::Mode::Stopped) {
            rest(a);
            setMode(a, Mode(NavAgent::Mode::Stopped));
        }
        return;
    }
    if (!a.hasDestination_) {
        if (a.mode_ != NavAgent::Mode::Idle) {
            halt(a);
            setMode(a, Mode(NavAgent::Mode::Idle));
        }
        a.arrived_ = false;
        return;
    }
    const glm::vec3 pos = gl(crowd_->agent(a.crowdIndex_).npos);
    const float toGoal = glm::distance(pos, a.destination_);
    const float stop = std::max(0.f, a.stoppingDistance);
    if (a.destinationChanged_) {
        a.destinationChanged_ = false;
        // An agent at the reachable end of a path to an unreachable point stays there until the
        // point moves on by half a metre.
        const bool stillThere = a.arrived_ && (toGoal <= stop || (a.atPathEnd_ && glm::distance(a.destination_, a.plannedDestination_) < 0.5f));
        if (!stillThere) {
            a.arrived_ = false;
            const float drift = glm::distance(a.destination_, a.plannedDestination_);
            if (a.moveRequested_ && drift <= std::max(1.5f, 0.25f * toGoal)) retarget(a);
            else plan(a);
        }
    }
    if (a.arrived_) setMode(a, Mode(NavAgent::Mode::Arrived));
    else if (!a.moveRequested_) setMode(a, Mode(NavAgent::Mode::Idle));
    else setMode(a, Mode(toGoal <= approachRadius(a) ? NavAgent::Mode::Approaching : NavAgent::Mode::Moving));
}

void NavWorld::finish(NavAgent& a, float dt) {
    if (a.crowdIndex_ < 0) return;
    const CrowdAgent* ag = &crowd_->agent(a.crowdIndex_);
    if (ag->replanned) {  // a slid path end fell short: the crowd planned anew
        a.plannedDestination_ = a.destination_;
        a.reportedOffMesh_ = false;
        ++plans_;
    }
    if (ag->lostTarget) {
        stayOffMesh(a);
        setMode(a, Mode(NavAgent::Mode::Idle));
        return;
    }
    const bool walking = a.mode_ == NavAgent::Mode::Moving || a.mode_ == NavAgent::Mode::Approaching;
    if (!walking) {
        a.velocity_ = glm::vec3(0.f);
        a.remaining_ = a.hasDestination_ && !a.arrived_ ? glm::distance(gl(ag->npos), a.destination_) : 0.f;
        return;
    }
    if (ag->targetState == CrowdTarget::Failed) {
        halt(a);
        setMode(a, Mode(NavAgent::Mode::Idle));
        return;
    }
    const glm::vec3 pos = gl(ag->npos);
    Transform& t = a.transform();
    if (glm::distance(pos, a.placedAt_) > 1e-5f) {
        t.setPosition(pos);
        a.placedAt_ = pos;
    }
    a.velocity_ = gl(ag->vel);
    const glm::vec2 flat(a.velocity_.x, a.velocity_.z);
    if (dt > 0.f && a.angularSpeed > 0.f && glm::length(flat) > 0.05f) {
        const glm::vec3 f = t.forward();
        const float current = std::atan2(f.x, f.z);
        const float wanted = std::atan2(flat.x, flat.y);
        float turn = std::remainder(wanted - current, glm::two_pi<float>());
        const float most = glm::radians(a.angularSpeed) * dt;
        turn = std::clamp(turn, -most, most);
        if (std::abs(turn) > 1e-5f) t.setRotation(glm::angleAxis(current + turn, glm::vec3(0, 1, 0)));
    }
    a.placedVersion_ = t.version();

    const float toGoal = glm::distance(pos, a.destination_);
    const bool endReached = ag->targetState == CrowdTarget::Valid &&
                            dtVdist2D(ag->npos, ag->pathEnd) < pathEndTolerance;
    if (toGoal <= std::max(0.f, a.stoppingDistance) || endReached) {
        rest(a);
        a.arrived_ = true;
        a.atPathEnd_ = toGoal > std::max(0.f, a.stoppingDistance);
        a.remaining_ = 0.f;
        setMode(a, Mode(NavAgent::Mode::Arrived));
        return;
    }
    // Along the corners in view, then straight on to the destination.
    float along = 0.f;
    glm::vec3 from = pos;
    for (int i = 0; i < ag->ncorners; ++i) {
        const glm::vec3 c = gl(&ag->cornerVerts[i * 3]);
        along += glm::distance(from, c);
        from = c;
    }
    a.remaining_ = along + glm::distance(from, a.destination_);
}

void NavWorld::frameAnimate(float dt) {
    const auto start = std::chrono::steady_clock::now();
    struct Timed {
        double& total;
        std::chrono::steady_clock::time_point start;
        ~Timed() { total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(); }
    } timed{updateMs_, start};
    if (!builtForScene_ && surfacesChanged_) build();
    if (!crowd_) {
        for (NavAgent* a : agents_)
            if (!a->reportedNoMesh_) {
                logError("NavAgent on \"" + a->object().path() + "\": the scene has no navigation mesh; the agent stays where it is");
                a->reportedNoMesh_ = true;
            }
        return;
    }
    // The crowd steps at most `crowdRate` times a real second: a window drawing at 144 Hz pays
    // for 60 steps, each over the game time since the last. At 60 frames a second or fewer it
    // steps every frame with that frame's time.
    crowdTime_ += dt;
    crowdRealTime_ += Engine::get().time().unscaledFrameTime();
    const float period = 1.f / std::max(settings_.crowdRate, 1e-3f);
    if (crowdRealTime_ < period - 1e-5f) return;
    const float step = crowdTime_;
    crowdTime_ = 0.f;
    crowdRealTime_ = std::min(crowdRealTime_ - period, period);  // the rest counts toward the next step
    // Agents that only touch their own state and their own crowd slot go on the workers in
    // fixed chunks; those that place, plan, count plans or log are left for a serial pass in
    // agent order, so slots, plans and log lines come out as on one thread.
    const size_t n = agents_.size();
    serial_.assign(n, 0);
    Workers::forChunks(n, agentChunk, [&](size_t b, size_t e) {
        for (size_t i = b; i < e; ++i) {
            fetchAhead(i, 1);
            if (preparesAlone(*agents_[i])) prepare(*agents_[i]);
            else serial_[i] = 1;
        }
    });
    for (size_t i = 0; i < n; ++i)
        if (serial_[i]) prepare(*agents_[i]);
    if (!crowd_) return;
    if (step > 0.f && placed_ > 0) crowd_->update(step);
    // Each agent writes its own transform: one version for the whole pass, as the clock is shared.
    serial_.assign(n, 0);
    Transform::beginWorkerBatch();
    Workers::forChunks(n, agentChunk, [&](size_t b, size_t e) {
        for (size_t i = b; i < e; ++i) {
            fetchAhead(i, 2);
            if (finishesAlone(*agents_[i])) finish(*agents_[i], step);
            else serial_[i] = 1;
        }
    });
    Transform::endWorkerBatch();
    for (size_t i = 0; i < n; ++i)
        if (serial_[i]) finish(*agents_[i], step);
}

}  // namespace engine
