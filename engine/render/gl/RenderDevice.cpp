/*
 * Draws a whole frame, or a single portrait, into an offscreen target and hands the pixels to the
 * window or to the caller. drawFrame() builds the view queue, fits and fills the shadow cascades,
 * draws the scene, resolves the samples, then paints UI and overlay on the resolved picture before
 * the copy to the window. drawPortrait() takes the same prepareView() and drawScene() path with
 * its own target. Both share viewQueue_ and the instance buffer, so their steps must not
 * interleave, and init() must have succeeded first.
 */
#include "engine/render/gl/RenderDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/Log.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/gl/FontAtlas.h"
#include "engine/render/gl/ShaderSources.h"
#include "engine/render/gl/UiPainter.h"

namespace engine {
namespace {

// Texture space of a shadow map: NDC -1 … 1 to 0 … 1 on every axis.
const glm::mat4 kToTexture(0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1);

}  // namespace

// ---- render targets ----------------------------------------------------------------------

void RenderDevice::Target::release() {
    // The reset at the end zeroes handles, size and samples, so a second release() does nothing
    // and the next ensure() builds afresh.
    if (msaaFbo) glDeleteFramebuffers(1, &msaaFbo);
    if (msaaColor) glDeleteRenderbuffers(1, &msaaColor);
    if (msaaDepth) glDeleteRenderbuffers(1, &msaaDepth);
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (color) glDeleteTextures(1, &color);
    if (depth) glDeleteRenderbuffers(1, &depth);
    *this = Target{};
}

// Cheap to call every frame: GL objects are rebuilt just when the size or sample count differs
// from the last call. A size of zero is raised to 1 × 1, and framebuffer 0 is bound after a
// rebuild.
void RenderDevice::Target::ensure(glm::ivec2 s, int n) {
    s = glm::max(s, glm::ivec2(1));
    if (fbo && s == size && n == samples) return;
    release();
    size = s;
    samples = n;
    glGenFramebuffers(1, &fbo);
    glGenTextures(1, &color);
    glBindTexture(GL_TEXTURE_2D, color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, s.x, s.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, s.x, s.y);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    // With samples, drawing goes to these renderbuffers, and fbo with its plain texture becomes
    // the destination of resolve(). Without them, fbo is drawn into directly.
    if (n > 0) {
        glGenFramebuffers(1, &msaaFbo);
        glGenRenderbuffers(1, &msaaColor);
        glGenRenderbuffers(1, &msaaDepth);
        glBindRenderbuffer(GL_RENDERBUFFER, msaaColor);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, n, GL_RGBA8, s.x, s.y);
        glBindRenderbuffer(GL_RENDERBUFFER, msaaDepth);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, n, GL_DEPTH_COMPONENT24, s.x, s.y);
        glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColor);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msaaDepth);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void RenderDevice::Target::resolve() const {
    // Nothing to average: drawFbo() was already fbo. This path leaves the framebuffer binding as
    // it was.
    if (samples == 0) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    // Blitting from a multisampled to a plain framebuffer averages the samples, and needs equal
    // rectangles. Depth is not copied, so whatever is drawn into fbo afterwards cannot be tested
    // against the scene.
    glBlitFramebuffer(0, 0, size.x, size.y, 0, 0, size.x, size.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
}

// ---- set-up ------------------------------------------------------------------------------

RenderDevice::RenderDevice() = default;

RenderDevice::~RenderDevice() {
    // The UI painter was built on *cache_ and *quads_, so it goes before them. Target has no
    // destructor, hence the explicit release() calls. The GL context must still be current here.
    ui_.reset();
    quads_.reset();
    cache_.reset();
    frame_.release();
    portrait_.release();
    if (instanceVbo_) glDeleteBuffers(1, &instanceVbo_);
    if (shadowTex_) glDeleteTextures(1, &shadowTex_);
    if (shadowFbo_) glDeleteFramebuffers(1, &shadowFbo_);
    if (particleVao_) glDeleteVertexArrays(1, &particleVao_);
    if (particleCorners_) glDeleteBuffers(1, &particleCorners_);
    if (particleVbo_) glDeleteBuffers(1, &particleVbo_);
}

// Needs a current GL context. The programs come first, so a failed build returns with cache_,
// quads_ and ui_ still null, and no frame may be drawn after that.
bool RenderDevice::init(std::string& error) {
    if (!lit_.build("Lit", glsl::sceneVertex, glsl::litFragment, error)) return false;
    if (!unlit_.build("Unlit", glsl::sceneVertex, glsl::unlitFragment, error)) return false;
    if (!depth_.build("shadow depth", glsl::depthVertex, glsl::depthFragment, error)) return false;
    if (!particle_.build("particle", glsl::particleVertex, glsl::particleFragment, error)) return false;
    if (!uiProgram_.build("UI", glsl::uiVertex, glsl::uiFragment, error)) return false;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples_);
    cache_ = std::make_unique<GpuCache>();
    quads_ = std::make_unique<QuadBatch>();
    ui_ = std::make_unique<UiPainter>(*cache_, *quads_, uiProgram_);
    glGenBuffers(1, &instanceVbo_);

    glGenVertexArrays(1, &particleVao_);
    glGenBuffers(1, &particleCorners_);
    glGenBuffers(1, &particleVbo_);
    glBindVertexArray(particleVao_);
    // A unit square centred on zero, in triangle strip order: bottom-left, bottom-right, top-left,
    // top-right. drawParticles() draws these four vertices once per particle and adds the
    // per-instance attributes to this vertex array.
    const float corners[8] = {-0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
    glBindBuffer(GL_ARRAY_BUFFER, particleCorners_);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindVertexArray(0);
    return true;
}

// ---- instances ---------------------------------------------------------------------------

void RenderDevice::uploadInstances(const InstanceList& instances) {
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    // Room for at least one instance, so the buffer has storage even when the list is empty.
    // instanceCapacity_ is in bytes and does not shrink.
    const size_t bytes = std::max<size_t>(instances.size(), 1) * sizeof(InstanceData);
    if (bytes > instanceCapacity_) instanceCapacity_ = std::max(bytes, instanceCapacity_ * 2);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instanceCapacity_), nullptr, GL_STREAM_DRAW);
    if (!instances.empty())
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(instances.size() * sizeof(InstanceData)), instances.data());
}

// Makes instance 0 of the next draw read element `first` of the shared buffer, by shifting the
// attribute offsets. The pointers are stored in the bound vertex array, so the mesh's must be
// bound before the call. The model matrix fills locations 3 to 6, one column each, and the colour
// takes 7.
void RenderDevice::pointInstances(uint32_t first) {
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    const size_t base = size_t(first) * sizeof(InstanceData);
    for (GLuint i = 0; i < 4; ++i)
        glVertexAttribPointer(3 + i, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                              reinterpret_cast<void*>(base + offsetof(InstanceData, model) + i * sizeof(glm::vec4)));
    glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                          reinterpret_cast<void*>(base + offsetof(InstanceData, color)));
}

// ---- the scene ---------------------------------------------------------------------------

void RenderDevice::setLitUniforms(GlProgram& p, const ViewParams& view, const Lighting& l,
                                  const std::vector<Cascade>* cascades, const QualityValues* quality) {
    p.use();
    p.set("uViewProjection", view.viewProjection);
    p.set("uLinearColor", 1.f);
    p.set("uCameraPosition", view.position);
    p.set("uCameraForward", view.forward());
    p.set("uSunDirection", l.toSun);
    p.set("uSunColor", l.sunColor);
    p.set("uAmbientSky", l.ambientSky);
    p.set("uAmbientGround", l.ambientGround);
    p.set("uFogColor", l.fogColor);
    p.set("uFogRange", l.fogRange);
    p.set("uTexture", 0);
    p.set("uShadowMap", 1);
    // No cascades means a count of 0; the remaining shadow uniforms then keep their previous
    // values.
    const int count = cascades ? int(cascades->size()) : 0;
    p.set("uCascadeCount", count);
    if (count > 0) {
        // Room for four: the matrices and the vec4 components below are indexed by cascade, so a
        // longer list would write past the end.
        glm::mat4 m[4];
        // Slots without a cascade keep an end at 1e9, beyond any real view depth.
        glm::vec4 ends(1e9f), offsets(0.f);
        for (int i = 0; i < count; ++i) {
            const Cascade& c = (*cascades)[size_t(i)];
            m[i] = kToTexture * c.viewProjection;
            ends[i] = c.splitFar;
            // The offset grows with the texel, since coarser cascades need more: a texel of 0.02
            // gives 0.03.
            offsets[i] = c.texelSize * 1.5f;
        }
        p.setArray("uShadowMatrix[0]", m, count);
        p.set("uCascadeEnds", ends);
        p.set("uNormalOffset", offsets);
        p.set("uShadowStrength", l.shadowStrength);
        p.set("uShadowDistance", quality ? quality->shadowDistance : 0.f);
        p.set("uShadowSoft", quality && quality->shadows == ShadowQuality::Soft ? 1.f : 0.f);
        // The max avoids a division by zero before a shadow map exists; a resolution of 2048 gives
        // a step of 1/2048.
        p.set("uShadowTexel", glm::vec2(1.f / float(std::max(shadowResolution_, 1))));
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D_ARRAY, shadowTex_);
        // Back to unit 0, where the colour textures are bound.
        glActiveTexture(GL_TEXTURE0);
    }
}

void RenderDevice::drawBatches(const std::vector<DrawBatch>& batches, GlProgram& lit, GlProgram& unlit, bool blended,
                               FrameStats& stats) {
    // Program switches happen just where neighbouring batches differ, so the order of the queue
    // decides how many there are.
    GlProgram* current = nullptr;
    for (const DrawBatch& b : batches) {
        const Shader* s = b.key.shader;
        GlProgram& p = s && s->model() == ShaderModel::Lit ? lit : unlit;
        if (&p != current) {
            p.use();
            current = &p;
        }
        glActiveTexture(GL_TEXTURE0);
        // Untextured materials still bind the white texture, so the sampler has something valid to
        // read.
        glBindTexture(GL_TEXTURE_2D, b.key.texture ? cache_->texture(*b.key.texture) : cache_->white());
        p.set("uUseTexture", b.key.texture ? 1.f : 0.f);
        if (&p == &lit) p.set("uReceiveShadows", b.key.receiveShadows ? 1.f : 0.f);
        else p.set("uOpaque", blended ? 0.f : 1.f);
        if (!s) {
            // A material without a shader shows in magenta, so the mistake is seen.
            glVertexAttrib4f(7, 1.f, 0.f, 1.f, 1.f);
        }
        const GpuMesh& m = cache_->mesh(*b.key.mesh);
        glBindVertexArray(m.vao);
        // Must follow the bind of m.vao, which records these pointers.
        pointInstances(b.first);
        // The constant magenta set above is read just while the array for location 7 is off. The
        // switch is part of the mesh's vertex array, which other batches may share, so it is
        // turned on again after the draw.
        if (!s) glDisableVertexAttribArray(7);
        glDrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_INT, nullptr, GLsizei(b.count));
        if (!s) glEnableVertexAttribArray(7);
        ++stats.drawCalls;
        if (!blended) ++stats.batches;
        // The cast comes before the multiplication, so large instance counts do not overflow: 36
        // indices and 10 instances add 120 triangles.
        stats.triangles += int64_t(m.indexCount / 3) * b.count;
    }
    glBindVertexArray(0);
}

void RenderDevice::prepareView(const ViewParams& view, const std::vector<MeshRenderer*>& renderers, int viewportHeight) {
    // Screen pixels covered by one unit at distance one. A height of 1080 and a 60 degree field of
    // view give 540 / tan(30°), about 935; at distance 10 that is about 94.
    const float pixelsPerMetre = float(viewportHeight) * 0.5f / std::tan(glm::radians(view.fieldOfView) * 0.5f);
    viewQueue_.buildView(renderers, Frustum::fromMatrix(view.viewProjection), view.position, pixelsPerMetre);
}

void RenderDevice::drawScene(const ViewParams& view, const Lighting& lighting, const std::vector<Cascade>* cascades,
                             const QualityValues* quality, FrameStats& stats) {
    // Reads what prepareView() left in viewQueue_, so that call must come first, with the same
    // view.
    stats.objectsDrawn += viewQueue_.drawn;
    stats.objectsCulled += viewQueue_.culled;
    // One upload serves both passes: opaque and transparent batches index the same instance list.
    uploadInstances(viewQueue_.instances);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // The view flips Z (our world is left-handed), which turns the outward faces clockwise on screen.
    glFrontFace(GL_CW);
    setLitUniforms(lit_, view, lighting, cascades, quality);
    unlit_.use();
    unlit_.set("uViewProjection", view.viewProjection);
    unlit_.set("uLinearColor", 0.f);
    unlit_.set("uTexture", 0);
    drawBatches(viewQueue_.opaque, lit_, unlit_, false, stats);

    if (!viewQueue_.transparent.empty()) {
        glEnable(GL_BLEND);
        // Alpha uses a source factor of ONE so that the target gathers coverage: 0.5 over an empty
        // pixel stores 0.5, where SRC_ALPHA would store 0.25. drawPortrait() reads that alpha
        // back.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // Transparent surfaces are still hidden by opaque ones but write no depth, so they do not
        // cut holes in each other.
        glDepthMask(GL_FALSE);
        drawBatches(viewQueue_.transparent, lit_, unlit_, true, stats);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
    // Particles and UI quads come next and are drawn without culling.
    glDisable(GL_CULL_FACE);
}

// ---- frames ------------------------------------------------------------------------------

void RenderDevice::drawFrame(const FrameInput& in, FrameStats& stats) {
    // Quality is dereferenced without a test, so it must be set for each frame; renderers must be
    // set too when there is a camera.
    const QualityValues& q = *in.quality;
    cache_->applyQuality(q.masterTextureLimit, q.anisotropicFiltering);
    if (in.drawUi) ui_->prepare();
    bool scene = false;
    if (in.hasCamera) {
        // Runs before the target is chosen, because the queue's contents help decide whether there
        // is a scene at all.
        prepareView(in.view, *in.renderers, in.size.y);
        bool particles = false;
        if (in.particles)
            for (const ParticleSystem* p : *in.particles) particles = particles || !p->particles().empty();
        scene = !viewQueue_.instances.empty() || particles || (in.drawUi && ui_->hasWorldCanvases());
    }
    // A frame with nothing in 3D (a menu over the sky) skips the multisampled target.
    frame_.ensure(in.size, scene ? std::min(q.antiAliasing, maxSamples_) : 0);

    std::vector<Cascade> cascades;
    if (scene && in.lighting.shadows && q.shadows != ShadowQuality::Off && q.shadowDistance > 0.f) {
        CascadeInput ci;
        ci.cameraPosition = in.view.position;
        ci.cameraRotation = in.view.rotation;
        ci.fieldOfView = in.view.fieldOfView;
        ci.aspect = in.view.aspect;
        ci.nearClip = in.view.nearClip;
        // Shadows beyond the far plane would never be seen, so the cascades are not stretched past
        // it.
        ci.shadowDistance = std::min(q.shadowDistance, in.view.farClip);
        ci.cascades = q.shadowCascades;
        ci.projection = q.shadowProjection;
        // toSun points at the sun, while the fit wants the direction the light travels.
        ci.lightDirection = -in.lighting.toSun;
        ci.resolution = q.shadowResolution;
        cascades = fitCascades(ci);
        // The maps must be filled before drawScene() samples them. The frame's framebuffer and
        // viewport are set after this.
        if (!cascades.empty()) drawShadows(cascades, q.shadowResolution, stats);
    }

    glBindFramebuffer(GL_FRAMEBUFFER, frame_.drawFbo());
    glViewport(0, 0, frame_.size.x, frame_.size.y);
    // glClear leaves depth untouched while the depth mask is off.
    glDepthMask(GL_TRUE);
    const Color bg = in.hasCamera ? in.view.background : Color(0.08f, 0.08f, 0.1f, 1.f);
    glClearColor(bg.r, bg.g, bg.b, 1.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (scene) {
        drawScene(in.view, in.lighting, cascades.empty() ? nullptr : &cascades, &q, stats);
        // After the meshes, whose depth the particles are tested against.
        if (in.particles) drawParticles(in.view, *in.particles, stats);
        if (in.drawUi) ui_->drawWorldCanvases(in.view, stats);
    }
    // The UI and overlay are painted after the resolve, straight onto the single-sample picture.
    // The bind below is still needed, since resolve() returns early without samples.
    frame_.resolve();
    glBindFramebuffer(GL_FRAMEBUFFER, frame_.fbo);
    glViewport(0, 0, frame_.size.x, frame_.size.y);
    if (in.drawUi) ui_->drawScreenCanvases(frame_.size, stats);
    if (!in.overlayLines.empty()) drawOverlay(in.overlayLines, frame_.size, in.dpiScale, stats);

    // Without present the picture just stays in frame_, where readFrame() finds it.
    if (in.present) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, frame_.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, frame_.size.x, frame_.size.y, 0, 0, in.size.x, in.size.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    frameDrawn_ = true;
    cache_->endFrame();
    // A GL error is a fault of ours; say so once instead of every frame.
    if (const GLenum e = glGetError(); e != GL_NO_ERROR && !glErrorReported_) {
        glErrorReported_ = true;
        char code[16];
        std::snprintf(code, sizeof code, "0x%04x", unsigned(e));
        logError(std::string("the renderer caused GL error ") + code);
    }
}

namespace {
// Reads a single-sample framebuffer into tightly packed RGBA, top row first. A multisampled one
// cannot be read this way, so callers resolve and pass Target::fbo.
bool readTarget(GLuint fbo, glm::ivec2 size, std::vector<uint8_t>& rgba) {
    rgba.assign(size_t(size.x) * size_t(size.y) * 4, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // GL rows run from the bottom; pictures from the top.
    const size_t row = size_t(size.x) * 4;
    std::vector<uint8_t> tmp(row);
    // Swaps rows from both ends toward the middle: with 5 rows, 0 and 4, then 1 and 3, while row 2
    // stays.
    for (int y = 0; y < size.y / 2; ++y) {
        uint8_t* a = &rgba[size_t(y) * row];
        uint8_t* b = &rgba[size_t(size.y - 1 - y) * row];
        std::copy(a, a + row, tmp.data());
        std::copy(b, b + row, a);
        std::copy(tmp.data(), tmp.data() + row, b);
    }
    // The error flag stays set until read, so for drawPortrait() this also covers the drawing
    // before the read.
    return glGetError() == GL_NO_ERROR;
}
}  // namespace

bool RenderDevice::readFrame(std::vector<uint8_t>& rgba, int& width, int& height) {
    if (!frameDrawn_) return false;
    width = frame_.size.x;
    height = frame_.size.y;
    if (!readTarget(frame_.fbo, frame_.size, rgba)) return false;
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;  // a screenshot is opaque
    return true;
}

bool RenderDevice::drawPortrait(const std::vector<MeshRenderer*>& parts, const ViewParams& view, const Lighting& lighting,
                                int size, int samples, std::vector<uint8_t>& rgba) {
    portrait_.ensure({size, size}, std::min(samples, maxSamples_));
    glBindFramebuffer(GL_FRAMEBUFFER, portrait_.drawFbo());
    glViewport(0, 0, size, size);
    // Zero alpha marks the pixels no part covers.
    glClearColor(0.f, 0.f, 0.f, 0.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Portraits are kept out of the frame statistics.
    FrameStats ignored;
    // Overwrites viewQueue_, so this must not run between the prepareView() and drawScene() of a
    // frame. The null cascades below mean no shadows.
    prepareView(view, parts, size);
    drawScene(view, lighting, nullptr, nullptr, ignored);
    portrait_.resolve();
    if (!readTarget(portrait_.fbo, portrait_.size, rgba)) return false;
    // The resolve averaged colour with the clear's (0, 0, 0, 0): undo the premultiplication.
    for (size_t i = 0; i < rgba.size(); i += 4) {
        const int a = rgba[i + 3];
        // Zero would divide by zero, and 255 has nothing to undo.
        if (a == 0 || a == 255) continue;
        // A colour of 200 covering half a pixel is resolved to 100 with alpha 128, and 100 * 255 /
        // 128 restores 199. The min holds rounding errors within a byte.
        for (int c = 0; c < 3; ++c) rgba[i + size_t(c)] = uint8_t(std::min(255, rgba[i + size_t(c)] * 255 / a));
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

}  // namespace engine
