/*
 * Steps the awake particle systems on worker threads and gathers the scene into one FrameInput per
 * frame for the device to draw. Without a device, frameRender only passes the viewer to the
 * animation and returns. Each drawn frame's statistics are kept, and the overlay prints them one
 * frame later. Portraits bypass the frame path: they build their own camera and light, but use the
 * same device and share the PNG writer with screenshots.
 */
#include "engine/render/Renderer.h"

#include "engine/anim/AnimationSystem.h"

#include <SDL.h>
#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Screen.h"
#include "engine/core/Workers.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Window.h"
#include "engine/render/gl/RenderDevice.h"

namespace engine {
namespace {

// Approximates sRGB decoding with a 2.2 power, so 0.5 becomes about 0.218. Negative channels are
// raised to 0 first because pow is undefined for them; alpha is dropped.
glm::vec3 linear(const Color& c) { return glm::pow(glm::max(glm::vec3(c.r, c.g, c.b), glm::vec3(0.f)), glm::vec3(2.2f)); }

// A steady clock does not jump when the system time is changed, but only differences between two
// readings mean anything.
double clockSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The scene's sun and ambient, colours made linear for the shaders.
Lighting sceneLighting(const RenderSettings& settings) {
    Lighting l;
    if (const Light* sun = Light::sun()) {
        // The light's direction points away from the sun, while the shaders get the vector toward
        // it.
        l.toSun = -sun->direction();
        l.sunColor = linear(sun->color) * std::max(sun->intensity, 0.f);
        l.shadows = sun->shadows;
        l.shadowStrength = std::clamp(sun->shadowStrength, 0.f, 1.f);
    } else {
        // Without a sun a black colour leaves the ambient as the scene's light.
        l.sunColor = glm::vec3(0.f);
    }
    const glm::vec3 ambient = linear(settings.ambientLight);
    // Sky light is tinted slightly blue and ground light slightly warm. With the default grey 0.5
    // and groundAmbient 0.55, the ground's red is 0.218 * 0.55 * 1.06, about 0.127.
    l.ambientSky = ambient * glm::vec3(0.95f, 1.f, 1.08f);
    l.ambientGround = ambient * std::clamp(settings.groundAmbient, 0.f, 1.f) * glm::vec3(1.06f, 0.97f, 0.86f);
    return l;
}

bool writePng(const std::filesystem::path& file, int w, int h, const std::vector<uint8_t>& rgba, std::string& error) {
    std::error_code ec;
    // The error code keeps this from throwing; a folder that could not be made shows up as a
    // failed write below.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    if (!stbi_write_png(file.string().c_str(), w, h, 4, rgba.data(), w * 4)) {
        error = file.string() + ": cannot write the PNG file";
        return false;
    }
    return true;
}

}  // namespace

Renderer::Renderer() = default;

Renderer::~Renderer() { detachWindow(); }

bool Renderer::attachWindow(Window& window, std::string& error) {
    detachWindow();
    window.makeCurrent();
    // The device stays local until init succeeds, so a failed attach leaves the renderer detached
    // rather than holding a half-built device.
    auto device = std::make_unique<RenderDevice>();
    if (!device->init(error)) {
        error = "the renderer cannot start: " + error;
        return false;
    }
    device_ = std::move(device);
    window_ = &window;
    // Resetting the applied version makes the next frame set vsync on the new window.
    appliedQuality_ = ~0u;
    return true;
}

void Renderer::detachWindow() {
    device_.reset();
    window_ = nullptr;
}

void Renderer::waitForGpu() {
    if (device_) device_->finish();
}

void Renderer::frameAnimate(float dt) {
    // A system moves only its own particles (its own random stream, read from its own place), so
    // the systems run on the workers and come out the same on any number of threads (and in any
    // order: only the awake ones run, as they come in and go).
    const auto& systems = registry_.awakeParticleSystems();
    constexpr size_t chunk = 64;
    // Rounds up to one idle list per chunk: 130 systems need 3. Each chunk writes only to its own
    // list, so the workers need no lock, and the inner vectors that remain keep their capacity
    // between frames.
    idleScratch_.resize((systems.size() + chunk - 1) / chunk);
    Workers::forChunks(systems.size(), chunk, [&](size_t begin, size_t end) {
        std::vector<ParticleSystem*>& idle = idleScratch_[begin / chunk];
        idle.clear();
        for (size_t i = begin; i < end; ++i) {
            // Each system is a miss of its own: ask for those a few places ahead meanwhile.
            if (i + 4 < end) systems[i + 4]->prefetch(true);
            if (i + 2 < end) systems[i + 2]->prefetch(false);
            systems[i]->simulate(dt);
            if (!systems[i]->isAlive()) idle.push_back(systems[i]);  // noted while at hand
        }
    });
    // Done after the parallel pass because sleep reorders the awake list that `systems` refers to;
    // doing it inside the loop would move entries under the other workers.
    for (const auto& idle : idleScratch_)
        for (ParticleSystem* p : idle) registry_.sleep(*p);
}

void Renderer::frameRender() {
    // The animation's level of detail follows the main view, in every run mode.
    if (const Camera* cam = Camera::main())
        if (auto* anim = Engine::get().findModule<AnimationSystem>())
            anim->setViewer(cam->transform().position(), cam->transform().forward());
    if (!device_ || !window_) return;
    const double start = clockSeconds();
    FrameStats stats;
    // Measured from the start of one drawn frame to the start of the next: starts at 10.000 s and
    // 10.016 s give 16 ms. The first frame has no predecessor and reports 0.
    stats.frameTimeMs = lastFrameClock_ < 0 ? 0.f : float((start - lastFrameClock_) * 1000.0);
    lastFrameClock_ = start;

    // Vsync is set only when the quality version has moved on, not every frame.
    if (quality_.version() != appliedQuality_) {
        window_->setVsync(quality_.vSyncCount());
        appliedQuality_ = quality_.version();
    }
    FrameInput in;
    in.size = window_->drawableSize();
    // Comes before the camera and overlay are read, so Screen already matches the drawable size
    // after a resize.
    if (in.size.x != Screen::width() || in.size.y != Screen::height()) Screen::setSize(in.size.x, in.size.y);
    in.quality = &quality_.values();
    // The input holds pointers to this renderer's own lists and settings, not copies, so they must
    // not change until drawFrame returns.
    in.renderers = &registry_.renderers();
    in.particles = &registry_.particleSystems();
    in.dpiScale = Screen::dpiScale();
    in.present = window_->mode() == WindowMode::Windowed;
    if (const Camera* cam = Camera::main()) {
        in.hasCamera = true;
        ViewParams& v = in.view;
        v.position = cam->transform().position();
        v.rotation = cam->transform().rotation();
        v.fieldOfView = cam->fieldOfView;
        // The lower bound of 1 avoids dividing by zero when the drawable has no height; 1920 by
        // 1080 gives about 1.78.
        v.aspect = float(in.size.x) / float(std::max(in.size.y, 1));
        v.nearClip = cam->nearClip;
        v.farClip = cam->farClip;
        v.background = cam->background;
        v.view = cam->view();
        v.projection = cam->projection(v.aspect);
        v.viewProjection = v.projection * v.view;
        in.lighting = sceneLighting(settings_);
        in.lighting.fogColor = linear(cam->background);
        // An empty or reversed range is not passed on, so fogRange keeps its default from
        // FrameInput.
        if (settings_.fog && settings_.fogEnd > settings_.fogStart) in.lighting.fogRange = {settings_.fogStart, settings_.fogEnd};
    }
    if (overlay_) {
        char buf[160];
        // This frame's numbers are not known until it is drawn, so the overlay shows the previous
        // ones; a frame time of 0 prints as 0 fps instead of dividing by it.
        const FrameStats& p = last_;
        std::snprintf(buf, sizeof buf, "%.1f fps  %.2f ms (render %.2f ms)", p.frameTimeMs > 0 ? 1000.f / p.frameTimeMs : 0.f,
                      p.frameTimeMs, p.renderTimeMs);
        in.overlayLines.push_back(buf);
        std::snprintf(buf, sizeof buf, "draw calls %d  batches %d", p.drawCalls, p.batches);
        in.overlayLines.push_back(buf);
        std::snprintf(buf, sizeof buf, "triangles %lld", static_cast<long long>(p.triangles));
        in.overlayLines.push_back(buf);
        std::snprintf(buf, sizeof buf, "objects %d drawn, %d culled", p.objectsDrawn, p.objectsCulled);
        in.overlayLines.push_back(buf);
        std::snprintf(buf, sizeof buf, "shadow casters %d  particles %d  UI %d", p.shadowCasters, p.particles, p.uiElements);
        in.overlayLines.push_back(buf);
        std::snprintf(buf, sizeof buf, "quality %s  %dx%d", quality_.qualityLevelName().c_str(), in.size.x, in.size.y);
        in.overlayLines.push_back(buf);
    }
    device_->drawFrame(in, stats);
    // Covers everything since the device check, including gathering the input, up to drawFrame's
    // return.
    stats.renderTimeMs = float((clockSeconds() - start) * 1000.0);
    last_ = stats;
    summary_.add(stats);
}

bool Renderer::saveScreenshot(const std::filesystem::path& file, std::string& error) {
    if (!device_) {
        error = "no screenshot: nothing is drawn without a window (run windowed or offscreen)";
        return false;
    }
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    if (!device_->readFrame(rgba, w, h)) {
        error = "no screenshot: no frame has been drawn yet";
        return false;
    }
    return writePng(file, w, h, rgba, error);
}

bool Renderer::renderPortrait(const Object& subject, int size, const std::filesystem::path& file, std::string& error) {
    if (!device_) {
        error = "no portrait of \"" + subject.name() + "\": drawing needs a window (run windowed or offscreen)";
        return false;
    }
    size = std::clamp(size, 16, 2048);
    std::vector<MeshRenderer*> parts;
    // Starts inside out, so the first corner sets both ends of the box.
    glm::vec3 lo(1e30f), hi(-1e30f);
    for (MeshRenderer* r : subject.getInChildren<MeshRenderer>()) {
        if (!r->enabled() || !r->mesh) continue;
        parts.push_back(r);
        const glm::mat4& m = r->worldMatrix();
        const Bounds& b = r->mesh->bounds();
        for (int i = 0; i < 8; ++i) {
            // Bits 0, 1 and 2 of i choose the sign on x, y and z: i = 5 gives +x, -y, +z. All
            // eight corners are transformed because a rotated box can have its world extremes at
            // any of them.
            const glm::vec3 corner = b.center + b.extents * glm::vec3(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
            const glm::vec3 w = glm::vec3(m * glm::vec4(corner, 1.f));
            lo = glm::min(lo, w);
            hi = glm::max(hi, w);
        }
    }
    if (parts.empty()) {
        error = "no portrait of \"" + subject.name() + "\": it has no mesh renderers";
        return false;
    }
    // From the front (the unit faces +Z), a little from its right and above, just far enough
    // for every corner of its box to fit the view with a small margin.
    const glm::vec3 centre = (lo + hi) * 0.5f;
    const float fov = 30.f;
    const float tanHalf = std::tan(glm::radians(fov * 0.5f));
    const glm::vec3 toCamera = glm::normalize(glm::vec3(0.45f, 0.35f, 1.f));
    ViewParams v;
    const glm::vec3 f = -toCamera;
    const glm::vec3 r = glm::normalize(glm::cross(glm::vec3(0, 1, 0), f));
    // Columns are the camera's right, up and forward. They are orthonormal with determinant +1,
    // which quat_cast needs and which lets the transpose below serve as the inverse.
    const glm::mat3 axes(r, glm::cross(f, r), f);
    float distance = 0.01f, depth = 0.01f;
    for (int i = 0; i < 8; ++i) {
        const glm::vec3 corner(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
        const glm::vec3 local = glm::transpose(axes) * (corner - centre);
        // A corner lies distance + local.z ahead of the camera, and its offset must fit within
        // tanHalf of that. An offset of 1 at local.z -0.5 needs 1.08 / 0.268 + 0.5, about 4.53.
        // The largest need over the corners wins.
        distance = std::max(distance, std::max(std::abs(local.x), std::abs(local.y)) * 1.08f / tanHalf - local.z);
        depth = std::max(depth, std::abs(local.z));
    }
    v.position = centre + toCamera * distance;
    v.rotation = glm::quat_cast(axes);
    v.fieldOfView = fov;
    v.aspect = 1.f;
    // The clip planes hug the box, with half its depth to spare on both sides; the floor keeps the
    // near plane positive, as a perspective projection requires.
    v.nearClip = std::max(distance - depth * 1.5f, 0.01f);
    v.farClip = distance + depth * 1.5f;
    const glm::mat4 world = glm::translate(glm::mat4(1.f), v.position) * glm::mat4_cast(v.rotation);
    // The camera looks along its own +Z while glm::perspective expects -Z ahead, so z is flipped
    // after the inverse.
    v.view = glm::scale(glm::mat4(1.f), glm::vec3(1, 1, -1)) * glm::inverse(world);
    v.projection = glm::perspective(glm::radians(fov), 1.f, v.nearClip, v.farClip);
    v.viewProjection = v.projection * v.view;
    // A fixed studio light from the front, above and to the left, so every portrait matches
    // whatever scene is loaded.
    Lighting l = sceneLighting(RenderSettings{});
    l.toSun = glm::normalize(glm::vec3(-0.35f, 0.75f, 0.65f));
    l.sunColor = linear(Color(1.f, 0.97f, 0.92f)) * 1.1f;
    l.shadows = false;
    std::vector<uint8_t> rgba;
    if (!device_->drawPortrait(parts, v, l, size, 4, rgba)) {
        error = "no portrait of \"" + subject.name() + "\": reading the picture back failed";
        return false;
    }
    return writePng(file, size, size, rgba, error);
}

void Renderer::handleEvent(const void* sdlEvent) {
    const auto* e = static_cast<const SDL_Event*>(sdlEvent);
    // Key repeats are ignored, so holding F3 toggles once.
    if (e && e->type == SDL_KEYDOWN && !e->key.repeat && e->key.keysym.sym == SDLK_F3) overlay_ = !overlay_;
}

}  // namespace engine
