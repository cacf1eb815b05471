// Pairs of offscreen pictures of the real menu scene's island, one setting changed through the
// options panel between them: shadows, ambient brightness and anti-aliasing must show.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include <stb_image.h>

#include "app/Registration.h"
#include "engine/anim/Animator.h"
#include "engine/core/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/prefs/PrefStore.h"
#include "engine/render/Renderer.h"
#include "engine/render/Window.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Slider.h"
#include "menu/Settings.h"

namespace fs = std::filesystem;

namespace {
// Renders the menu's island offscreen and measures how one changed setting alters the pixels.
// SettingsPictures opens one window for all its tests but gives each its own engine and store. A
// test moves a control, calls shoot() to draw a frame, save it and read it back as a Picture, then
// does the same with a second value. Picture reduces the pair to luminance and colour counts,
// which are held against thresholds and not against stored reference images.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    // The index is the byte offset of a pixel's red value, so it moves in steps of 3. The weights
    // add up to 1, which puts black at 0 and white at 1.
    float luminance(size_t i) const { return (0.2126f * rgb[i] + 0.7152f * rgb[i + 1] + 0.0722f * rgb[i + 2]) / 255.f; }
    float meanLuminance() const {
        double sum = 0;
        for (size_t i = 0; i < rgb.size(); i += 3) sum += luminance(i);
        // An empty picture gives 0 / 0, which is NaN. A > comparison with NaN is false, so a
        // failed load also fails the test that compares means.
        return float(sum / double(rgb.size() / 3));
    }
    size_t distinctColours() const {
        std::set<uint32_t> seen;
        // The three channels are packed into one number so that the set can compare them: (1, 2,
        // 3) becomes 0x010203.
        for (size_t i = 0; i < rgb.size(); i += 3) seen.insert(uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2]);
        return seen.size();
    }
    /// Pixels darker than the other picture's by more than `by`.
    int darkerThan(const Picture& o, float by) const {
        int n = 0;
        // Both sizes bound the loop, so pictures of unequal size are compared only as far as the
        // shorter one goes.
        for (size_t i = 0; i < rgb.size() && i < o.rgb.size(); i += 3) n += luminance(i) < o.luminance(i) - by;
        return n;
    }
    /// Pixels whose luminance differs from the other picture's by more than `by`.
    int differing(const Picture& o, float by) const {
        int n = 0;
        for (size_t i = 0; i < rgb.size() && i < o.rgb.size(); i += 3) n += std::abs(luminance(i) - o.luminance(i)) > by;
        return n;
    }
};

struct SettingsPictures : ::testing::Test {
    static std::unique_ptr<engine::Window>& window() {
        // A static inside the function is created on first use and outlives the engines, so later
        // tests reuse the window that the first SetUp() opened.
        static std::unique_ptr<engine::Window> w;
        return w;
    }
    std::unique_ptr<engine::Engine> eng;
    game::Settings* settings = nullptr;

    void SetUp() override {
        engine::Log::setEcho(false);
        engine::setContentDir(SKIRMISH_CONTENT_DIR);
        engine::PrefStore::install(std::make_unique<engine::PrefStore>(":memory:"));
        eng = std::make_unique<engine::Engine>();
        app::registerAllTypes();
        std::string error;
        if (!window()) {
            engine::WindowOptions o;
            o.width = 480;
            o.height = 270;
            o.mode = engine::WindowMode::Offscreen;
            o.vsync = 0;
            window() = engine::Window::open(o, error);
        }
        // A missing window skips the test only when the variable is set. Otherwise the next line
        // makes it a failure, so lost coverage does not go unnoticed.
        if (!window() && std::getenv("SKIRMISH_NO_GL")) GTEST_SKIP() << "no GL here: " << error;
        ASSERT_TRUE(window()) << error;
        ASSERT_TRUE(eng->module<engine::Renderer>().attachWindow(*window(), error)) << error;
        ASSERT_TRUE(eng->loadSceneNow("Menu"));
        eng->runFrame();
        // A still island without the menu's panels in front of it.
        eng->find("Orbit")->get<engine::Animator>()->setEnabled(false);
        eng->find("Canvas")->setActive(false);
        settings = eng->find("Menu")->get<game::Settings>();
        ASSERT_NE(settings, nullptr);
        eng->runFrames(2);
    }
    void TearDown() override { eng.reset(); }
    Picture shoot(const std::string& name) {
        // This frame draws the setting the caller has just changed.
        eng->runFrame();
        // The process id and the picture's name keep test processes running side by side from
        // overwriting each other's files.
        const fs::path file = fs::temp_directory_path() / ("skirmish-settings-" + std::to_string(::getpid()) + "-" + name + ".png");
        std::string error;
        EXPECT_TRUE(eng->module<engine::Renderer>().saveScreenshot(file, error)) << error;
        Picture p;
        int n = 0;
        // The final 3 asks for RGB whatever the file holds, so the size copied below is width *
        // height * 3. The file's own channel count lands in n and is not used.
        stbi_uc* data = stbi_load(file.string().c_str(), &p.width, &p.height, &n, 3);
        EXPECT_NE(data, nullptr) << file;
        if (data) p.rgb.assign(data, data + size_t(p.width) * size_t(p.height) * 3);
        stbi_image_free(data);
        if (!std::getenv("SKIRMISH_KEEP_PICTURES")) fs::remove(file);
        return p;
    }
};
}  // namespace

TEST_F(SettingsPictures, ShadowDistanceZeroRemovesTheShadows) {
    settings->shadowDistanceSlider->setValue(70.f);
    const Picture on = shoot("shadows-on");
    settings->shadowDistanceSlider->setValue(0.f);
    const Picture off = shoot("shadows-off");
    const int changed = on.differing(off, 0.05f);
    // At 480 x 270 one percent is 1296 pixels, so a few stray differences are not enough.
    EXPECT_GT(changed, on.width * on.height / 100) << "the trees and soldiers cast visible shadows";
    // If 2000 pixels changed, more than 1800 of them must be darker with shadows on.
    EXPECT_GT(on.darkerThan(off, 0.05f), changed * 9 / 10) << "where the pictures differ, the shadowed one is darker";
}

TEST_F(SettingsPictures, BrightnessLightsTheShadedSides) {
    settings->brightnessSlider->setValue(0.2f);
    const Picture dim = shoot("ambient-0.2");
    settings->brightnessSlider->setValue(1.f);
    const Picture bright = shoot("ambient-1.0");
    EXPECT_GT(bright.meanLuminance(), dim.meanLuminance() + 0.05f);
}

TEST_F(SettingsPictures, AntiAliasingSmoothsEdges) {
    settings->antiAliasingDropdown->get<engine::Dropdown>()->setValue(0);
    const Picture hard = shoot("msaa-off");
    settings->antiAliasingDropdown->get<engine::Dropdown>()->setValue(2);
    const Picture smooth = shoot("msaa-4");
    // The margin is a tenth: 5000 colours without smoothing call for more than 5500 with it.
    EXPECT_GT(smooth.distinctColours(), hard.distinctColours() + hard.distinctColours() / 10)
        << "blended edge pixels add colours";
    EXPECT_LT(smooth.differing(hard, 0.02f), smooth.width * smooth.height / 10) << "only the edges change";
    // The lower bound matters as much as the upper one, since two identical pictures would pass
    // the check above.
    EXPECT_GT(smooth.differing(hard, 0.02f), 100);
}
