// Pictures drawn offscreen with software GL, checked by simple facts of the image.

#include "RenderFixture.h"

#include <SDL.h>

#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"

using namespace engine;

// Draws small scenes into an offscreen window and judges the pixels by tolerances and ratios
// instead of stored images; the last tests cover opening windows and the errors of a headless
// renderer. A RenderScene test calls buildScene first, because screenOf uses the camera it
// creates. shoot then runs frames, saves a PNG and reads it back. The window is shared between
// tests, while each test's new engine attaches to it in SetUp.
TEST_F(RenderScene, SkyGroundCubeAndShadow) {
    buildScene();
    const Picture p = shoot(2);
    ASSERT_EQ(p.width, kWidth);
    ASSERT_EQ(p.height, kHeight);

    const glm::vec4 top = p.at(kWidth / 2, 1);
    EXPECT_NEAR(top.r, kSky.r, 0.02f);
    EXPECT_NEAR(top.g, kSky.g, 0.02f);
    EXPECT_NEAR(top.b, kSky.b, 0.02f);

    // Rows count from the top, so this is close to the lower edge, where the green ground lies in
    // front of the cube.
    const glm::vec4 ground = p.at(kWidth / 2, kHeight - 3);
    EXPECT_GT(ground.g, ground.r);
    EXPECT_GT(ground.g, ground.b);

    // The cube is one unit high and centred at y 0.5, which puts its top face at y 1.
    const glm::vec4 cube = p.atScreen(screenOf({0, 1.f, -0.2f}));  // its sunlit top
    EXPECT_GT(cube.r, 0.5f);
    EXPECT_LT(cube.g, cube.r * 0.4f);
    EXPECT_LT(cube.b, cube.r * 0.4f);

    // The sun travels toward +X and down at 45 degrees: the shadow lies on x in 0.5 … 1.5.
    const glm::vec4 shadow = p.atScreen(screenOf({0.95f, 0, -0.1f}));
    // Same depth as the shadow point but on the sun's side of the cube, so only the shadow should
    // separate the two.
    const glm::vec4 lit = p.atScreen(screenOf({-1.6f, 0, -0.1f}));
    EXPECT_GT(lit.g, lit.r);
    EXPECT_LT(luminance(shadow), luminance(lit) * 0.75f) << "shadow " << luminance(shadow) << " lit " << luminance(lit);
}

TEST_F(RenderScene, QualityLevelChangesThePicture) {
    buildScene();
    // The camera stays put between the shots, so both points can be computed once and used for
    // either picture.
    const glm::vec2 shadowAt = screenOf({0.95f, 0, -0.1f}), litAt = screenOf({-1.6f, 0, -0.1f});
    QualitySettings& q = renderer().quality();
    q.setQualityLevel(0);  // Low: no shadows, no anti-aliasing
    Picture low = shoot();
    // With shadows off, the two ground points should look almost equally bright.
    EXPECT_NEAR(luminance(low.atScreen(shadowAt)), luminance(low.atScreen(litAt)), 0.03f);
    q.setQualityLevel(3);  // Best
    Picture best = shoot();
    EXPECT_LT(luminance(best.atScreen(shadowAt)), luminance(best.atScreen(litAt)) * 0.75f);
    // Anti-aliasing blends the cube's outline into the ground: colours between the two appear.
    auto blended = [&](const Picture& p) {
        int n = 0;
        // Steps by four bytes, one RGBA pixel at a time, and counts those with middling red and
        // green. Shading may put other pixels in that range too, so only the comparison between
        // the two pictures means something.
        for (const uint8_t* px = p.rgba.data(); px < p.rgba.data() + p.rgba.size(); px += 4)
            if (px[0] > 70 && px[0] < 150 && px[1] > 40 && px[1] < 110) ++n;
        return n;
    };
    EXPECT_GT(blended(best), blended(low));
}

TEST_F(RenderScene, TextureLimitPicksASmallerMip) {
    buildScene();
    // A 64 x 64 black and white checker of 1-pixel squares on a quad filling the view.
    auto checker = std::make_shared<Texture>();
    // Starts opaque white; the loop blacks out red, green and blue where x + y is odd and leaves
    // alpha at 255.
    std::vector<uint8_t> px(64 * 64 * 4, 255);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if ((x + y) % 2) px[size_t((y * 64 + x) * 4)] = px[size_t((y * 64 + x) * 4) + 1] = px[size_t((y * 64 + x) * 4) + 2] = 0;
    checker->setPixels(64, 64, std::move(px));
    // Point filtering keeps neighbouring texels from blending, which would lower the contrast
    // expected at full resolution.
    checker->filter = TextureFilter::Point;
    Object& board = e().createObject("Board");
    MeshRenderer& r = board.add<MeshRenderer>();
    r.setMesh("quad");
    r.material().shader = Shader::find("Unlit");
    r.material().texture = checker;
    board.transform().setPosition({0, 3, -4});
    // The same 20 degree pitch as the camera, so the board lies parallel to the image plane and
    // its squares are not foreshortened.
    board.transform().setEulerAngles({20, 0, 0});
    board.transform().setLocalScale({0.5f, 0.5f, 1});
    const glm::vec2 middle = screenOf({0, 3, -4});
    // Contrast along nine pixels in a row: the brightest luminance minus the darkest, near 1 for
    // black beside white and 0 for a flat colour.
    auto spread = [&](const Picture& p) {
        float lo = 1.f, hi = 0.f;
        for (int dx = -4; dx <= 4; ++dx) {
            const float l = luminance(p.atScreen(middle + glm::vec2(float(dx), 0.f)));
            lo = std::min(lo, l);
            hi = std::max(hi, l);
        }
        return hi - lo;
    };
    renderer().quality().setMasterTextureLimit(0);
    EXPECT_GT(spread(shoot()), 0.8f) << "full resolution: black and white texels";
    // Skipping two mips turns 64 x 64 into 16 x 16. Each 2 x 2 block holds two white and two black
    // texels, so averaging gives about 0.5 from the first mip on.
    renderer().quality().setMasterTextureLimit(2);
    // Mip 2 of a 1-pixel checker is flat grey.
    const Picture quarter = shoot();
    EXPECT_LT(spread(quarter), 0.1f);
    EXPECT_NEAR(luminance(quarter.atScreen(middle)), 0.5f, 0.1f);
}

TEST_F(RenderScene, ParticlesAndStatistics) {
    buildScene();
    Object& fx = e().createObject("Puff");
    // Inactive during setup so that the values are in place when activation starts the system; the
    // test never calls play itself.
    fx.setActive(false);
    ParticleSystem& ps = fx.add<ParticleSystem>();
    // With no speed and no radius the five particles stay stacked on the emitter, exactly where
    // the picture is sampled.
    ps.startSpeed = 0.f;
    ps.radius = 0.f;
    ps.startSize = 1.5f;
    ps.startColor = ps.endColor = Color(1, 1, 1, 1);
    ps.emissionRate = 0.f;
    ps.burst = 5;
    fx.transform().setPosition({-2.f, 2.f, -1.f});
    fx.setActive(true);
    const Picture p = shoot();
    EXPECT_GT(luminance(p.atScreen(screenOf({-2.f, 2.f, -1.f}))), 0.9f);
    const FrameStats& s = renderer().lastFrame();
    EXPECT_EQ(s.particles, 5);
    // The ground and the cube; the particles are counted separately.
    EXPECT_EQ(s.objectsDrawn, 2);
    EXPECT_EQ(s.batches, 2);
    EXPECT_GT(s.shadowCasters, 0);
    EXPECT_GT(s.triangles, 12);
    EXPECT_LT(s.drawCalls, 10);
    // shoot ran the only frame of this engine, as building the scene runs none.
    EXPECT_EQ(renderer().summary().frames, 1u);
    EXPECT_NE(renderer().summary().report().find("draw calls"), std::string::npos);
}

TEST_F(RenderScene, StatisticsOverlayTogglesWithF3) {
    buildScene();
    const Picture without = shoot();
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_F3;
    // The event goes straight to the renderer, so SDL's queue plays no part.
    renderer().handleEvent(&key);
    EXPECT_TRUE(renderer().statsOverlay());
    const Picture with = shoot();
    // The overlay darkens the sky at the top-left corner and writes light text on it.
    EXPECT_LT(luminance(with.at(12, 10)), luminance(without.at(12, 10)) * 0.7f);
    // Counts bright pixels in a 114 x 24 area. The bare sky has a luminance of about 0.60, below
    // the 0.7 threshold, so it adds nothing.
    int text = 0;
    for (int y = 6; y < 30; ++y)
        for (int x = 6; x < 120; ++x) text += luminance(with.at(x, y)) > 0.7f;
    EXPECT_GT(text, 20);
    renderer().handleEvent(&key);
    EXPECT_FALSE(renderer().statsOverlay());
}

TEST_F(RenderScene, ScreenshotAndPortraitFiles) {
    buildScene();
    Picture frame = shoot();
    // An ordinary screenshot is opaque, unlike the portrait's background below.
    EXPECT_EQ(frame.at(0, 0).a, 1.f);

    // A portrait draws a template alone on a transparent background.
    auto root = std::make_unique<Object>("Knight");
    Object& body = root->addChild("Body");
    body.add<MeshRenderer>().setMesh("capsule");
    body.get<MeshRenderer>()->material().color = Color(0.2f, 0.3f, 0.9f);
    Object& head = root->addChild("Head");
    head.add<MeshRenderer>().setMesh("sphere");
    // The head spans y 0.9 to 1.9 and the body -1 to 1, so the framing has to take in both
    // children.
    head.transform().setLocalPosition({0, 1.4f, 0});
    // Ownership moves to the engine and root is empty afterwards; the returned reference is what
    // the portrait uses.
    const Object& knight = e().addTemplate(std::move(root));
    std::string error;
    const auto file = tempFile("portrait.png");
    ASSERT_TRUE(renderer().renderPortrait(knight, 64, file, error)) << error;
    Picture portrait;
    ASSERT_TRUE(portrait.load(file));
    EXPECT_EQ(portrait.width, 64);
    EXPECT_EQ(portrait.at(1, 1).a, 0.f);
    EXPECT_EQ(portrait.at(62, 62).a, 0.f);
    const glm::vec4 middle = portrait.at(32, 40);
    EXPECT_EQ(middle.a, 1.f);
    EXPECT_GT(middle.b, middle.r);
    const glm::vec4 top = portrait.at(32, 12);
    EXPECT_EQ(top.a, 1.f) << "the head is in the picture too";

    Object& empty = e().createObject("Nothing");
    EXPECT_FALSE(renderer().renderPortrait(empty, 64, file, error));
    EXPECT_NE(error.find("\"Nothing\": it has no mesh renderers"), std::string::npos) << error;
}

TEST(WindowOpen, ContextThatCannotBeMadeIsAClearError) {
    WindowOptions o;
    o.mode = WindowMode::Offscreen;
    o.width = 32;
    o.height = 32;
    // OpenGL has no version 9.9, so opening fails whatever the driver supports.
    o.glMajor = 9;
    o.glMinor = 9;
    std::string error;
    EXPECT_FALSE(Window::open(o, error));
    EXPECT_NE(error.find("OpenGL 9.9"), std::string::npos) << error;
}

TEST(WindowOpen, AutoIsWindowedOnlyWithADisplay) {
    WindowOptions o;
    o.width = 32;
    o.height = 24;
    std::string error;
    const bool display = Window::displayAvailable();
    auto w = Window::open(o, error);
    ASSERT_TRUE(w) << error;
    EXPECT_EQ(w->mode(), display ? WindowMode::Windowed : WindowMode::Offscreen);
    // On a high-density display the drawable has more pixels than the window: 64 x 48 over 32 x 24
    // gives a factor of 2. Offscreen the factor is 1.
    EXPECT_EQ(w->drawableSize(), glm::ivec2(32, 24) * (display ? w->drawableSize() / w->windowSize() : glm::ivec2(1)));
    w->pumpEvents();
    EXPECT_FALSE(w->quitRequested());
}

TEST_F(RenderTest, HeadlessHasNoPicturesButSaysWhy) {
    Renderer& r = e().module<Renderer>();
    std::string error;
    EXPECT_FALSE(r.saveScreenshot("unused.png", error));
    EXPECT_NE(error.find("run windowed or offscreen"), std::string::npos) << error;
    Object& o = e().createObject("Knight");
    // With a mesh present, the refusal cannot be the one for objects without mesh renderers.
    o.add<MeshRenderer>().setMesh("cube");
    EXPECT_FALSE(r.renderPortrait(o, 64, "unused.png", error));
    EXPECT_NE(error.find("no portrait of \"Knight\""), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists("unused.png"));
}

