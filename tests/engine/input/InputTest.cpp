// Keys, buttons, the pointer, axes and touches as the game reads them frame by frame.

#include "InputFixture.h"

using namespace engine;
using E = InputEvent;

TEST_F(InputFixture, KeyGoesDownStaysHeldAndGoesUp) {
    frame({E::keyDown(key("x"))});
    EXPECT_TRUE(Input::getKey("x"));
    EXPECT_TRUE(Input::getKeyDown("x"));
    EXPECT_FALSE(Input::getKeyUp("x"));
    EXPECT_FALSE(Input::getKey("a"));

    // A frame without events ends the "down" moment but not the hold: getKeyDown and getKeyUp are
    // true for a single frame, while getKey lasts until the release.
    frame();
    EXPECT_TRUE(Input::getKey("x"));
    EXPECT_FALSE(Input::getKeyDown("x"));

    frame({E::keyUp(key("x"))});
    EXPECT_FALSE(Input::getKey("x"));
    EXPECT_TRUE(Input::getKeyUp("x"));

    frame();
    EXPECT_FALSE(Input::getKeyUp("x"));

    // Pressed and released within one frame: down and held now, up in the next frame.
    frame({E::keyDown(key("x")), E::keyUp(key("x"))});
    EXPECT_TRUE(Input::getKeyDown("x"));
    EXPECT_TRUE(Input::getKey("x"));
    EXPECT_FALSE(Input::getKeyUp("x"));
    // Nothing is queued here; the release seen now is the one held back from the frame before, so
    // that a quick tap cannot be missed by code that polls getKey.
    frame();
    EXPECT_TRUE(Input::getKeyUp("x"));
    EXPECT_FALSE(Input::getKey("x"));
    frame({E::buttonDown(0), E::buttonUp(0)});
    EXPECT_TRUE(Input::getMouseButton(0)) << "a quick click still counts as held for its frame";
    frame();
    EXPECT_TRUE(Input::getMouseButtonUp(0));
}

TEST_F(InputFixture, EitherSideShiftFollowsBothShiftKeys) {
    frame({E::keyDown(key("left shift"))});
    EXPECT_TRUE(Input::getKeyDown("shift"));
    // "shift" behaves as one key that is held while either side is held. The second press
    // therefore starts nothing new, and the release of the left key alone ends nothing; only the
    // last release reads as "up".
    frame({E::keyDown(key("right shift"))});
    EXPECT_TRUE(Input::getKey("shift"));
    EXPECT_FALSE(Input::getKeyDown("shift"));  // already held
    frame({E::keyUp(key("left shift"))});
    EXPECT_TRUE(Input::getKey("shift"));
    EXPECT_FALSE(Input::getKeyUp("shift"));
    frame({E::keyUp(key("right shift"))});
    EXPECT_TRUE(Input::getKeyUp("shift"));
    EXPECT_FALSE(Input::getKey("shift"));
    // Pressing "shift" itself presses the left key.
    frame({E::keyDown(key("shift"))});
    EXPECT_TRUE(Input::getKey("left shift"));
    EXPECT_TRUE(Input::getKey("shift"));
}

TEST_F(InputFixture, UnknownNamesReadAsNothingWithOneErrorLine) {
    frame();
    EXPECT_FALSE(Input::getKey("hyper"));
    EXPECT_FALSE(Input::getKeyDown("hyper"));
    EXPECT_EQ(Input::getAxis("Mouse Z"), 0.f);
    // Two reads of the same unknown name leave one line, so a game that polls a wrong name every
    // frame does not flood the log.
    EXPECT_EQ(Log::count("unknown key \"hyper\"", LogLevel::Error), 1);
    EXPECT_EQ(Log::count("unknown axis \"Mouse Z\"", LogLevel::Error), 1);
    EXPECT_FALSE(Input::getMouseButton(7));
}

TEST_F(InputFixture, PointerButtonsAndAxesOfAFrame) {
    // Puts the pointer at a known place first, so that the next frame's movement is measured from
    // (100, 100).
    frame({E::pointerMove({100, 100})});
    // Both moves count towards the frame: x goes 100, 120, 130, which is +30, and y goes 100, 110,
    // 90, which is -10. Two wheel steps at 0.1 each give 0.2.
    frame({E::pointerMove({120, 110}), E::pointerMove({130, 90}), E::wheelBy(2), E::buttonDown(2)});
    EXPECT_EQ(Input::mousePosition(), glm::vec2(130, 90));
    EXPECT_FLOAT_EQ(Input::getAxis("Mouse X"), 3.f);   // 30 px × 0.1
    EXPECT_FLOAT_EQ(Input::getAxis("Mouse Y"), -1.f);  // moved down 10 px
    EXPECT_FLOAT_EQ(Input::getAxis("Mouse ScrollWheel"), 0.2f);
    EXPECT_TRUE(Input::getMouseButtonDown(2));
    EXPECT_FALSE(Input::getMouseButton(0));

    // Axes report the movement of one frame and fall back to zero without events, whereas the
    // button stays held until its release.
    frame();
    EXPECT_EQ(Input::getAxis("Mouse X"), 0.f);
    EXPECT_EQ(Input::getAxis("Mouse ScrollWheel"), 0.f);
    EXPECT_TRUE(Input::getMouseButton(2));
    EXPECT_FALSE(Input::getMouseButtonDown(2));

    // Replaces the factor of 0.1 for this axis alone: the move from 130 to 135 then reads as 5
    // instead of 0.5.
    input().setAxisScale("Mouse X", 1.f);
    frame({E::pointerMove({135, 90}), E::buttonUp(2)});
    EXPECT_FLOAT_EQ(Input::getAxis("Mouse X"), 5.f);
    EXPECT_TRUE(Input::getMouseButtonUp(2));
}

TEST_F(InputFixture, TouchPhasesAndMovementSinceLastFrame) {
    frame({E::touch(E::Type::TouchBegin, 0, {10, 10})});
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(Input::getTouch(0).deltaPosition, glm::vec2(0));

    frame();
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Stationary);

    // Two moves in one frame merge into one: the delta runs from the last frame's (10, 10) to (15,
    // 20), not from the point between them, which would give (3, 6).
    frame({E::touch(E::Type::TouchMove, 0, {12, 14}), E::touch(E::Type::TouchMove, 0, {15, 20})});
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(Input::getTouch(0).position, glm::vec2(15, 20));
    EXPECT_EQ(Input::getTouch(0).deltaPosition, glm::vec2(5, 10));

    frame({E::touch(E::Type::TouchEnd, 0, {15, 20})});
    ASSERT_EQ(Input::touchCount(), 1);  // still listed in the frame it ends
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Ended);

    frame();
    EXPECT_EQ(Input::touchCount(), 0);
    // Called for its error line only; an index past the end is reported in the log and the test
    // carries on.
    Input::getTouch(0);
    EXPECT_TRUE(Log::contains("no touch at index 0", LogLevel::Error));
}

TEST_F(InputFixture, FirstFingerDrivesThePointerAndButtonZero) {
    // Starts the pointer far from the finger: were the jump from 500 to 100 counted as movement,
    // "Mouse X" would read -40 below instead of 0.
    frame({E::pointerMove({500, 500})});
    frame({E::touch(E::Type::TouchBegin, 0, {100, 200})});
    EXPECT_TRUE(Input::getMouseButtonDown(0));
    EXPECT_EQ(Input::mousePosition(), glm::vec2(100, 200));
    EXPECT_EQ(Input::getAxis("Mouse X"), 0.f);  // the jump to the finger is no movement

    // A second finger is listed as a touch but moves neither the pointer nor the primary finger.
    frame({E::touch(E::Type::TouchBegin, 1, {900, 300}), E::touch(E::Type::TouchMove, 1, {950, 300})});
    EXPECT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::mousePosition(), glm::vec2(100, 200));
    EXPECT_EQ(input().primaryFinger(), 0);

    frame({E::touch(E::Type::TouchMove, 0, {110, 200})});
    EXPECT_EQ(Input::mousePosition(), glm::vec2(110, 200));
    EXPECT_FLOAT_EQ(Input::getAxis("Mouse X"), 1.f);
    EXPECT_TRUE(Input::getMouseButton(0));

    frame({E::touch(E::Type::TouchEnd, 0, {110, 200})});
    EXPECT_TRUE(Input::getMouseButtonUp(0));

    // Finger 1 is still down, so a new finger does not take the pointer.
    frame({E::touch(E::Type::TouchBegin, 0, {300, 300})});
    EXPECT_FALSE(Input::getMouseButton(0));
    // -1 stands for no primary finger, even though two touches are down: the role goes to a finger
    // that lands while no other is down, and is not handed on when the primary one lifts.
    EXPECT_EQ(input().primaryFinger(), -1);
}

TEST_F(InputFixture, InputIsReadWhileTimeStandsStill) {
    eng->time().setTimeScale(0.f);
    frame({E::keyDown(key("escape")), E::pointerMove({4, 4})});
    EXPECT_TRUE(Input::getKeyDown("escape"));
    EXPECT_EQ(Input::mousePosition(), glm::vec2(4, 4));
}

TEST(KeyNameCodec, RefusesUnknownKeysNamingFileAndPath) {
    KeyName k;
    ReadContext ctx;
    // The file and path serve to place the error: the message is put together as file, path and
    // reason.
    ctx.file = "resources/Level data.json";
    ctx.path = "/snappingKey";
    EXPECT_TRUE(Codec<KeyName>::read(k, Json("left ctrl"), ctx));
    EXPECT_EQ(k.name(), "left ctrl");
    // null is a valid value meaning no key. It succeeds and clears the "left ctrl" read just
    // before, unlike an unknown name, which fails.
    EXPECT_TRUE(Codec<KeyName>::read(k, Json(nullptr), ctx));
    EXPECT_FALSE(k.valid());
    EXPECT_FALSE(Codec<KeyName>::read(k, Json("lctrl"), ctx));
    EXPECT_EQ(ctx.error, "resources/Level data.json: /snappingKey: unknown key \"lctrl\"");
}
