#pragma once
// A fresh headless engine per test with the UI types registered, an 800 × 600 screen (so a
// screen canvas of the default reference resolution has one pixel per canvas unit) and helpers
// that build UI elements in code.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Screen.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/UiTypes.h"

struct UiFixture : ::testing::Test {
    UiFixture() {
        engine::Log::setEcho(false);
        engine::Log::clear();
        engine::Screen::setSize(800, 600);
        engine::Screen::setDpiScale(1.f);
        engine::setContentDir(std::string(SKIRMISH_TEST_DIR) + "/content");
        engine::registerUiTypes();
        eng = std::make_unique<engine::Engine>();
        eng->newScene("Test");
    }

    engine::UiSystem& ui() { return eng->module<engine::UiSystem>(); }
    engine::Input& input() { return eng->module<engine::Input>(); }

    /// A screen canvas (reference 800 × 600) at the root of the scene.
    engine::Object& screenCanvas(const std::string& name = "Canvas") {
        engine::Object& o = eng->createObject(name);
        o.add<engine::Canvas>();
        o.add<engine::RectTransform>();
        return o;
    }
    /// An element with its bottom-left corner at `min` of its parent's rectangle and `size` canvas
    /// units large, with an image (which takes pointer hits) unless `image` is false.
    engine::Object& box(engine::Object& parent, const std::string& name, glm::vec2 min, glm::vec2 size,
                        bool image = true) {
        engine::Object& o = parent.addChild(name);
        auto& r = o.add<engine::RectTransform>();
        r.anchorMin = r.anchorMax = glm::vec2(0.f);
        r.pivot = glm::vec2(0.f);
        r.anchoredPosition = min;
        r.sizeDelta = size;
        if (image) o.add<engine::Image>();
        return o;
    }
    static engine::RectTransform& rect(engine::Object& o) { return *o.get<engine::RectTransform>(); }

    /// Moves the pointer and runs a frame; `press` / `release` button 0 in it.
    void pointer(glm::vec2 p, bool press = false, bool release = false) {
        input().queue(engine::InputEvent::pointerMove(p));
        if (press) input().queue(engine::InputEvent::buttonDown(0));
        if (release) input().queue(engine::InputEvent::buttonUp(0));
        eng->runFrame();
    }
    /// Press in one frame, release in the next, at one point.
    void click(glm::vec2 p) {
        pointer(p, true);
        pointer(p, false, true);
    }

    std::unique_ptr<engine::Engine> eng;
};
