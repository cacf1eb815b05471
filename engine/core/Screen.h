#pragma once
// The size of the screen (the window's drawable area, or the offscreen / headless frame) in
// pixels. Headless runs keep the size they are given (1280 × 720 by default).

namespace engine {

struct Screen {
    static int   width();                 ///< [Unit: px]
    static int   height();                ///< [Unit: px]
    static float aspect() { return height() > 0 ? float(width()) / float(height()) : 1.f; }
    static float dpiScale();              ///< drawable pixels per window point (1 without high DPI)
    static void  setSize(int width, int height);
    static void  setDpiScale(float scale);
};

}  // namespace engine
