#include "engine/render/gl/ShadowCascades.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace engine {
namespace {

// Rows: right, up, and minus the light direction (GL's view space looks down -z).
glm::mat3 lightBasis(const glm::vec3& dir) {
    const glm::vec3 f = glm::normalize(dir);
    const glm::vec3 up = std::abs(f.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    const glm::vec3 r = glm::normalize(glm::cross(up, f));
    const glm::vec3 u = glm::cross(f, r);
    return glm::transpose(glm::mat3(r, u, -f));
}

}  // namespace

std::vector<float> cascadeSplits(int cascades, float nearClip, float distance) {
    // The fractions of the shadow distance where each slice ends; near slices are short because
    // the ground near the camera covers most of the screen.
    static const std::vector<float> one = {1.f}, two = {0.33f, 1.f}, four = {0.067f, 0.2f, 0.467f, 1.f};
    const auto& f = cascades >= 4 ? four : cascades >= 2 ? two : one;
    std::vector<float> out;
    for (float x : f) out.push_back(std::max(nearClip + 0.01f, nearClip + (distance - nearClip) * x));
    return out;
}

std::vector<Cascade> fitCascades(const CascadeInput& in) {
    std::vector<Cascade> out;
    if (in.shadowDistance <= in.nearClip) return out;
    const glm::mat3 basis = lightBasis(in.lightDirection);
    const float tanHalf = std::tan(glm::radians(std::clamp(in.fieldOfView, 1.f, 179.f)) * 0.5f);
    const std::vector<float> splits = cascadeSplits(in.cascades, in.nearClip, in.shadowDistance);
    float splitNear = in.nearClip;
    for (float splitFar : splits) {
        glm::vec3 corners[8];
        int k = 0;
        for (float d : {splitNear, splitFar})
            for (float sx : {-1.f, 1.f})
                for (float sy : {-1.f, 1.f})
                    corners[k++] = in.cameraPosition +
                                   in.cameraRotation * glm::vec3(sx * d * tanHalf * in.aspect, sy * d * tanHalf, d);
        Cascade c;
        c.splitNear = splitNear;
        c.splitFar = splitFar;
        glm::vec3 lo(1e30f), hi(-1e30f);
        if (in.projection == ShadowProjection::CloseFit) {
            for (const glm::vec3& p : corners) {
                const glm::vec3 l = basis * p;
                lo = glm::min(lo, l);
                hi = glm::max(hi, l);
            }
            c.texelSize = std::max(hi.x - lo.x, hi.y - lo.y) / float(in.resolution);
        } else {
            glm::vec3 centre(0.f);
            for (const glm::vec3& p : corners) centre += p * 0.125f;
            float radius = 0.f;
            for (const glm::vec3& p : corners) radius = std::max(radius, glm::length(p - centre));
            radius = std::ceil(radius * 16.f) / 16.f;  // the same size whatever the rotation
            c.texelSize = 2.f * radius / float(in.resolution);
            glm::vec3 l = basis * centre;
            l.x = std::floor(l.x / c.texelSize) * c.texelSize;
            l.y = std::floor(l.y / c.texelSize) * c.texelSize;
            lo = l - glm::vec3(radius);
            hi = l + glm::vec3(radius);
        }
        // Light space z is minus the distance along the light; casters up to casterReach toward
        // the sun still land in the map.
        hi.z += in.casterReach;
        c.view = glm::mat4(basis);
        c.projection = glm::ortho(lo.x, hi.x, lo.y, hi.y, -hi.z, -lo.z);
        c.viewProjection = c.projection * c.view;
        c.boxMin = lo;
        c.boxMax = hi;
        out.push_back(c);
        splitNear = splitFar;
    }
    return out;
}

bool cascadeTouches(const Cascade& c, const glm::vec3& centre, float radius) {
    const glm::vec3 l = glm::mat3(c.view) * centre;
    return l.x + radius >= c.boxMin.x && l.x - radius <= c.boxMax.x && l.y + radius >= c.boxMin.y &&
           l.y - radius <= c.boxMax.y && l.z + radius >= c.boxMin.z && l.z - radius <= c.boxMax.z;
}

}  // namespace engine
