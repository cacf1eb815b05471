#pragma once
// A fresh headless engine per test with its Input module, the log kept quiet and cleared.

#include <memory>

#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Screen.h"
#include "engine/input/Input.h"

struct InputFixture : ::testing::Test {
    InputFixture() {
        engine::Log::setEcho(false);
        engine::Log::clear();
        engine::Screen::setSize(1280, 720);
        engine::Screen::setDpiScale(1.f);
        eng = std::make_unique<engine::Engine>();
        eng->newScene("Test");
    }
    engine::Input& input() { return eng->module<engine::Input>(); }
    /// Queues events and runs one frame.
    void frame(std::initializer_list<engine::InputEvent> events = {}) {
        for (const auto& e : events) input().queue(e);
        eng->runFrame();
    }
    static engine::KeyName key(const char* name) { return *engine::KeyName::parse(name); }

    std::unique_ptr<engine::Engine> eng;
};
