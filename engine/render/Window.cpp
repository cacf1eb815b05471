#include "engine/render/Window.h"

#include <SDL.h>
#include <cstdlib>
#include <epoxy/gl.h>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Screen.h"
#include "engine/render/Renderer.h"

namespace engine {
namespace {

SDL_Window* sdlWindow(void* w) { return static_cast<SDL_Window*>(w); }

// The null test comes first because a string_view must not be built from a null pointer, which SDL
// returns when no video driver is running.
bool isDisplayDriver(const char* name) {
    return name && std::string_view(name) != "offscreen" && std::string_view(name) != "dummy";
}

// Starts SDL's video with the offscreen driver or with the platform's default one.
bool startVideo(bool offscreen, std::string& error) {
    // SDL picks its driver while video starts, so the hint has to be set before the init call.
    // Override priority beats an SDL_VIDEODRIVER environment variable; the reset clears an earlier
    // offscreen choice and lets that variable count again.
    if (offscreen) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    else SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string(offscreen ? "the offscreen video driver" : "the display") + " cannot start: " + SDL_GetError();
        return false;
    }
    // The environment can still select the offscreen or dummy driver, which starts without error
    // but shows nothing, so a successful start alone does not prove there is a display. The start
    // is undone here because callers only quit video after a true result.
    if (!offscreen && !isDisplayDriver(SDL_GetCurrentVideoDriver())) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        error = "no display is available";
        return false;
    }
    return true;
}

// The display the environment names ("DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0"), or empty.
std::string namedDisplay() {
    // An empty variable counts as unset, and the Wayland name wins when both are set.
    for (const char* var : {"WAYLAND_DISPLAY", "DISPLAY"})
        if (const char* v = std::getenv(var); v && *v) return std::string(var) + "=" + v;
    return {};
}

}  // namespace

// Starts video only as a probe and stops it again, so the count of starts is unchanged afterwards.
bool Window::displayAvailable() {
    std::string error;
    if (!startVideo(false, error)) return false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return true;
}

// Auto is settled first: it tries a windowed open, then fails if the environment names a display,
// and otherwise goes on as Offscreen. From there both modes share one path, so mode_ never holds
// Auto.
std::unique_ptr<Window> Window::open(const WindowOptions& options, std::string& error) {
    WindowMode mode = options.mode;
    std::string windowedError;
    if (mode == WindowMode::Auto) {
        if (startVideo(false, windowedError)) {
            WindowOptions windowed = options;
            windowed.mode = WindowMode::Windowed;
            // Ends the probe's start, since the nested open makes its own. That call has mode
            // Windowed and skips this block, so the recursion is one level deep.
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            if (auto w = open(windowed, windowedError)) return w;
        }
        // A display that is named but unusable is an error the player must see: drawing
        // offscreen instead would show nothing. Only a run without any display falls back.
        if (const std::string named = namedDisplay(); !named.empty()) {
            error = "the display " + named + " cannot be used: " + windowedError +
                    " (--offscreen draws without a window)";
            return nullptr;
        }
        logInfo("no display is set: drawing offscreen");
        mode = WindowMode::Offscreen;
    }
    const bool offscreen = mode == WindowMode::Offscreen;
    if (!startVideo(offscreen, error)) {
        // Only a failed Auto attempt fills windowedError, so the message then gives both reasons,
        // the display's first.
        if (!windowedError.empty()) error = windowedError + "; " + error;
        return nullptr;
    }

    // SDL reads these attributes when it creates the window and context, so they must be set
    // before both. The reset drops values left by an earlier open.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, options.glMajor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, options.glMinor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);

    Uint32 flags = SDL_WINDOW_OPENGL;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (options.highDpi) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    SDL_Window* w = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     std::max(1, options.width), std::max(1, options.height), flags);
    if (!w) {
        error = std::string("cannot open the window: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    const std::string wanted = std::to_string(options.glMajor) + "." + std::to_string(options.glMinor);
    SDL_GLContext context = SDL_GL_CreateContext(w);
    if (!context) {
        // The SDL error is copied before the clean-up calls, which could replace it.
        error = "cannot make an OpenGL " + wanted + " core context: " + SDL_GetError();
        SDL_DestroyWindow(w);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    // Creating the context also made it current, which this query needs. Epoxy reports major * 10
    // + minor: 3.3 gives 33, so a request for 4.1 (41) is refused on a driver that reports 33.
    const int version = epoxy_gl_version();
    if (version < options.glMajor * 10 + options.glMinor) {
        error = "OpenGL " + wanted + " is needed; the driver offers " + std::to_string(version / 10) + "." +
                std::to_string(version % 10);
        SDL_GL_DeleteContext(context);
        SDL_DestroyWindow(w);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }

    // Token is private, so other code cannot name it, yet make_unique can still call the public
    // constructor. Once the handles are stored, the destructor takes over the clean-up.
    auto window = std::make_unique<Window>(Token{});
    window->window_ = w;
    window->context_ = context;
    window->mode_ = mode;
    window->glDescription_ = std::string(reinterpret_cast<const char*>(glGetString(GL_RENDERER))) + ", OpenGL " +
                             reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // The result is ignored: a refused swap interval does not stop the window from opening.
    window->setVsync(options.vsync);
    // Gives Screen its size before the first event arrives.
    window->updateScreen();
    logInfo(std::string(offscreen ? "offscreen" : "window") + " " + std::to_string(window->drawableSize().x) + "x" +
            std::to_string(window->drawableSize().y) + " on " + window->glDescription_);
    return window;
}

// The renderer is detached while the context still exists and is current, because GL calls need a
// current context. Then context, window and video go, in the reverse order of their creation.
Window::~Window() {
    if (Engine::exists())
        if (Renderer* r = Engine::get().findModule<Renderer>(); r && r->window() == this) {
            makeCurrent();
            r->detachWindow();
        }
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_) SDL_DestroyWindow(sdlWindow(window_));
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Empties SDL's queue. Screen is updated before the callback runs, so the callback already sees
// the new size. The event lives on this stack frame, so its pointer is valid only during the call.
// A quit request only sets the flag; closing is left to whoever polls it.
void Window::pumpEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) quit_ = true;
        if (e.type == SDL_WINDOWEVENT) {
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) quit_ = true;
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) updateScreen();
        }
        if (callback_) callback_(&e);
    }
}

void Window::swap() { SDL_GL_SwapWindow(sdlWindow(window_)); }

glm::ivec2 Window::drawableSize() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(sdlWindow(window_), &w, &h);
    return {w, h};
}

glm::ivec2 Window::windowSize() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(sdlWindow(window_), &w, &h);
    return {w, h};
}

// False means the requested count is not in effect, not that syncing is off: asking for 2 may
// leave the interval at 1 and still return false. Offscreen accepts only 0.
bool Window::setVsync(int count) {
    if (mode_ == WindowMode::Offscreen) return count == 0;
    if (SDL_GL_SetSwapInterval(count) == 0) return true;
    // Some drivers take only 0 and 1; every second refresh then becomes every refresh.
    if (count > 1 && SDL_GL_SetSwapInterval(1) == 0) return false;
    return false;
}

void Window::setTitle(const std::string& title) { SDL_SetWindowTitle(sdlWindow(window_), title.c_str()); }

void Window::makeCurrent() { SDL_GL_MakeCurrent(sdlWindow(window_), static_cast<SDL_GLContext>(context_)); }

void Window::updateScreen() {
    const glm::ivec2 d = drawableSize(), w = windowSize();
    Screen::setSize(d.x, d.y);
    // Pixels per point: a 1280 point window with 2560 drawable pixels gives 2. A zero width falls
    // back to 1 and avoids the division.
    Screen::setDpiScale(w.x > 0 ? float(d.x) / float(w.x) : 1.f);
}

}  // namespace engine
