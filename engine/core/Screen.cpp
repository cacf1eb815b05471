/*
 * Keeps the screen's size, scale and touch mode as values shared by the whole process.
 */
#include "engine/core/Screen.h"

#include <algorithm>

namespace engine {
namespace {
int screenWidth = 1280;
int screenHeight = 720;
float screenDpi = 1.f;
bool touch = false;
}  // namespace

int Screen::width() { return screenWidth; }
int Screen::height() { return screenHeight; }
float Screen::dpiScale() { return screenDpi; }
void Screen::setSize(int w, int h) {
    // At least one pixel each way: a size of 0 × 0 is kept as 1 × 1.
    screenWidth = std::max(1, w);
    screenHeight = std::max(1, h);
}
void Screen::setDpiScale(float s) { screenDpi = s > 0.f ? s : 1.f; }
bool Screen::touchScreen() { return touch; }
void Screen::setTouchScreen(bool on) { touch = on; }

}  // namespace engine
