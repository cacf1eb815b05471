// Offscreen pictures of each level scene while placing and during the battle (the demo player
// places the troops): the ground's colour, both armies' colours and the UI's text are there;
// and of the castle defence in its first wave.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <cstdlib>
#include <set>

#include <stb_image.h>

#include "app/DemoPlayer.h"
#include "app/Registration.h"
#include "castle/Enemy.h"
#include "engine/ads/Advertising.h"
#include "engine/ads/TestAdProvider.h"
#include "engine/core/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/prefs/PrefStore.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Renderer.h"
#include "engine/render/Window.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "meta/AdsManager.h"
#include "placement/CharacterPlacement.h"

namespace fs = std::filesystem;

namespace {
// Renders scenes into an offscreen window and judges the saved screenshots by hue, brightness and
// change instead of comparing them with stored pictures. Each test runs the game to the moment it
// wants, calls shoot() to get a Picture, then counts pixels over the whole image or probes where
// the camera or a UI rectangle says something should be. Screen positions count y from the bottom,
// and so does Picture::at(). Expected hues mostly come from the scene's own materials, so a
// repainted ground does not need new numbers here.
struct Picture {
    int width = 0, height = 0;
    // Three bytes per pixel, rows from the top down, without padding.
    std::vector<uint8_t> rgb;
    bool load(const fs::path& file) {
        int n = 0;
        // The last argument asks for three channels whatever the file holds; `n` only receives the
        // file's own count.
        stbi_uc* data = stbi_load(file.string().c_str(), &width, &height, &n, 3);
        if (!data) return false;
        rgb.assign(data, data + size_t(width) * size_t(height) * 3);
        stbi_image_free(data);
        return true;
    }
    // Flips y to find the row: in a picture 360 high, y 0 is row 359. There is no bounds check, so
    // callers must stay inside the picture.
    glm::vec3 at(int x, int yFromBottom) const {
        const uint8_t* p = &rgb[(size_t(height - 1 - yFromBottom) * size_t(width) + size_t(x)) * 3];
        return glm::vec3(p[0], p[1], p[2]) / 255.f;
    }
    /// Pixels whose colour is a saturated hue within `tolerance` degrees of `hue`.
    int countHue(float hue, float tolerance, float minSaturation = 0.35f) const {
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const glm::vec3 c = at(x, y);
                const float hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
                // Dark pixels are dropped first, which also keeps black from dividing by zero.
                // Greyish ones go next, since their hue means little.
                if (hi < 0.08f || (hi - lo) / hi < minSaturation) continue;
                // The remainder folds the difference into -180 to 180, so hues 350 and 10 are 20
                // degrees apart, not 340.
                n += std::abs(std::remainder(hueOf(c) - hue, 360.f)) <= tolerance;
            }
        return n;
    }
    // Gives the hue in degrees from whichever channel is greatest. For (0, 0.5, 1) blue leads and
    // d is 1, so h is (0 - 0.5) + 4 = 3.5, or 210 degrees. Grey returns 0, the same as red, so
    // callers must test saturation as well.
    static float hueOf(const glm::vec3& c) {
        const float hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b}), d = hi - lo;
        if (d <= 0.f) return 0.f;
        float h = hi == c.r ? std::fmod((c.g - c.b) / d, 6.f) : hi == c.g ? (c.b - c.r) / d + 2.f : (c.r - c.g) / d + 4.f;
        h *= 60.f;
        // A red with more blue than green comes out negative: (1, 0, 0.5) gives -30, which becomes
        // 330.
        return h < 0.f ? h + 360.f : h;
    }
};

// Puts a material's colour on the same scale as the pixels.
float hueOf(const engine::Color& c) { return Picture::hueOf({c.r, c.g, c.b}); }

struct Pictures : ::testing::Test {
    // One window serves all tests of this fixture. It is a static inside a function, so it is
    // opened on first use and lives until the program ends.
    static std::unique_ptr<engine::Window>& window() {
        static std::unique_ptr<engine::Window> w;
        return w;
    }
    std::unique_ptr<engine::Engine> eng;
    fs::path prefs = fs::temp_directory_path() / ("skirmish-pictures-" + std::to_string(::getpid()) + ".db");

    void SetUp() override {
        engine::Log::setEcho(false);
        engine::setContentDir(SKIRMISH_CONTENT_DIR);
        fs::remove(prefs);
        engine::PrefStore::install(std::make_unique<engine::PrefStore>(prefs.string()));
        eng = std::make_unique<engine::Engine>();
        app::registerAllTypes();
        std::string error;
        // Later tests find the window already open; if opening failed, it is still null and the
        // next SetUp() tries again.
        if (!window()) {
            engine::WindowOptions o;
            o.width = 640;
            o.height = 360;
            o.mode = engine::WindowMode::Offscreen;
            o.vsync = 0;
            window() = engine::Window::open(o, error);
        }
        ASSERT_TRUE(window()) << error;
        // Each test has a new engine with its own renderer, so the shared window is attached again
        // every time.
        ASSERT_TRUE(eng->module<engine::Renderer>().attachWindow(*window(), error)) << error;
    }
    void TearDown() override {
        // The engine ends before its store is replaced, and the store is replaced before its files
        // are deleted.
        eng.reset();
        engine::PrefStore::install(std::make_unique<engine::PrefStore>(":memory:"));
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(prefs.string() + suffix);
    }
    // Goes through a PNG file, so the tests see exactly what a saved screenshot holds. If loading
    // fails, the test is marked as failed but continues with the Picture that load() left.
    Picture shoot(const std::string& name) {
        const fs::path file = fs::temp_directory_path() / ("skirmish-" + name + ".png");
        std::string error;
        EXPECT_TRUE(eng->module<engine::Renderer>().saveScreenshot(file, error)) << error;
        Picture p;
        EXPECT_TRUE(p.load(file));
        // Setting the variable to any value keeps the files for looking at.
        if (!std::getenv("SKIRMISH_KEEP_PICTURES")) fs::remove(file);
        return p;
    }
};
}  // namespace

TEST_F(Pictures, EachLevelSceneShowsItsGroundBothArmiesAndTheUi) {
    auto data = game::LevelData::load();
    ASSERT_TRUE(data);
    std::set<std::string> scenes;
    for (size_t level = 0; level < data->levels.size(); ++level) {
        const std::string scene = data->levels[level].scene;
        // Levels may share a scene; insert() reports false for one already seen, so each scene is
        // pictured once, with the first level that uses it.
        if (!scenes.insert(scene).second) continue;
        engine::prefs().setInt("level", int(level));
        app::DemoPlayer::install(*eng, "");
        ASSERT_TRUE(eng->loadSceneNow(scene)) << scene;
        game::CharacterPlacement* p = game::CharacterPlacement::instance.get();
        ASSERT_NE(p, nullptr);
        // Placing: once the demo has put a few troops on the grid.
        for (int i = 0; i < 60 * 40 && p->placedUnits.size() < 2 && !p->battleStarted; ++i) eng->runFrame();
        // The wait ends at two placed units, at the battle's start or after 60 * 40 = 2400 frames.
        // A battle already begun would be too late for the placing picture.
        ASSERT_FALSE(p->battleStarted);
        eng->runFrames(2);
        const Picture placing = shoot(scene + "-placing");
        for (int i = 0; i < 60 * 20 && !p->battleStarted; ++i) eng->runFrame();
        eng->runSeconds(3.f);
        const Picture battle = shoot(scene + "-battle");
        

        // The ground's own colour covers much of the view, in both pictures.
        const engine::Object* ground = eng->findWithTag("Battle ground");
        ASSERT_NE(ground, nullptr);
        const auto* renderer = ground->getFirstInChildren<engine::MeshRenderer>(true);
        ASSERT_NE(renderer, nullptr) << scene << ": the battle ground has no look";
        const float groundHue = hueOf(renderer->firstMaterial()->color);
        // A fifth of a 640 by 360 picture is 46080 pixels. The saturation limit is lower than the
        // default, so pale ground counts too.
        for (const Picture* pic : {&placing, &battle})
            EXPECT_GT(pic->countHue(groundHue, 20.f, 0.15f), pic->width * pic->height / 5) << scene;
        // Both armies' colours, where their units stand on screen: the player's blue, the enemy's red.
        auto armyShows = [&](const Picture& pic, const char* tag, float hue, float tolerance) {
            engine::Camera* cam = engine::Camera::main();
            int shown = 0;
            for (engine::Object* unit : eng->findAllWithTag(tag)) {
                // Aims 1.2 units above the unit's origin rather than at the origin itself.
                const glm::vec3 s = cam->worldToScreenPoint(unit->transform().position() + glm::vec3(0, 1.2f, 0));
                // A point behind the camera has no meaningful place on the screen.
                if (s.z <= 0.f) continue;
                bool found = false;
                // Searches a square of 17 by 17 pixels and stops at the first match, so the unit
                // need not be drawn exactly at the projected point.
                for (int dy = -8; dy <= 8 && !found; ++dy)
                    for (int dx = -8; dx <= 8 && !found; ++dx) {
                        const int x = int(s.x) + dx, y = int(s.y) + dy;
                        // Near an edge only the part of the square inside the picture is read, as
                        // at() does not check.
                        if (x < 0 || y < 0 || x >= pic.width || y >= pic.height) continue;
                        const glm::vec3 c = pic.at(x, y);
                        const float hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
                        // The brightness test comes first and keeps the division away from zero.
                        found = hi > 0.08f && (hi - lo) / hi > 0.35f &&
                                std::abs(std::remainder(Picture::hueOf(c) - hue, 360.f)) <= tolerance;
                    }
                // Adds at most 1 per unit, however many pixels match.
                shown += found;
            }
            return shown;
        };
        EXPECT_GT(armyShows(placing, "Knight", 220.f, 30.f), 0) << scene << ": the placed troops";
        EXPECT_GT(armyShows(battle, "Knight", 220.f, 30.f), 0) << scene << ": the player's army in battle";
        EXPECT_GT(armyShows(battle, "Enemy", 0.f, 20.f), 0) << scene << ": the enemy's army in battle";
        // Text: the level title's rectangle holds bright and dark pixels (glyphs and their outline).
        ASSERT_TRUE(p->levelInfo);
        const engine::UiRect r = p->levelInfo->object().get<engine::RectTransform>()->screenRect();
        int light = 0, dark = 0;
        for (int y = int(r.min.y); y < int(r.max.y); ++y)
            for (int x = int(r.min.x); x < int(r.max.x); ++x) {
                if (x < 0 || y < 0 || x >= placing.width || y >= placing.height) continue;
                const glm::vec3 c = placing.at(x, y);
                // Rec. 709 luminance weights, applied straight to the stored values: white gives
                // 1, while pure red gives 0.2126 and so counts as dark.
                const float l = 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
                light += l > 0.8f;
                dark += l < 0.25f;
            }
        EXPECT_GT(light, 10) << scene << ": the level title is drawn";
        EXPECT_GT(light + dark, 20) << scene;
    }
}

TEST_F(Pictures, TheTestAdvertisementCoversALevelMarkedAsATest) {
    engine::Advertising::get().setProvider(std::make_unique<engine::TestAdProvider>());
    ASSERT_TRUE(eng->loadSceneNow("Green Valley"));
    game::AdsManager::ensureInScene();
    // Six frames of 0.25 s pass 1.5 s of game time with few frames to draw.
    for (int i = 0; i < 6; ++i) eng->runFrame(0.25f);
    ASSERT_TRUE(game::AdsManager::exists());
    // The player opens the gem panel and asks for the video, as with the mouse.
    auto click = [&](const char* path) {
        engine::Object* o = eng->find(path);
        ASSERT_NE(o, nullptr) << path;
        glm::vec2 at;
        std::string error;
        // Finds the screen point to aim at; when there is none, the reason ends up in the failure
        // message.
        ASSERT_TRUE(engine::Input::locateTarget(*o, at, error)) << error;
        engine::Input::get().queue(engine::InputEvent::pointerMove(at));
        // Press and release are queued for separate frames, so the UI sees the button held before
        // it is let go.
        engine::Input::get().queue(engine::InputEvent::buttonDown(0));
        eng->runFrame(0.1f);
        engine::Input::get().queue(engine::InputEvent::buttonUp(0));
        eng->runFrame(0.1f);
    };
    click("Level UI/Canvas/Placement Buttons/More Coins");
    for (int i = 0; i < 3; ++i) eng->runFrame(0.25f);
    click("Level UI/Canvas/Panels/Gem Panel/Window/Watch Video");
    ASSERT_TRUE(eng->find(engine::TestAdProvider::panelName));
    // 18 * 0.3 = 5.4 s of game time.
    for (int i = 0; i < 18; ++i) eng->runFrame(0.3f);  // past 5 s: Skip is offered
    const Picture ad = shoot("test-advertisement");

    // The marker bands: top and bottom rows are the marker's yellow, edge to edge.
    auto yellow = [](const glm::vec3& c) {
        // The limit on blue is what tells yellow from white.
        return c.r > 0.8f && c.g > 0.6f && c.b < 0.3f;
    };
    // In a picture 640 wide the step is 40, which gives 16 samples from x 0 to 600. Both rows lie
    // two pixels in from their edge.
    for (int x = 0; x < ad.width; x += ad.width / 16) {
        EXPECT_TRUE(yellow(ad.at(x, ad.height - 3))) << "top band at x " << x;
        EXPECT_TRUE(yellow(ad.at(x, 2))) << "bottom band at x " << x;
    }
    // Nothing of the level shows through: the ground's colour is gone.
    const engine::Object* ground = eng->findWithTag("Battle ground");
    ASSERT_NE(ground, nullptr);
    const auto* renderer = ground->getFirstInChildren<engine::MeshRenderer>(true);
    ASSERT_NE(renderer, nullptr);
    // At most a hundredth of the view may still match, under the same hue and saturation limits by
    // which the level test demands more than a fifth.
    EXPECT_LT(ad.countHue(hueOf(renderer->firstMaterial()->color), 20.f, 0.15f), ad.width * ad.height / 100);
    // The title is drawn in the marker's colour, and the Skip button in white, where they lie.
    auto brightIn = [&](const char* path, auto test) {
        const engine::Object* o = eng->find(path);
        // -1 means that no such object was found, as opposed to 0 for one without matching pixels.
        // The check on Close relies on the difference.
        if (!o) return -1;
        const engine::UiRect r = o->get<engine::RectTransform>()->screenRect();
        int n = 0;
        for (int y = int(r.min.y); y < int(r.max.y); ++y)
            for (int x = int(r.min.x); x < int(r.max.x); ++x)
                if (x >= 0 && y >= 0 && x < ad.width && y < ad.height) n += test(ad.at(x, y));
        return n;
    };
    EXPECT_GT(brightIn("Test Advertisement/Title", yellow), 200);
    EXPECT_GT(brightIn("Test Advertisement/Skip", [](const glm::vec3& c) { return c.r > 0.9f && c.g > 0.9f && c.b > 0.9f; }), 2000);
    EXPECT_EQ(brightIn("Test Advertisement/Close", yellow), -1) << "Close waits for the end";
}

TEST_F(Pictures, TheCastleDefenceMidWaveShowsItsGroundRoadTowersCreepsAndStatus) {
    ASSERT_TRUE(eng->loadSceneNow("Castle Defence"));
    eng->runFrames(2);
    // The baseline for the creeps below: it must be taken before they arrive.
    const Picture before = shoot("castle-defence-start");
    // Into the first wave at a coarse frame time: the picture, not the fight, is under test.
    for (int i = 0; i < 100 && eng->findObjectsOfType<game::Enemy>().size() < 4; ++i) eng->runFrame(0.25f);
    // Two more seconds after the wait for four creeps, which itself gives up after 100 frames, or
    // 25 s.
    for (int i = 0; i < 8; ++i) eng->runFrame(0.25f);
    const Picture mid = shoot("castle-defence-mid-wave");
    engine::Camera* cam = engine::Camera::main();
    ASSERT_NE(cam, nullptr);

    // The grass covers much of the view, and the road's own colour shows.
    const auto colourOf = [&](const char* path) {
        return hueOf(eng->find(path)->get<engine::MeshRenderer>()->firstMaterial()->color);
    };
    // At 640 by 360 the grass needs more than 57600 pixels and the road more than 3840.
    EXPECT_GT(mid.countHue(colourOf("Ground/Grass"), 12.f, 0.15f), mid.width * mid.height / 4);
    EXPECT_GT(mid.countHue(colourOf("Road/Road 0"), 8.f, 0.2f), mid.width * mid.height / 60);
    // Every tower and the keep stand inside the picture.
    for (const char* path : {"Tower West", "Tower Middle", "Tower East", "Catcher", "Castle/Keep"}) {
        // Aims 2 units above each origin; z must be positive too, as a point behind the camera
        // could still give x and y within range.
        const glm::vec3 s = cam->worldToScreenPoint(eng->find(path)->transform().position() + glm::vec3(0, 2, 0));
        EXPECT_TRUE(s.z > 0 && s.x > 0 && s.y > 0 && s.x < mid.width && s.y < mid.height) << path;
    }
    // Only the left edge is checked for the gate.
    EXPECT_TRUE(cam->worldToScreenPoint(eng->find("Goblin Gate")->transform().position()).x > 0) << "the gate";
    // Where each creep walks, something is drawn now that was not there before it came.
    int drawn = 0, creeps = 0;
    for (game::Enemy* e : eng->findObjectsOfType<game::Enemy>()) {
        const glm::vec3 s = cam->worldToScreenPoint(e->Enemybug->transform().position());
        // The margin of 4 keeps the 7 by 7 square read below inside both pictures. Creeps outside
        // it are left out of both counts.
        if (s.z <= 0 || s.x < 4 || s.y < 4 || s.x >= mid.width - 4 || s.y >= mid.height - 4) continue;
        ++creeps;
        float change = 0.f;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                // Compares the same pixel in both pictures; the three channel differences are
                // summed, so a change can reach 3.
                const glm::vec3 d = glm::abs(mid.at(int(s.x) + dx, int(s.y) + dy) - before.at(int(s.x) + dx, int(s.y) + dy));
                // The largest change in the square counts, so a creep covering just a few of its
                // pixels is still noticed. A pixel that differs by 0.2 in each channel gives 0.6
                // and passes the limit of 0.3.
                change = std::max(change, d.r + d.g + d.b);
            }
        drawn += change > 0.3f;
    }
    // Without this minimum, the next check would pass with no creeps at all, as 0 equals 0.
    EXPECT_GE(creeps, 3);
    EXPECT_EQ(drawn, creeps);
    // The status line names the wave in light glyphs on the grass.
    const engine::UiRect r = eng->find("Canvas/Status")->get<engine::RectTransform>()->screenRect();
    int light = 0;
    for (int y = int(r.min.y); y < int(r.max.y); ++y)
        for (int x = int(r.min.x); x < int(r.max.x); ++x)
            if (x >= 0 && y >= 0 && x < mid.width && y < mid.height) {
                const glm::vec3 c = mid.at(x, y);
                // The weighted sum is compared as a whole, and the result adds 1 or 0.
                light += 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b > 0.85f;
            }
    EXPECT_GT(light, 30);
    // Searching backwards from position 0 can only match at the very start, so this tests the
    // prefix and leaves the rest of the line free to change.
    EXPECT_EQ(eng->find("Canvas/Status")->get<engine::Text>()->text.rfind("Wave 1 of 3", 0), 0u);
}
