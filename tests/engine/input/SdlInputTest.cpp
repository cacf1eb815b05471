// SDL events as the window loop passes them: keys, mouse, wheel and fingers in screen pixels.

#include <SDL.h>

#include "InputFixture.h"
#include "engine/input/SdlInput.h"

using namespace engine;

namespace {

SDL_Event keyEvent(Uint32 type, SDL_Keycode code, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = code;
    e.key.repeat = repeat;
    return e;
}

SDL_Event buttonEvent(Uint32 type, Uint8 button, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    e.button.which = which;
    return e;
}

SDL_Event fingerEvent(Uint32 type, SDL_FingerID finger, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = finger;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

}  // namespace

TEST_F(InputFixture, SdlKeysAndMouseBecomeGameInput) {
    SDL_Event down = keyEvent(SDL_KEYDOWN, SDLK_a), repeat = keyEvent(SDL_KEYDOWN, SDLK_a, 1);
    SDL_Event f5 = keyEvent(SDL_KEYDOWN, SDLK_F5);
    feedSdlEvent(&down);
    feedSdlEvent(&f5);
    eng->runFrame();
    EXPECT_TRUE(Input::getKeyDown("a"));
    EXPECT_TRUE(Input::getKeyDown("f5"));
    feedSdlEvent(&repeat);  // key repeats are not new presses
    eng->runFrame();
    EXPECT_FALSE(Input::getKeyDown("a"));

    // Window points, y down → screen pixels, y up; SDL's right button is the game's button 1.
    SDL_Event right = buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 10, 20);
    SDL_Event fromTouch = buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 600, 600, SDL_TOUCH_MOUSEID);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.preciseY = 1.f;
    wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    feedSdlEvent(&right);
    feedSdlEvent(&fromTouch);
    feedSdlEvent(&wheel);
    eng->runFrame();
    EXPECT_TRUE(Input::getMouseButtonDown(1));
    EXPECT_FALSE(Input::getMouseButton(0));  // SDL's copy of a touch is left to the Input module
    EXPECT_EQ(Input::mousePosition(), glm::vec2(10, 700));
    EXPECT_FLOAT_EQ(Input::getAxis("Mouse ScrollWheel"), -0.1f);
}

TEST_F(InputFixture, SdlFingersGetTheLowestFreeIds) {
    SDL_Event a = fingerEvent(SDL_FINGERDOWN, 1001, 0.5f, 0.25f);
    SDL_Event b = fingerEvent(SDL_FINGERDOWN, 2002, 0.1f, 0.1f);
    SDL_Event aUp = fingerEvent(SDL_FINGERUP, 1001, 0.5f, 0.25f);
    SDL_Event c = fingerEvent(SDL_FINGERDOWN, 3003, 0.9f, 0.9f);
    feedSdlEvent(&a);
    feedSdlEvent(&b);
    eng->runFrame();
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::getTouch(0).fingerId, 0);
    EXPECT_EQ(Input::getTouch(0).position, glm::vec2(640, 540));
    EXPECT_EQ(Input::getTouch(1).fingerId, 1);
    feedSdlEvent(&aUp);
    eng->runFrame();
    feedSdlEvent(&c);
    eng->runFrame();
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::getTouch(1).fingerId, 0);  // finger 0 was free again
}
