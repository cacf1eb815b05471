#pragma once
// What the renderer did in one frame, and running figures over the frames drawn so far.

#include <cstdint>
#include <string>

namespace engine {

struct FrameStats {
    float frameTimeMs = 0.f;   ///< [Unit: ms] real time from the previous frame to this one
    float renderTimeMs = 0.f;  ///< [Unit: ms] CPU time of the renderer's frame (GL calls included)
    int   drawCalls = 0;       ///< GL draw calls, every pass
    int   batches = 0;         ///< instanced draws of the main scene pass
    int64_t triangles = 0;     ///< triangles submitted, every pass
    int   objectsDrawn = 0;    ///< renderer passes drawn in the main view (after culling)
    int   objectsCulled = 0;   ///< renderer passes outside the view
    int   shadowCasters = 0;   ///< caster instances drawn into the shadow maps, every cascade
    int   particles = 0;       ///< live particles drawn
    int   uiElements = 0;      ///< UI images and texts drawn
};

struct FrameStatsSummary {
    uint64_t frames = 0;
    double   averageFrameMs = 0, worstFrameMs = 0, averageRenderMs = 0;
    double   averageDrawCalls = 0, averageTriangles = 0, averageObjects = 0;
    void add(const FrameStats& s);
    /// One line per figure, for --stats.
    std::string report() const;
};

}  // namespace engine
