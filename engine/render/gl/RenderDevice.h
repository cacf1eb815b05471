#pragma once
// Everything the renderer keeps in GL: programs, mesh and texture copies, render targets, the
// shadow maps and the per-frame instance stream. Made when a window attaches; never headless.

#include <memory>
#include <string>
#include <vector>

#include <epoxy/gl.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Fields.h"
#include "engine/render/FrameStats.h"
#include "engine/render/QualitySettings.h"
#include "engine/render/gl/GlProgram.h"
#include "engine/render/gl/GpuCache.h"
#include "engine/render/gl/QuadBatch.h"
#include "engine/render/gl/RenderQueue.h"
#include "engine/render/gl/ShadowCascades.h"

namespace engine {

class MeshRenderer;
class ParticleSystem;
class FontAtlas;
class UiPainter;

/// A camera's view for one picture.
struct ViewParams {
    glm::vec3 position{0.f};
    glm::quat rotation{1.f, 0.f, 0.f, 0.f};
    float     fieldOfView = 60.f, aspect = 1.f, nearClip = 0.3f, farClip = 1000.f;
    Color     background;
    glm::mat4 view{1.f}, projection{1.f}, viewProjection{1.f};
    glm::vec3 forward() const { return rotation * glm::vec3(0, 0, 1); }
    glm::vec3 right() const { return rotation * glm::vec3(1, 0, 0); }
    glm::vec3 up() const { return rotation * glm::vec3(0, 1, 0); }
};

/// The lighting of one picture, colours already linear.
struct Lighting {
    glm::vec3 toSun{0.3f, 0.8f, -0.5f};  ///< unit vector toward the sun
    glm::vec3 sunColor{1.f};
    bool      shadows = false;
    float     shadowStrength = 0.75f;
    glm::vec3 ambientSky{0.2f}, ambientGround{0.1f};
    glm::vec3 fogColor{0.5f};
    glm::vec2 fogRange{0.f, 0.f};  ///< [Unit: m] start, end; end <= start: no fog
};

/// One frame for the device to draw.
struct FrameInput {
    glm::ivec2 size{1, 1};  ///< [Unit: px] drawable size
    bool       hasCamera = false;
    ViewParams view;
    Lighting   lighting;
    const QualityValues* quality = nullptr;
    const std::vector<MeshRenderer*>*   renderers = nullptr;
    const std::vector<ParticleSystem*>* particles = nullptr;
    bool       drawUi = true;
    bool       present = true;  ///< copy the frame onto the window's back buffer (not offscreen)
    std::vector<std::string> overlayLines;  ///< empty: no overlay
    float      dpiScale = 1.f;
};

class RenderDevice {
public:
    RenderDevice();
    ~RenderDevice();

    /// Builds the programs; false with `error` when the driver rejects them.
    bool init(std::string& error);
    /// Draws a frame into the frame target and then onto the window's back buffer.
    void drawFrame(const FrameInput& in, FrameStats& stats);
    /// The last frame's pixels, RGBA rows from the top; false before the first frame.
    bool readFrame(std::vector<uint8_t>& rgba, int& width, int& height);
    /// Draws `parts` alone on a transparent background into a size × size picture (RGBA rows
    /// from the top, colours not premultiplied).
    bool drawPortrait(const std::vector<MeshRenderer*>& parts, const ViewParams& view, const Lighting& lighting,
                      int size, int samples, std::vector<uint8_t>& rgba);

    void finish() { glFinish(); }
    GpuCache& cache() { return *cache_; }
    int maxSamples() const { return maxSamples_; }

private:
    struct Target {
        GLuint msaaFbo = 0, msaaColor = 0, msaaDepth = 0;
        GLuint fbo = 0, color = 0, depth = 0;
        glm::ivec2 size{0};
        int samples = 0;
        void ensure(glm::ivec2 size, int samples);
        void release();
        GLuint drawFbo() const { return samples > 0 ? msaaFbo : fbo; }
        void resolve() const;
    };

    void prepareView(const ViewParams& view, const std::vector<MeshRenderer*>& renderers, int viewportHeight);
    void drawScene(const ViewParams& view, const Lighting& lighting, const std::vector<Cascade>* cascades,
                   const QualityValues* quality, FrameStats& stats);
    void drawBatches(const std::vector<DrawBatch>& batches, GlProgram& lit, GlProgram& unlit, bool blended,
                     FrameStats& stats);
    void uploadInstances(const InstanceList& instances);
    void pointInstances(uint32_t first);  ///< instance attributes of the bound mesh at an instance
    // In RenderDeviceShadows.cpp, RenderDeviceParticles.cpp and RenderDeviceOverlay.cpp:
    /// The casters come from the main view's queue (prepareView runs first).
    void drawShadows(const std::vector<Cascade>& cascades, int resolution, FrameStats& stats);
    void drawParticles(const ViewParams& view, const std::vector<ParticleSystem*>& systems, FrameStats& stats);
    void drawOverlay(const std::vector<std::string>& lines, glm::ivec2 size, float dpiScale, FrameStats& stats);
    void setLitUniforms(GlProgram& p, const ViewParams& view, const Lighting& lighting,
                        const std::vector<Cascade>* cascades, const QualityValues* quality);

    std::unique_ptr<GpuCache> cache_;
    std::unique_ptr<QuadBatch> quads_;
    std::unique_ptr<UiPainter> ui_;
    GlProgram lit_, unlit_, depth_, particle_, uiProgram_;
    Target frame_, portrait_;
    bool   frameDrawn_ = false;
    bool   glErrorReported_ = false;
    GLuint instanceVbo_ = 0;
    size_t instanceCapacity_ = 0;
    GLuint shadowTex_ = 0, shadowFbo_ = 0;
    int    shadowResolution_ = 0, shadowLayers_ = 0;
    GLuint particleVao_ = 0, particleCorners_ = 0, particleVbo_ = 0;
    size_t particleCapacity_ = 0;
    int    maxSamples_ = 0;
    RenderQueue viewQueue_;
    std::vector<RenderQueue> shadowQueues_;
    std::unique_ptr<FontAtlas> overlayFont_;
    bool   overlayFontTried_ = false;
    std::vector<std::pair<float, const ParticleSystem*>> particleOrder_;
};

}  // namespace engine
