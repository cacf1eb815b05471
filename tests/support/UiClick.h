#pragma once
// Clicking a UI object as a player does, for tests of real scenes: the pointer to the object's
// centre and a press in one frame, the release queued for the next. What follows the release
// (frames to run) is the caller's.

#include <string>

#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/input/Input.h"

namespace testsupport {

inline void pressAndRelease(engine::Engine& eng, const engine::Object& target) {
    glm::vec2 at;
    std::string error;
    ASSERT_TRUE(engine::Input::locateTarget(target, at, error)) << error;
    engine::Input::get().queue(engine::InputEvent::pointerMove(at));
    engine::Input::get().queue(engine::InputEvent::buttonDown(0));
    eng.runFrame();
    engine::Input::get().queue(engine::InputEvent::buttonUp(0));
}

}  // namespace testsupport
