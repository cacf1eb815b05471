#pragma once
// The size of the screen (the window's drawable area, or the offscreen / headless frame) in
// pixels. Headless runs keep the size they are given (1280 × 720 by default).
//
// Touch screen: whether the game plays as on a phone (a touch screen was found, or the run
// asked for it). The app decides it before the first scene loads; content marks objects that
// exist only on touch screens or only on desktops (see ContentLoader.h), and a file is read
// under the mode of that moment.

namespace engine {

struct Screen {
    static int   width();                 ///< [Unit: px]
    static int   height();                ///< [Unit: px]
    static float aspect() { return height() > 0 ? float(width()) / float(height()) : 1.f; }
    static float dpiScale();              ///< drawable pixels per window point (1 without high DPI)
    static void  setSize(int width, int height);
    static void  setDpiScale(float scale);
    static bool  touchScreen();           ///< play as on a touch screen; default false
    static void  setTouchScreen(bool on);
};

}  // namespace engine
