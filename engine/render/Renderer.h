#pragma once
// The renderer module. It keeps the live renderers, particle systems, quality settings and scene
// lighting values, simulates particles in every run mode, and draws each frame in frameRender()
// once a window (and so a GL context) is attached; without one (headless) it draws nothing.
//
// A frame, seen by the main camera: shadow maps of the sun (up to 4 cascades) → opaque scene,
// instanced by mesh and material → blended scene back to front → particles → world-space UI
// canvases (depth-tested) → multisample resolve → screen-space UI → statistics overlay (F3) →
// the window's back buffer. Without a main camera only the UI is drawn, over a dark clear.

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/Module.h"
#include "engine/render/FrameStats.h"
#include "engine/render/QualitySettings.h"
#include "engine/render/RenderRegistry.h"
#include "engine/render/RenderSettings.h"

namespace engine {

class Object;
class Window;
class RenderDevice;

class Renderer final : public Module {
public:
    const char* name() const override { return "renderer"; }
    Renderer();
    ~Renderer() override;

    int  order() const override { return 1000; }
    void frameAnimate(float dt) override;
    void frameRender() override;

    // ---- the GL context ----
    /// Draws into the window's GL context from now on; false with `error` when the GL resources
    /// cannot be made (the shaders fail to build, for example).
    bool attachWindow(Window& window, std::string& error);
    /// Frees the GL resources; the window's context must still exist (the window calls this).
    void detachWindow();
    bool hasContext() const { return device_ != nullptr; }
    Window* window() const { return window_; }  ///< the attached window, or null
    /// Waits until the GL has finished everything asked of it (benchmarks time whole frames).
    void waitForGpu();

    // ---- pictures ----
    /// Writes the last drawn frame as PNG; false with `error` headless or before any frame.
    bool saveScreenshot(const std::filesystem::path& file, std::string& error);
    /// Draws a template (or any object tree) alone, framed by its own camera from the front and a
    /// little above, on a transparent background, `size` × `size` pixels, and writes it as PNG.
    bool renderPortrait(const Object& subject, int size, const std::filesystem::path& file, std::string& error);

    // ---- statistics ----
    const FrameStats&        lastFrame() const { return last_; }
    const FrameStatsSummary& summary() const { return summary_; }
    bool statsOverlay() const { return overlay_; }
    void setStatsOverlay(bool on) { overlay_ = on; }
    /// Takes a window event (an SDL_Event, from the window's event callback): F3 toggles the overlay.
    void handleEvent(const void* sdlEvent);

    // ---- settings and live components ----
    QualitySettings&      quality() { return quality_; }
    RenderSettings&       settings() { return settings_; }
    RenderRegistry&       registry() { return registry_; }
    const RenderRegistry& registry() const { return registry_; }

private:
    std::unique_ptr<RenderDevice> device_;
    Window*           window_ = nullptr;
    QualitySettings   quality_;
    RenderSettings    settings_;
    RenderRegistry    registry_;
    std::vector<std::vector<ParticleSystem*>> idleScratch_;  ///< per chunk of frameAnimate: systems gone idle
    FrameStats        last_;
    FrameStatsSummary summary_;
    bool     overlay_ = false;
    unsigned appliedQuality_ = ~0u;
    double   lastFrameClock_ = -1.0;
};

}  // namespace engine

/* Use from the app:
 *
 *   std::string error;
 *   auto window = engine::Window::open(options, error);  // null: print `error`, exit non-zero
 *   auto& renderer = engine.module<engine::Renderer>();
 *   if (!renderer.attachWindow(*window, error)) …        // the shaders failed: print, exit
 *   window->setEventCallback([&](const void* e) { renderer.handleEvent(e); engine::feedSdlEvent(e); });
 *   while (!window->quitRequested() && !engine.quitRequested()) {
 *       window->pumpEvents();
 *       engine.runFrame(secondsSinceLastFrame);
 *       window->swap();
 *   }
 *   renderer.saveScreenshot(file, error);          // --screenshot FILE after --frames N
 *   std::fputs(renderer.summary().report().c_str(), stdout);  // --stats
 *
 * Portraits: renderer.renderPortrait(*engine.templateByName(name), 256, dir / (name + ".png"), error).
 * Headless runs make no window: the module then only simulates particles and keeps the settings.
 */
