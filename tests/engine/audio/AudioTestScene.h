/*
 * Builds and tears down the engine around each audio test, clearing the log first so that errors a
 * test looks for are its own.
 */
#pragma once
// A fresh headless engine per test, reading the small sounds under this folder's content/.

#include <gtest/gtest.h>

#include "engine/audio/AudioSystem.h"
#include "engine/audio/NullAudioDevice.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"

struct AudioTest : ::testing::Test {
    AudioTest() {
        engine::Log::setEcho(false);
        engine::Log::clear();
        engine::registerAudioTypes();
        engine::EngineOptions options;
        options.contentDir = SKIRMISH_TEST_DIR "/content";
        eng = std::make_unique<engine::Engine>(options);
        eng->newScene("Test");
    }
    ~AudioTest() override { eng.reset(); }
    engine::Engine& e() { return *eng; }
    // Dereferences the null device, so it must not be called while the SDL device is in use.
    engine::NullAudioDevice& device() { return *engine::AudioSystem::get().nullDevice(); }
    std::unique_ptr<engine::Engine> eng;
};
