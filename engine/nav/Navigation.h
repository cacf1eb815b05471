#pragma once
// The navigation services: the nav mesh of the running scene and its settings. The mesh is
// built with Recast when a scene has loaded, from the colliders that NavSurface components
// mark (walkable ground, with obstacles cut out and a clearance of `agentRadius` around them),
// and kept for the scene; the build time goes to the log. A scene built in code gets its mesh at
// the first navigation update after its first walkable surface exists, or at `build()`.

#include <cstdint>

#include <glm/glm.hpp>

namespace engine {

struct NavSettings {
    float cellSize = 0.3f;         ///< [Unit: m] [Limit: > 0] horizontal voxel of the build
    float cellHeight = 0.2f;       ///< [Unit: m] [Limit: > 0] vertical voxel of the build
    float agentRadius = 0.4f;      ///< [Unit: m] [Limit: >= 0] clearance kept from walls and obstacles
    float agentHeight = 2.f;       ///< [Unit: m] [Limit: > 0] headroom an agent needs
    float maxClimb = 0.6f;         ///< [Unit: m] [Limit: >= 0] highest step walked up
    float maxSlope = 45.f;         ///< [Unit: deg] [Limit: 0 … 90] steepest walkable ground
    float maxEdgeLength = 12.f;    ///< [Unit: m] [Limit: > 0] longest polygon edge
    int   avoidanceQuality = 1;    ///< [Limit: 0 … 3] crowd avoidance effort (3 = finest)
    int   initialCrowdSize = 32;   ///< [Limit: >= 1] the crowd doubles when it runs out of room
    float crowdRate = 60.f;        ///< [Unit: 1/s] [Limit: > 0] most crowd steps per real second
};

class Navigation {
public:
    /// The settings of the running engine's navigation (a build uses them as they are then).
    static NavSettings& settings();
    /// Builds the nav mesh now from the current surfaces; false with an error line when nothing
    /// is walkable. Agents on the mesh are put on the new one.
    static bool build();
    static bool hasMesh();
    /// The nearest point of the mesh within `maxDistance` (horizontal) of `point`, if any.
    static bool samplePosition(const glm::vec3& point, float maxDistance, glm::vec3& onMesh);

    static float    lastBuildMilliseconds();  ///< [Unit: ms] wall time of the last build
    static int      polygonCount();
    static uint64_t pathPlans();              ///< paths planned so far (re-plans included)
    static int      crowdCapacity();          ///< agents the crowd holds before it grows
};

/// Registers NavAgent and NavSurface.
void registerNavTypes();

}  // namespace engine
