#pragma once
// Fixtures of the render tests: a fresh headless engine per test, and for the picture tests an
// offscreen window (SDL's offscreen driver, software GL) shared by the whole test program.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stb_image.h>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Primitive.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/Renderer.h"
#include "engine/render/Window.h"

struct RenderTest : ::testing::Test {
    RenderTest() {
        engine::Log::setEcho(false);
        engine::Log::clear();
        eng = std::make_unique<engine::Engine>();
        eng->newScene("Test");
        engine::registerRenderTypes();
    }
    ~RenderTest() override { eng.reset(); }
    engine::Engine& e() { return *eng; }
    std::unique_ptr<engine::Engine> eng;
};

/// An RGBA picture read back from a PNG file.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    bool load(const std::filesystem::path& file) {
        int n = 0;
        stbi_uc* data = stbi_load(file.string().c_str(), &width, &height, &n, 4);
        if (!data) return false;
        rgba.assign(data, data + size_t(width) * size_t(height) * 4);
        stbi_image_free(data);
        return true;
    }
    /// Pixel at (x, y) with y counted from the top, channels 0 … 1.
    glm::vec4 at(int x, int y) const {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
        return glm::vec4(p[0], p[1], p[2], p[3]) / 255.f;
    }
    /// Pixel at a screen point (pixels, origin bottom-left, as Camera::worldToScreenPoint gives).
    glm::vec4 atScreen(glm::vec2 s) const { return at(int(s.x), height - 1 - int(s.y)); }
};

inline float luminance(const glm::vec4& c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

struct OffscreenTest : RenderTest {
    static constexpr int kWidth = 160, kHeight = 120;
    static std::unique_ptr<engine::Window>& window() {
        static std::unique_ptr<engine::Window> w;
        return w;
    }
    static std::string& windowError() {
        static std::string error;
        return error;
    }
    static void SetUpTestSuite() {
        if (window()) return;
        engine::WindowOptions o;
        o.width = kWidth;
        o.height = kHeight;
        o.mode = engine::WindowMode::Offscreen;
        o.vsync = 0;
        window() = engine::Window::open(o, windowError());
    }
    void SetUp() override {
        if (!window()) {
            if (std::getenv("SKIRMISH_NO_GL")) GTEST_SKIP() << "no GL here: " << windowError();
            FAIL() << "the offscreen window cannot open: " << windowError();
        }
        std::string error;
        ASSERT_TRUE(renderer().attachWindow(*window(), error)) << error;
        engine::Screen::setSize(kWidth, kHeight);
    }
    engine::Renderer& renderer() { return e().module<engine::Renderer>(); }
    std::filesystem::path tempFile(const std::string& name) const {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        auto dir = std::filesystem::temp_directory_path() / "skirmish-render-tests";
        std::filesystem::create_directories(dir);
        return dir / (std::string(info->test_suite_name()) + "." + info->name() + "." + name);
    }
    /// Runs frames, saves a screenshot and reads it back.
    Picture shoot(int frames = 1) {
        e().runFrames(frames);
        std::string error;
        const auto file = tempFile("png");
        EXPECT_TRUE(renderer().saveScreenshot(file, error)) << error;
        Picture p;
        EXPECT_TRUE(p.load(file)) << file;
        EXPECT_FALSE(engine::Log::contains("GL error", engine::LogLevel::Error));
        return p;
    }
};

inline const engine::Color kSky{0.45f, 0.62f, 0.85f, 1.f};
inline const engine::Color kGrass{0.35f, 0.62f, 0.28f, 1.f};

/// A red cube on green ground under the sun, seen by a main camera.
struct RenderScene : OffscreenTest {
    engine::Camera* camera = nullptr;
    // The sun comes low from the left (-X), so the cube's shadow falls to its right.
    void buildScene() {
        engine::Object& cam = e().createObject("Main Camera");
        camera = &cam.add<engine::Camera>();
        camera->isMain = true;
        camera->background = kSky;
        cam.transform().setPosition({0, 3, -6});
        cam.transform().setEulerAngles({20, 0, 0});

        engine::Object& sun = e().createObject("Sun");
        engine::Light& light = sun.add<engine::Light>();
        light.color = engine::Color(1, 1, 1);
        light.shadowStrength = 0.8f;
        sun.transform().setEulerAngles({45, 90, 0});

        engine::Object& ground = engine::createPrimitive(engine::PrimitiveType::Plane);
        ground.transform().setLocalScale({4, 1, 4});
        ground.get<engine::MeshRenderer>()->material().color = kGrass;

        engine::Object& cube = engine::createPrimitive(engine::PrimitiveType::Cube);
        cube.transform().setPosition({0, 0.5f, 0});
        cube.get<engine::MeshRenderer>()->material().color = engine::Color(0.9f, 0.1f, 0.1f);
    }
    glm::vec2 screenOf(glm::vec3 world) const { return glm::vec2(camera->worldToScreenPoint(world)); }
};

