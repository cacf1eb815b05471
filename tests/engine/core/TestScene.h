#pragma once
// A fresh headless engine per test, with the log kept quiet and cleared.

#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

struct EngineTest : ::testing::Test {
    EngineTest() {
        engine::Log::setEcho(false);
        engine::Log::clear();
        eng = std::make_unique<engine::Engine>();
        eng->newScene("Test");
    }
    ~EngineTest() override { eng.reset(); }
    engine::Engine& e() { return *eng; }
    std::unique_ptr<engine::Engine> eng;
};
