#pragma once
// The game window and its OpenGL 3.3 core context (SDL2). Windowed: a real window on the
// display. Offscreen: SDL's offscreen video driver with a software GL (Mesa llvmpipe through
// EGL): no display needed, for screenshots and visual tests. Headless runs make no window.
//
// Events are pumped to one callback as `const void*` pointing at an SDL_Event, so SDL types stay
// out of this header. The app's callback hands them on (to the input module's feedSdlEvent and
// to Renderer::handleEvent, where F3 toggles the statistics overlay).

#include <functional>
#include <memory>
#include <string>

#include <glm/glm.hpp>

namespace engine {

/// Auto: windowed when the environment names a display (an unusable one is an error), offscreen
/// when it names none.
enum class WindowMode { Auto, Windowed, Offscreen };

struct WindowOptions {
    int         width = 1280;   ///< [Unit: px] [Limit: >= 1] window size in points
    int         height = 720;   ///< [Unit: px] [Limit: >= 1]
    std::string title = "Skirmish";
    int         vsync = 1;      ///< [Limit: 0 … 2] swap every n display refreshes (0: off)
    WindowMode  mode = WindowMode::Auto;
    bool        resizable = true;
    bool        highDpi = true;  ///< draw at the display's full pixel density
    int         glMajor = 3, glMinor = 3;  ///< the context version asked for (core profile)
};

class Window {
public:
    using EventCallback = std::function<void(const void* sdlEvent)>;

    /// Opens the window and makes its context current; null with `error` saying why.
    static std::unique_ptr<Window> open(const WindowOptions& options, std::string& error);
    /// True when a real display can be opened (a video driver other than offscreen/dummy starts).
    static bool displayAvailable();
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    void setEventCallback(EventCallback callback) { callback_ = std::move(callback); }
    /// Delivers every pending event; notes quit requests and size changes (engine::Screen follows
    /// the drawable size).
    void pumpEvents();
    bool quitRequested() const { return quit_; }
    void clearQuitRequest() { quit_ = false; }
    void swap();

    WindowMode mode() const { return mode_; }   ///< Windowed or Offscreen
    glm::ivec2 drawableSize() const;            ///< [Unit: px] GL pixels
    glm::ivec2 windowSize() const;              ///< [Unit: px] points
    /// Sets the swap interval; false when the driver refuses (offscreen has no display to wait on).
    bool setVsync(int count);
    void setTitle(const std::string& title);
    const std::string& glDescription() const { return glDescription_; }  ///< renderer and version
    void makeCurrent();

private:
    struct Token {};  ///< only open() makes windows

public:
    explicit Window(Token) {}

private:
    void updateScreen();

    void* window_ = nullptr;   ///< SDL_Window
    void* context_ = nullptr;  ///< SDL_GLContext
    WindowMode mode_ = WindowMode::Windowed;
    EventCallback callback_;
    bool quit_ = false;
    std::string glDescription_;
};

}  // namespace engine
