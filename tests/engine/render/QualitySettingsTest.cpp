// Quality levels and the single settings: what is set is what the settings report.

#include "RenderFixture.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/SceneLighting.h"

#include "engine/render/QualitySettings.h"

using namespace engine;

// Checks that quality levels and single settings report what was stored, and that scene lighting
// reaches RenderSettings. The tests work on the objects returned by current(), which start from
// defaults with each new engine. Choosing a level overwrites the single settings, so the order of
// calls decides which value remains.
TEST_F(RenderTest, QualityLevelsSetEveryValue) {
    QualitySettings& q = QualitySettings::current();
    EXPECT_EQ(QualitySettings::levelNames(), (std::vector<std::string>{"Low", "Medium", "High", "Best"}));
    // The default is High, index 2 in the list of names.
    EXPECT_EQ(q.qualityLevel(), QualitySettings::defaultLevel());
    EXPECT_EQ(q.qualityLevelName(), "High");

    for (int i = 0; i < int(QualitySettings::levels().size()); ++i) {
        ASSERT_TRUE(q.setQualityLevel(i));
        EXPECT_EQ(q.qualityLevel(), i);
        EXPECT_EQ(q.values(), QualitySettings::levels()[size_t(i)].values);
    }
    ASSERT_TRUE(q.setQualityLevel(0));
    EXPECT_EQ(q.antiAliasing(), 0);
    EXPECT_EQ(q.shadows(), ShadowQuality::Off);
    EXPECT_EQ(q.anisotropicFiltering(), AnisotropicFiltering::Disable);
    ASSERT_TRUE(q.setQualityLevel(3));
    EXPECT_EQ(q.antiAliasing(), 4);
    EXPECT_EQ(q.shadowCascades(), 4);
    EXPECT_EQ(q.shadows(), ShadowQuality::Soft);
    EXPECT_EQ(q.anisotropicFiltering(), AnisotropicFiltering::ForceEnable);
    EXPECT_EQ(q.blendWeights(), 4);

    // A refused level must leave both the level and the version untouched, so code watching the
    // version sees no change.
    const unsigned before = q.version();
    EXPECT_FALSE(q.setQualityLevel(4));
    EXPECT_FALSE(q.setQualityLevel(-1));
    EXPECT_EQ(q.qualityLevel(), 3);
    EXPECT_EQ(q.version(), before);
    EXPECT_TRUE(Log::contains("quality level 4 does not exist", LogLevel::Error));
}

TEST_F(RenderTest, SingleSettingsAreKeptInRange) {
    QualitySettings& q = QualitySettings::current();
    // Pairs a setter with its getter so that one loop can cover settings of different names.
    struct Case {
        void (*set)(QualitySettings&, int);
        int (*get)(const QualitySettings&);
        int in, out;
    };
    // The plus sign turns a lambda without captures into a plain function pointer, the type Case
    // stores.
    auto aa = +[](QualitySettings& s, int v) { s.setAntiAliasing(v); };
    auto aaGet = +[](const QualitySettings& s) { return s.antiAliasing(); };
    auto casc = +[](QualitySettings& s, int v) { s.setShadowCascades(v); };
    auto cascGet = +[](const QualitySettings& s) { return s.shadowCascades(); };
    auto vs = +[](QualitySettings& s, int v) { s.setVSyncCount(v); };
    auto vsGet = +[](const QualitySettings& s) { return s.vSyncCount(); };
    auto tex = +[](QualitySettings& s, int v) { s.setMasterTextureLimit(v); };
    auto texGet = +[](const QualitySettings& s) { return s.masterTextureLimit(); };
    auto res = +[](QualitySettings& s, int v) { s.setShadowResolution(v); };
    auto resGet = +[](const QualitySettings& s) { return s.shadowResolution(); };
    // Values between the permitted steps go down to the next lower one: anti-aliasing 3 becomes 2,
    // cascades 3 become 2. Values outside the range go to its nearest end: anti-aliasing 16
    // becomes 8, resolution 10 becomes 256.
    const Case cases[] = {
        {aa, aaGet, 0, 0},     {aa, aaGet, 1, 0},       {aa, aaGet, 2, 2},       {aa, aaGet, 3, 2},
        {aa, aaGet, 4, 4},     {aa, aaGet, 8, 8},       {aa, aaGet, 16, 8},      {casc, cascGet, -1, 0},
        {casc, cascGet, 1, 1}, {casc, cascGet, 2, 2},   {casc, cascGet, 3, 2},   {casc, cascGet, 9, 4},
        {vs, vsGet, 0, 0},     {vs, vsGet, 2, 2},       {vs, vsGet, 5, 2},       {tex, texGet, -1, 0},
        {tex, texGet, 1, 1},   {tex, texGet, 7, 2},     {res, resGet, 3000, 2048}, {res, resGet, 10, 256},
    };
    for (const Case& c : cases) {
        c.set(q, c.in);
        EXPECT_EQ(c.get(q), c.out) << "set " << c.in;
    }

    EXPECT_TRUE(q.setBlendWeights(1));
    // Blend weights are refused instead of adjusted: 3 returns false and the earlier 1 stays.
    EXPECT_FALSE(q.setBlendWeights(3));
    EXPECT_EQ(q.blendWeights(), 1);
    q.setShadowDistance(57.9f);
    EXPECT_FLOAT_EQ(q.shadowDistance(), 57.9f);
    // A negative distance is raised to 0.
    q.setShadowDistance(-3.f);
    EXPECT_EQ(q.shadowDistance(), 0.f);
    q.setShadowProjection(ShadowProjection::CloseFit);
    EXPECT_EQ(q.shadowProjection(), ShadowProjection::CloseFit);

    // A new level replaces the single choices; the level stays what was chosen last.
    q.setQualityLevel(1);
    EXPECT_EQ(q.shadowProjection(), ShadowProjection::StableFit);
    EXPECT_EQ(q.blendWeights(), 2);
    EXPECT_EQ(q.qualityLevelName(), "Medium");
}

TEST_F(RenderTest, EachEngineStartsAtTheDefaultLevel) {
    QualitySettings::current().setQualityLevel(0);
    RenderSettings::current().ambientLight = Color(0.2f, 0.2f, 0.2f);
    // Both settings were changed just before, so values surviving the old engine would show up in
    // the new one.
    eng.reset();
    eng = std::make_unique<Engine>();
    EXPECT_EQ(QualitySettings::current().qualityLevel(), QualitySettings::defaultLevel());
    EXPECT_EQ(RenderSettings::current().ambientLight, RenderSettings().ambientLight);
}

TEST_F(RenderTest, ASceneCarriesItsAmbientLightAndFog) {
    engine::Object& o = e().createObject("Scene Lighting");
    // The values are filled in while inactive, since activation is what passes them to
    // RenderSettings.
    o.setActive(false);
    auto& lighting = o.add<engine::SceneLighting>();
    lighting.ambientLight = engine::Color(0.7f, 0.6f, 0.5f, 1.f);
    lighting.fogStart = 80.f;
    lighting.fogEnd = 20.f;  // nearer than the start: kept just past it
    o.setActive(true);
    // No frame has run, so the settings must already hold the scene's values.
    const engine::RenderSettings& s = engine::RenderSettings::current();
    EXPECT_EQ(s.ambientLight, engine::Color(0.7f, 0.6f, 0.5f, 1.f));
    EXPECT_FLOAT_EQ(s.fogStart, 80.f);
    // The raw end of 20 lies before the start of 80; keeping end above start leaves the fog a
    // positive width.
    EXPECT_GT(s.fogEnd, s.fogStart);
}
