#pragma once
// Private to the navigation module: turns world triangles into Detour nav mesh data with
// Recast (one tile). Walkable triangles steeper than the settings allow are left out;
// obstacle triangles are rasterised as solid and their footprints cut out of the ground.

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/nav/Navigation.h"

namespace engine {

struct NavMeshInput {
    std::vector<glm::vec3> walkableVertices;
    std::vector<int>       walkableTriangles;
    std::vector<glm::vec3> obstacleVertices;
    std::vector<int>       obstacleTriangles;
    struct Footprint {
        std::vector<glm::vec2> hull;  ///< convex, in x-z
        float minY = 0.f, maxY = 0.f;
    };
    std::vector<Footprint> obstacles;
};

struct NavMeshData {
    unsigned char* data = nullptr;  ///< dtAlloc'd; the nav mesh takes it over
    int size = 0;
    int polygons = 0;
};

/// False with `error` set when nothing walkable is left or Recast fails.
bool buildNavMeshData(const NavSettings& settings, const NavMeshInput& input, NavMeshData& out, std::string& error);

/// The convex hull of points in the x-z plane (counter-clockwise).
std::vector<glm::vec2> convexHull(std::vector<glm::vec2> points);

}  // namespace engine
