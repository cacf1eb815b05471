// The settings panel: first-run defaults, each control's mapping to the engine and the store,
// the quality level keeping the player's choices, pausing, and the reset that keeps progress.

#include "MenuFixture.h"
#include "camera/CamController.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/render/QualitySettings.h"
#include "engine/render/RenderSettings.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Slider.h"

using engine::prefs;
using game::CamController;

// Moves the panel's controls or calls its handlers, then reads back the store, the engine's
// quality, light and sound values, the camera values and the controls themselves. SettingsTest
// adds to the fixture a lookup for controls by name and a reload() that starts a new engine on the
// same store, which shows what the next start makes of the stored values. Anything meant to be
// found at startup has to be written before load(), because the first frame applies the stored
// settings or resets them to the defaults.
struct SettingsTest : MenuFixture {
    void SetUp() override { catalogue({"A"}); }
    engine::QualitySettings& quality() { return engine::QualitySettings::current(); }
    engine::Dropdown& dropdown(const std::string& name) { return *obj("Canvas/Settings/" + name).get<engine::Dropdown>(); }
    engine::Slider& slider(const std::string& name) { return *obj("Canvas/Settings/" + name).get<engine::Slider>(); }
    /// Loads the menu again in the same run, as the next start of the game would.
    void reload() {
        // The store is left in place, so what the test has stored so far is what the new engine
        // finds.
        restart();
        catalogue({"A"});
        load();
    }
    /// The gain a sound started now gets from the listener volume.
    float clickGain() {
        obj("Sound Manager").get<engine::AudioSource>()->playOneShot(engine::Assets::get<engine::AudioClip>("click", error));
        return engine::AudioSystem::get().nullDevice()->started().back().gain;
    }
    std::string error;
};

TEST_F(SettingsTest, AFirstRunStoresTheEngineValuesAndTheSliderPositionsThenAppliesThem) {
    // Taken before the load, so the expectation rests on the engine's own values and not on ones
    // the panel has already applied.
    const engine::QualityValues before = quality().values();
    load();
    struct Key {
        const char* key;
        float value;
    };
    // The keys do not all hold the same sort of number. AntiAliasing holds a sample count, so its
    // 2 appears as dropdown index 1 below, while blendWeights and shadowCascades hold the index
    // itself.
    const Key ints[] = {{"QualityLevel", 2}, {"AntiAliasing", 2}, {"Vsync", 1}, {"textureQuality", 0}, {"blendWeights", 1},
                        {"anisotropicFiltering", 1}, {"shadowCascades", 1}, {"shadowProjection", 1}, {"shadowDistance", 60}};
    const Key floats[] = {{"ambientLight", 0.6f}, {"volume", 0.8f}, {"camMoveSpeed", 12}, {"camZoomSpeed", 30},
                          {"camMouseSensitivity", 100}, {"camClampAngle", 80}};
    // The fallback of -1 tells a missing key from a stored 0, which is what textureQuality is
    // expected to hold.
    for (const Key& k : ints) EXPECT_EQ(prefs().getInt(k.key, -1), int(k.value)) << k.key;
    for (const Key& k : floats) EXPECT_FLOAT_EQ(prefs().getFloat(k.key, -1), k.value) << k.key;
    // Nine whole-number keys and six float keys make 15.
    EXPECT_EQ(prefs().entries().size(), 15u) << "nothing else is written";

    engine::QualityValues expected = before;  // the quality values stay; the distance follows the slider
    expected.shadowDistance = 60;
    EXPECT_EQ(quality().values(), expected);
    EXPECT_EQ(engine::RenderSettings::current().ambientLight, engine::Color(0.6f, 0.6f, 0.6f, 1));
    EXPECT_FLOAT_EQ(engine::AudioListener::volume(), 0.8f);
    EXPECT_EQ(CamController::movespeed, 12.f);
    EXPECT_EQ(CamController::zoomSpeed, 30.f);
    EXPECT_EQ(CamController::mouseSensitivity, 100.f);
    EXPECT_EQ(CamController::clampAngle, 80.f);
    EXPECT_EQ(dropdown("Quality").value(), 2);
    EXPECT_EQ(dropdown("AA").value(), 1);
    EXPECT_EQ(dropdown("AA").captionText->text, "1") << "a control set from code shows its caption";
    EXPECT_EQ(dropdown("Cascades").value(), 1);
    EXPECT_EQ(slider("Shadow Distance").value(), 60.f);
}

TEST_F(SettingsTest, TheFirstRunResetKeepsProgressAndOnlyTheSwitchErasesIt) {
    for (bool erase : {false, true}) {
        SCOPED_TRACE(erase ? "deletePlayerPrefs set" : "no settings stored yet");
        engine::PrefStore::install(std::make_unique<engine::PrefStore>(":memory:"));
        prefs().setInt("level", 3);
        prefs().setInt("level3", 1);
        prefs().setInt("diamond", 40);
        prefs().setFloat("volume", 0.1f);  // a settings key of an older run is replaced by the default
        // A stored camMoveSpeed marks a store that already has settings, so in this pass the
        // switch alone can cause the reset. In the other pass the key is missing, and that
        // triggers the reset even though volume is stored.
        if (erase) prefs().setFloat("camMoveSpeed", 5.f);
        restart();
        catalogue({"A"});
        // load() would run the first frame straight away. The switch has to be set after the scene
        // exists and before the frame that reads it, so the two steps are done separately here.
        ASSERT_TRUE(eng->loadSceneNow("Menu"));
        settings().deletePlayerPrefs = erase;
        eng->runFrame();
        EXPECT_EQ(prefs().hasKey("level"), !erase);
        EXPECT_EQ(prefs().hasKey("level3"), !erase);
        EXPECT_EQ(prefs().hasKey("diamond"), !erase);
        if (!erase) {
            EXPECT_EQ(prefs().getInt("level"), 3);
            EXPECT_EQ(prefs().getInt("level3"), 1);
            EXPECT_EQ(prefs().getInt("diamond"), 40);
        }
        EXPECT_FLOAT_EQ(prefs().getFloat("volume"), 0.8f);
        EXPECT_FLOAT_EQ(prefs().getFloat("camMoveSpeed"), 12.f);
    }
}

TEST_F(SettingsTest, StoredSettingsWinOverTheScene) {
    // This value makes the store count as one with settings. Without it the first frame would
    // replace the values below with the defaults.
    prefs().setFloat("camMoveSpeed", 7.f);
    prefs().setInt("QualityLevel", 0);
    prefs().setInt("AntiAliasing", 8);
    prefs().setFloat("ambientLight", 0.25f);
    prefs().setFloat("volume", 0.5f);
    // The distance is stored as an int although the engine's value is a float. The kind matters,
    // because a value of another kind reads as absent.
    prefs().setInt("shadowDistance", 33);
    prefs().setInt("textureQuality", 1);
    prefs().setInt("Vsync", 2);
    load();
    EXPECT_EQ(quality().masterTextureLimit(), 1);
    EXPECT_EQ(quality().vSyncCount(), 2);
    EXPECT_EQ(dropdown("Vsync").value(), 2);
    EXPECT_EQ(dropdown("Texture").value(), 1);
    EXPECT_FLOAT_EQ(slider("Volume").value(), 0.5f);
    EXPECT_EQ(CamController::movespeed, 7.f);
    EXPECT_EQ(slider("Move").value(), 7.f);
    EXPECT_EQ(quality().qualityLevel(), 0);
    EXPECT_EQ(quality().antiAliasing(), 8);
    EXPECT_EQ(dropdown("AA").value(), 3) << "a stored 8 shows as index 3";
    EXPECT_EQ(engine::RenderSettings::current().ambientLight.r, 0.25f);
    EXPECT_FLOAT_EQ(engine::AudioListener::volume(), 0.5f);
    EXPECT_EQ(quality().shadowDistance(), 33.f);
    // This key was never stored. A reset would have written 30 here, so 0 shows that none took
    // place.
    EXPECT_EQ(prefs().getFloat("camZoomSpeed"), 0.f) << "a store with settings is not reset";
}

TEST_F(SettingsTest, DropdownsStoreTheirMappingAndDriveTheEngine) {
    load();
    struct Case {
        const char* control;
        int index;
        const char* key;
        int stored;
        // Counts and enums are both turned into int, so one table can hold all the controls.
        std::function<int(const engine::QualitySettings&)> engineValue;
        int expected;
    };
    using Q = const engine::QualitySettings&;
    // Stored and engine values differ where the key holds an index: Blend 0 and 2 stand for 1 and
    // 4 weights, and Cascades 2 stands for 4 cascades. For AA the translation happens before
    // storing, so index 3 is stored as 8.
    const Case cases[] = {
        {"AA", 2, "AntiAliasing", 4, [](Q q) { return q.antiAliasing(); }, 4},
        {"AA", 3, "AntiAliasing", 8, [](Q q) { return q.antiAliasing(); }, 8},
        {"AA", 0, "AntiAliasing", 0, [](Q q) { return q.antiAliasing(); }, 0},
        {"Vsync", 0, "Vsync", 0, [](Q q) { return q.vSyncCount(); }, 0},
        {"Vsync", 2, "Vsync", 2, [](Q q) { return q.vSyncCount(); }, 2},
        {"Texture", 2, "textureQuality", 2, [](Q q) { return q.masterTextureLimit(); }, 2},
        {"Blend", 0, "blendWeights", 0, [](Q q) { return q.blendWeights(); }, 1},
        {"Blend", 2, "blendWeights", 2, [](Q q) { return q.blendWeights(); }, 4},
        {"Aniso", 0, "anisotropicFiltering", 0, [](Q q) { return int(q.anisotropicFiltering()); }, 0},
        {"Aniso", 2, "anisotropicFiltering", 2, [](Q q) { return int(q.anisotropicFiltering()); }, 2},
        {"Cascades", 2, "shadowCascades", 2, [](Q q) { return q.shadowCascades(); }, 4},
        {"Cascades", 0, "shadowCascades", 0, [](Q q) { return q.shadowCascades(); }, 0},
        {"Projection", 0, "shadowProjection", 0, [](Q q) { return int(q.shadowProjection()); }, 0},
        {"Quality", 3, "QualityLevel", 3, [](Q q) { return q.qualityLevel(); }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " index " + std::to_string(c.index));
        engine::Dropdown& d = dropdown(c.control);
        // Puts the control on another index first, so that the next call is a real change even if
        // the control already stood at the target. For index 0 it starts from 1, otherwise from 0.
        // No handler runs for this step, so the stored value can only come from the next one.
        d.setValueWithoutNotify(c.index == 0 ? 1 : 0);
        d.setValue(c.index);  // as a player's choice: the scene's binding calls the handler
        EXPECT_EQ(prefs().getInt(c.key, -1), c.stored);
        EXPECT_EQ(c.engineValue(quality()), c.expected);
    }
}

TEST_F(SettingsTest, ValuesOutsideAMappingAreStoredButChangeNothing) {
    load();
    const engine::QualityValues before = quality().values();
    // This handler stores the translated sample count. Index 7 has none, so the key keeps the 2
    // from the first run.
    settings().AntiAliasing(7);
    EXPECT_EQ(prefs().getInt("AntiAliasing"), 2) << "an unknown index stores nothing";
    // These three handlers store the index they are given even when no engine value belongs to it,
    // so the quality values must come through unchanged.
    settings().SetBlendWeights(5);
    settings().SetAnisotropicFiltering(-1);
    settings().SetShadowProjection(3);
    EXPECT_EQ(prefs().getInt("blendWeights"), 5);
    EXPECT_EQ(prefs().getInt("shadowProjection"), 3);
    EXPECT_EQ(quality().values(), before);
    reload();  // the next start shows them within the controls' ranges and leaves the engine alone
    // The controls show the nearest index they have: the stored 5 appears as 2, -1 as 0 and 3 as
    // 1.
    EXPECT_EQ(dropdown("Blend").value(), 2);
    EXPECT_EQ(dropdown("Aniso").value(), 0);
    EXPECT_EQ(dropdown("Projection").value(), 1);
    EXPECT_EQ(quality().blendWeights(), before.blendWeights);
    EXPECT_EQ(quality().shadowProjection(), before.shadowProjection);
    EXPECT_EQ(quality().anisotropicFiltering(), before.anisotropicFiltering);
}

TEST_F(SettingsTest, TheShadowDistanceIsStoredWholeAndTheNextStartUsesTheStoredValue) {
    load();
    slider("Shadow Distance").setValue(57.9f);
    EXPECT_FLOAT_EQ(quality().shadowDistance(), 57.9f) << "applied at once as it is";
    // The fraction is cut off and not rounded, since 57.9 would round to 58. The current run keeps
    // 57.9 and the next start gets 57.
    EXPECT_EQ(prefs().getInt("shadowDistance"), 57);
    reload();
    EXPECT_EQ(quality().shadowDistance(), 57.f);
    EXPECT_EQ(slider("Shadow Distance").value(), 57.f);
}

TEST_F(SettingsTest, AResetStoresHalfTheEngineCascadeCount) {
    // Has to come before the load, since the reset reads the engine's count. Half of 1 in whole
    // numbers is 0, and index 0 stands for no cascades. A count of 4 would survive the round trip,
    // as 4 / 2 = 2 and index 2 means 4.
    quality().setShadowCascades(1);
    load();
    EXPECT_EQ(prefs().getInt("shadowCascades", -1), 0);
    EXPECT_EQ(quality().shadowCascades(), 0) << "one cascade stored as 0 gives none at the start";
}

TEST_F(SettingsTest, VolumeAndMuteReachTheListenerTheStoreAndTheSlider) {
    load();
    slider("Volume").setValue(0.5f);
    EXPECT_FLOAT_EQ(prefs().getFloat("volume"), 0.5f);
    EXPECT_FLOAT_EQ(clickGain(), 0.5f);
    // The Mute button needs its panel open before it can be clicked. Opening also stops game time,
    // so the click has to work while the game is paused.
    settings().openSettingsMenu();
    click(obj("Canvas/Settings/Mute"));
    EXPECT_EQ(engine::AudioListener::volume(), 0.f);
    // With -1 as the fallback, a 0 can only be a stored value.
    EXPECT_EQ(prefs().getFloat("volume", -1), 0.f);
    EXPECT_TRUE(prefs().hasKey("volume"));
    EXPECT_EQ(slider("Volume").value(), 0.f);
    EXPECT_EQ(clickGain(), 0.f);
    reload();
    // A volume of 0 is a real choice. If the start took it for a missing value, the default of 0.8
    // would come back.
    EXPECT_EQ(engine::AudioListener::volume(), 0.f) << "the next start stays silent";
}

TEST_F(SettingsTest, ChoosingAQualityLevelKeepsThePlayersOtherChoices) {
    load();
    // The handlers take indices, so the values checked below look different: 3 here becomes 8
    // samples, and 2 for the blend weights becomes 4.
    settings().AntiAliasing(3);
    settings().TextureQuality(2);
    settings().SetShadowCascades(0);
    settings().SetShadowProjection(0);
    settings().SetAnisotropicFiltering(2);
    settings().SetBlendWeights(2);
    settings().VSync(0);
    slider("Shadow Distance").setValue(33.f);
    slider("Brightness").setValue(0.3f);
    dropdown("Quality").setValue(0);  // Low would turn all of these down
    EXPECT_EQ(quality().qualityLevel(), 0);
    EXPECT_EQ(prefs().getInt("QualityLevel"), 0);
    EXPECT_EQ(quality().antiAliasing(), 8);
    EXPECT_EQ(quality().masterTextureLimit(), 2);
    EXPECT_EQ(quality().shadowCascades(), 0);
    EXPECT_EQ(quality().shadowProjection(), engine::ShadowProjection::CloseFit);
    EXPECT_EQ(quality().anisotropicFiltering(), engine::AnisotropicFiltering::ForceEnable);
    EXPECT_EQ(quality().blendWeights(), 4);
    EXPECT_EQ(quality().vSyncCount(), 0);
    EXPECT_EQ(quality().shadowDistance(), 33.f);
    // The controls must show the kept choices as well, or the panel would disagree with the engine
    // after the level change.
    EXPECT_EQ(dropdown("AA").value(), 3);
    EXPECT_EQ(dropdown("Texture").value(), 2);
    EXPECT_EQ(dropdown("Projection").value(), 0);
    EXPECT_EQ(slider("Shadow Distance").value(), 33.f);
    EXPECT_EQ(engine::RenderSettings::current().ambientLight.r, 0.3f) << "brightness is not a quality value";
    // Shadows are not among the choices made above, so this value has to come from the table of
    // level 0. It shows that the level was applied and not just its number stored.
    EXPECT_EQ(quality().shadows(), engine::QualitySettings::levels()[0].values.shadows) << "the level's own values apply";
}

TEST_F(SettingsTest, CameraSlidersWriteTheFreeCameraValues) {
    load();
    slider("Move").setValue(20.f);
    slider("Zoom").setValue(50.f);
    slider("Sensitivity").setValue(200.f);
    slider("Clamp").setValue(45.4f);
    EXPECT_EQ(CamController::movespeed, 20.f);
    EXPECT_EQ(CamController::zoomSpeed, 50.f);
    EXPECT_EQ(CamController::mouseSensitivity, 200.f);
    EXPECT_EQ(CamController::clampAngle, 45.f) << "whole degrees on this slider";
    EXPECT_EQ(prefs().getFloat("camMoveSpeed"), 20.f);
    EXPECT_EQ(prefs().getFloat("camClampAngle"), 45.f);
    // The slider raises 0 to its minimum. A stored speed of 0 would make the next start take the
    // store for an empty one and reset the player's settings.
    slider("Move").setValue(0.f);
    EXPECT_GT(prefs().getFloat("camMoveSpeed"), 0.f) << "the slider's minimum keeps the store from reading as empty";
}

TEST_F(SettingsTest, OpeningPausesClosingResumesAndTabsShowOneAtATime) {
    load();
    // Starting from 0.5 makes the two possible outcomes differ: restoring the earlier scale would
    // give 0.5, while closing is expected to give 1.
    engine::time().setTimeScale(0.5f);
    settings().openSettingsMenu();
    EXPECT_EQ(engine::time().timeScale(), 0.f);
    EXPECT_TRUE(shown("Canvas/Settings"));
    const float t = engine::time().gameTime();
    eng->runFrames(10);
    EXPECT_EQ(engine::time().gameTime(), t) << "game time stands still while the panel is open";
    settings().closeSettingsMenu();
    EXPECT_EQ(engine::time().timeScale(), 1.f) << "closing sets 1, not the value before opening";
    EXPECT_FALSE(shown("Canvas/Settings"));

    const char* tabs[] = {"Tab General", "Tab Music", "Tab Lighting", "Tab Camera"};
    // Entry i here opens tab i of the list above, so both lists must keep the same order.
    void (game::Settings::*ops[])() = {&game::Settings::GeneralPanelActive, &game::Settings::MusicPanelActive,
                                        &game::Settings::LightningPanelActive, &game::Settings::CameraPanelActive};
    // The first call picks a tab other than the first, so a panel stuck on its first tab fails at
    // once. Each pass checks all four tabs, which also catches an earlier one left open.
    for (int i : {2, 1, 3, 0}) {
        (settings().*ops[i])();
        // A failure prints both indices side by side: 21 means that tab 1 was wrong after opening
        // tab 2.
        for (int j = 0; j < 4; ++j) EXPECT_EQ(obj(std::string("Canvas/Settings/") + tabs[j]).activeSelf(), i == j) << i << j;
    }
}
