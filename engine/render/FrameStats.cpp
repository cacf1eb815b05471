/*
 * Folds each frame's figures into running averages and a worst frame time, then prints them as
 * text. No samples are kept, so memory stays constant however long the run.
 */
#include "engine/render/FrameStats.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/Engine.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Renderer.h"

namespace engine {

void FrameStatsSummary::add(const FrameStats& s) {
    ++frames;
    const double n = double(frames);
    // Incremental mean, which needs frames raised first: 10 then 20 gives 0 + 10/1 = 10, then 10 +
    // 10/2 = 15.
    auto mean = [n](double& avg, double v) { avg += (v - avg) / n; };
    mean(averageFrameMs, s.frameTimeMs);
    mean(averageRenderMs, s.renderTimeMs);
    mean(averageDrawCalls, s.drawCalls);
    mean(averageTriangles, double(s.triangles));
    mean(averageObjects, s.objectsDrawn);
    worstFrameMs = std::max(worstFrameMs, double(s.frameTimeMs));
}

std::string FrameStatsSummary::report() const {
    char buf[512];
    // The rate comes from the mean frame time, not from a mean of rates; with no frames added it
    // is 0.
    const double fps = averageFrameMs > 0 ? 1000.0 / averageFrameMs : 0.0;
    std::snprintf(buf, sizeof buf,
                  "frames drawn: %llu\n"
                  "frame time: %.2f ms average (%.1f fps), %.2f ms worst\n"
                  "render time: %.2f ms average\n"
                  "draw calls: %.1f average\n"
                  "triangles: %.0f average\n"
                  "objects drawn: %.0f average\n",
                  static_cast<unsigned long long>(frames), averageFrameMs, fps, worstFrameMs, averageRenderMs,
                  averageDrawCalls, averageTriangles, averageObjects);
    return buf;
}

RenderSettings& RenderSettings::current() { return Engine::get().module<Renderer>().settings(); }

}  // namespace engine
