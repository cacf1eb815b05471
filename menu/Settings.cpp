/*
 * Moves each option between three places: the preference store, the engine or camera value it
 * controls, and the control that shows it. At the start step, onStart fills an empty store, then
 * pushes every stored value out to the engine and the controls. Later the handlers take a new
 * value from a dropdown index or a slider, apply it and store it. SetQuality also runs the apply
 * methods again, because the store, not the quality level, decides the individual graphics
 * settings. Controls are updated silently, so showing a value does not start another round of
 * storing.
 */
#include "menu/Settings.h"

#include "camera/CamController.h"
#include "engine/audio/AudioListener.h"
#include "engine/core/Engine.h"
#include "engine/prefs/PrefStore.h"
#include "engine/render/QualitySettings.h"
#include "engine/render/RenderSettings.h"
#include "engine/ui/Dropdown.h"

namespace game {

void Settings::describe(engine::Fields<Settings>& f) {
    using S = Settings;
    f.field("deletePlayerPrefs", &S::deletePlayerPrefs);
    f.field("qualityDropdown", &S::qualityDropdown).field("antiAliasingDropdown", &S::antiAliasingDropdown);
    f.field("VsyncDropdown", &S::VsyncDropdown).field("textureQualityDropdown", &S::textureQualityDropdown);
    f.field("blendWeightsDropdown", &S::blendWeightsDropdown);
    f.field("anisotropicFilteringDropdown", &S::anisotropicFilteringDropdown);
    f.field("shadowCascadesDropdown", &S::shadowCascadesDropdown);
    f.field("shadowProjectionDropdown", &S::shadowProjectionDropdown);
    f.field("brightnessSlider", &S::brightnessSlider).field("volumeSlider", &S::volumeSlider);
    f.field("shadowDistanceSlider", &S::shadowDistanceSlider).field("camMoveSpeedSlider", &S::camMoveSpeedSlider);
    f.field("camZoomSpeedSlider", &S::camZoomSpeedSlider);
    f.field("camMouseSensitivitySlider", &S::camMouseSensitivitySlider);
    f.field("camClampAngleSlider", &S::camClampAngleSlider).field("settingsMenu", &S::settingsMenu);
    f.field("generalPanel", &S::generalPanel).field("musicPanel", &S::musicPanel);
    f.field("lightingPanel", &S::lightingPanel).field("cameraPanel", &S::cameraPanel);
    f.op("SetQuality", &S::SetQuality).op("AntiAliasing", &S::AntiAliasing).op("VSync", &S::VSync);
    f.op("TextureQuality", &S::TextureQuality).op("SetBlendWeights", &S::SetBlendWeights);
    f.op("SetAnisotropicFiltering", &S::SetAnisotropicFiltering).op("SetShadowCascades", &S::SetShadowCascades);
    f.op("SetShadowProjection", &S::SetShadowProjection).op("SetAmbientLight", &S::SetAmbientLight);
    f.op("SetVolume", &S::SetVolume).op("Mute", &S::Mute).op("SetShadowDistance", &S::SetShadowDistance);
    f.op("SetCamMoveSpeed", &S::SetCamMoveSpeed).op("SetCamZoomSpeed", &S::SetCamZoomSpeed);
    f.op("SetCamMouseSensitivity", &S::SetCamMouseSensitivity).op("SetCamClampAngle", &S::SetCamClampAngle);
    f.op("GeneralPanelActive", &S::GeneralPanelActive).op("MusicPanelActive", &S::MusicPanelActive);
    f.op("LightningPanelActive", &S::LightningPanelActive).op("CameraPanelActive", &S::CameraPanelActive);
    f.op("openSettingsMenu", &S::openSettingsMenu).op("closeSettingsMenu", &S::closeSettingsMenu);
}

namespace {
engine::PrefStore& store() { return engine::prefs(); }
engine::QualitySettings& quality() { return engine::QualitySettings::current(); }

// Shows a value on a control without calling its handlers (they would store it again).
void show(const engine::Ref<engine::Object>& holder, int index) {
    // The reference names the object that carries the Dropdown, so both a missing object and an
    // object without that component are passed over.
    if (!holder) return;
    if (auto* d = holder->get<engine::Dropdown>()) d->setValueWithoutNotify(index);
}
void show(const engine::Ref<engine::Slider>& slider, float value) {
    if (slider) slider->setValueWithoutNotify(value);
}
// An unset slider counts as 0, so the handlers and the defaults can run in a scene that lacks some
// controls.
float valueOf(const engine::Ref<engine::Slider>& slider) { return slider ? slider->value() : 0.f; }

// One number drives red, green and blue alike, so the ambient light stays a neutral grey.
void setAmbient(float b) { engine::RenderSettings::current().ambientLight = engine::Color(b, b, b, 1.f); }

// The four free-camera values, their keys and their sliders.
struct CamValue {
    const char* key;
    float* value;
    engine::Ref<engine::Slider> Settings::*slider;
};
// onStart and DeletePlayerPrefs both walk this table, so a value added here is loaded and given a
// default without further code. It still needs its own handler, which must store under the same
// key.
const CamValue kCamValues[] = {
    {"camMoveSpeed", &CamController::movespeed, &Settings::camMoveSpeedSlider},
    {"camZoomSpeed", &CamController::zoomSpeed, &Settings::camZoomSpeedSlider},
    {"camMouseSensitivity", &CamController::mouseSensitivity, &Settings::camMouseSensitivitySlider},
    {"camClampAngle", &CamController::clampAngle, &Settings::camClampAngleSlider},
};
}  // namespace

// The defaults come first, since everything after them reads the store. The quality level is then
// set ahead of the individual graphics settings, because a level brings its own values for these
// and would overwrite them if it were applied later.
void Settings::onStart() {
    // Mend: a store without settings but with progress (a level started directly, the demo)
    // keeps its progress; only the explicit switch erases everything.
    if (deletePlayerPrefs) DeletePlayerPrefs(true);
    else if (store().getFloat("camMoveSpeed") == 0.f) DeletePlayerPrefs(false);

    // Writes the camera's static values, so they hold for the whole process and not for one camera
    // object.
    for (const CamValue& c : kCamValues) {
        *c.value = store().getFloat(c.key);
        show(this->*c.slider, *c.value);
    }
    CamController::tuningApplied = true;  // the panel has written the camera's tuning in this process
    const int level = store().getInt("QualityLevel");
    quality().setQualityLevel(level);
    show(qualityDropdown, level);
    applyAnisotropicFiltering();
    applyBlendWeights();
    applyAntiAliasing();
    applyVSync();
    applyTextureQuality();
    const float b = store().getFloat("ambientLight");
    setAmbient(b);
    show(brightnessSlider, b);
    const float v = store().getFloat("volume");
    engine::AudioListener::setVolume(v);
    show(volumeSlider, v);
    applyShadowDistance();
    applyShadowCascades();
    applyShadowProjection();
}

// Takes the defaults from the engine's present quality values and from where the sliders stand. It
// therefore has to run before onStart moves the sliders to stored values; after that it would save
// those positions instead of the scene's.
void Settings::DeletePlayerPrefs(bool eraseAll) {
    engine::PrefBatch reset;  // the erase and every default reach the file together
    if (eraseAll) store().deleteAll();
    const engine::QualitySettings& q = quality();
    store().setInt("QualityLevel", q.qualityLevel());
    store().setInt("AntiAliasing", q.antiAliasing());
    store().setInt("Vsync", q.vSyncCount());
    store().setInt("textureQuality", q.masterTextureLimit());
    store().setFloat("ambientLight", valueOf(brightnessSlider));
    store().setFloat("volume", valueOf(volumeSlider));
    // The distance is kept as a whole number, so a slider at 42.7 stores 42.
    store().setInt("shadowDistance", int(valueOf(shadowDistanceSlider)));
    // Stores the dropdown index and not the count: 4 cascades become 2, 2 become 1, and 0 or 1
    // become 0. applyShadowCascades doubles it again.
    store().setInt("shadowCascades", q.shadowCascades() / 2);
    for (const CamValue& c : kCamValues) store().setFloat(c.key, valueOf(this->*c.slider));
    const int bones = q.blendWeights();
    // Bone counts 1, 2 and 4 become the indices 0, 1 and 2. With another count the key is not
    // written here.
    if (bones == 1 || bones == 2 || bones == 4) store().setInt("blendWeights", bones == 1 ? 0 : bones == 2 ? 1 : 2);
    store().setInt("anisotropicFiltering", int(q.anisotropicFiltering()));
    store().setInt("shadowProjection", int(q.shadowProjection()));
}

// ---- applying one stored value ----

void Settings::applyAnisotropicFiltering() {
    const int f = store().getInt("anisotropicFiltering");
    // The range check guards the cast to the enum: a stored number outside 0 to 2 leaves the
    // engine's filtering as it is.
    if (f >= 0 && f <= 2) quality().setAnisotropicFiltering(engine::AnisotropicFiltering(f));
    show(anisotropicFilteringDropdown, f);
}

void Settings::applyBlendWeights() {
    const int w = store().getInt("blendWeights");
    // Turns the stored index back into a bone count: 0 gives 1, 1 gives 2 and 2 gives 4. Other
    // indices change nothing in the engine.
    if (w >= 0 && w <= 2) quality().setBlendWeights(w == 0 ? 1 : w == 1 ? 2 : 4);
    show(blendWeightsDropdown, w);
}

void Settings::applyAntiAliasing() {
    const int samples = store().getInt("AntiAliasing");
    quality().setAntiAliasing(samples);
    // This key holds the sample count, not the index, so the dropdown needs the reverse mapping: 4
    // samples select entry 2. A count outside the list still goes to the engine but leaves the
    // dropdown where it was.
    const int index = samples == 0 ? 0 : samples == 2 ? 1 : samples == 4 ? 2 : samples == 8 ? 3 : -1;
    if (index >= 0) show(antiAliasingDropdown, index);
}

void Settings::applyVSync() {
    const int v = store().getInt("Vsync");
    quality().setVSyncCount(v);
    show(VsyncDropdown, v);
}

void Settings::applyTextureQuality() {
    const int t = store().getInt("textureQuality");
    quality().setMasterTextureLimit(t);
    show(textureQualityDropdown, t);
}

void Settings::applyShadowDistance() {
    const int d = store().getInt("shadowDistance");
    quality().setShadowDistance(float(d));
    show(shadowDistanceSlider, float(d));
}

void Settings::applyShadowCascades() {
    const int c = store().getInt("shadowCascades");
    // The stored index is half the count, so index 2 asks for 4 cascades.
    quality().setShadowCascades(2 * c);
    show(shadowCascadesDropdown, c);
}

void Settings::applyShadowProjection() {
    const int p = store().getInt("shadowProjection");
    // Only 0 and 1 are cast to the enum; another number keeps the current projection.
    if (p == 0 || p == 1) quality().setShadowProjection(engine::ShadowProjection(p));
    show(shadowProjectionDropdown, p);
}

// ---- handlers ----

void Settings::SetQuality(int qualityLevel) {
    store().setInt("QualityLevel", qualityLevel);
    quality().setQualityLevel(qualityLevel);
    // The player's own choices of the other graphics settings win over the new level's.
    applyBlendWeights();
    applyAntiAliasing();
    applyVSync();
    applyTextureQuality();
    applyAnisotropicFiltering();
    applyShadowDistance();
    applyShadowCascades();
    applyShadowProjection();
}

// Translates the dropdown index into samples before storing, so index 3 stores 8. An index outside
// 0 to 3 stores nothing, and the value already in the store is applied again.
void Settings::AntiAliasing(int antiAliasingOptions) {
    static const int samples[] = {0, 2, 4, 8};
    if (antiAliasingOptions >= 0 && antiAliasingOptions <= 3) store().setInt("AntiAliasing", samples[antiAliasingOptions]);
    quality().setAntiAliasing(store().getInt("AntiAliasing"));
}

void Settings::VSync(int vsync) {
    store().setInt("Vsync", vsync);
    quality().setVSyncCount(vsync);
}

void Settings::TextureQuality(int textureQuality) {
    store().setInt("textureQuality", textureQuality);
    quality().setMasterTextureLimit(textureQuality);
}

// The index is stored as given, and the engine follows only when it lies in 0 to 2, the same
// mapping as in applyBlendWeights.
void Settings::SetBlendWeights(int weights) {
    store().setInt("blendWeights", weights);
    const int w = store().getInt("blendWeights");
    if (w >= 0 && w <= 2) quality().setBlendWeights(w == 0 ? 1 : w == 1 ? 2 : 4);
}

void Settings::SetAnisotropicFiltering(int Filtering) {
    store().setInt("anisotropicFiltering", Filtering);
    const int f = store().getInt("anisotropicFiltering");
    if (f >= 0 && f <= 2) quality().setAnisotropicFiltering(engine::AnisotropicFiltering(f));
}

// Expects the dropdown index, 0 to 2, and hands the engine twice that number.
void Settings::SetShadowCascades(int cascades) {
    store().setInt("shadowCascades", cascades);
    quality().setShadowCascades(2 * cascades);
}

void Settings::SetShadowProjection(int projection) {
    store().setInt("shadowProjection", projection);
    const int p = store().getInt("shadowProjection");
    if (p == 0 || p == 1) quality().setShadowProjection(engine::ShadowProjection(p));
}

// Takes no argument: like the other slider handlers, it reads the slider itself at the time of the
// call.
void Settings::SetAmbientLight() {
    const float b = valueOf(brightnessSlider);
    setAmbient(b);
    store().setFloat("ambientLight", b);
}

void Settings::SetVolume() {
    const float v = valueOf(volumeSlider);
    engine::AudioListener::setVolume(v);
    store().setFloat("volume", v);
}

// Silence is stored like any other volume, so it lasts into the next start, and the earlier level
// is not remembered. The slider is moved silently, so SetVolume is not triggered by it.
void Settings::Mute() {
    engine::AudioListener::setVolume(0.f);
    store().setFloat("volume", 0.f);
    show(volumeSlider, 0.f);
}

void Settings::SetShadowDistance() {
    const float d = valueOf(shadowDistanceSlider);
    // The engine gets the exact slider value now, while the store keeps the whole part: 42.7
    // applies at once, and 42 applies at the next start or quality change.
    quality().setShadowDistance(d);
    store().setInt("shadowDistance", int(d));
}

// The stored number doubles as the mark that settings exist: if it is 0, the next start step
// writes the defaults over all the settings.
void Settings::SetCamMoveSpeed() {
    CamController::movespeed = valueOf(camMoveSpeedSlider);
    store().setFloat("camMoveSpeed", CamController::movespeed);
}

void Settings::SetCamZoomSpeed() {
    CamController::zoomSpeed = valueOf(camZoomSpeedSlider);
    store().setFloat("camZoomSpeed", CamController::zoomSpeed);
}

void Settings::SetCamMouseSensitivity() {
    CamController::mouseSensitivity = valueOf(camMouseSensitivitySlider);
    store().setFloat("camMouseSensitivity", CamController::mouseSensitivity);
}

void Settings::SetCamClampAngle() {
    CamController::clampAngle = valueOf(camClampAngleSlider);
    store().setFloat("camClampAngle", CamController::clampAngle);
}

// Compares addresses, not targets, so callers pass the member itself; the chosen panel is then not
// switched off and on again when it is already showing. Unset panels are skipped.
void Settings::showTab(const engine::Ref<engine::Object>& tab) {
    for (auto* p : {&generalPanel, &musicPanel, &lightingPanel, &cameraPanel})
        if (*p && p != &tab) (*p)->setActive(false);
    if (tab) tab->setActive(true);
}

void Settings::GeneralPanelActive() { showTab(generalPanel); }
void Settings::MusicPanelActive() { showTab(musicPanel); }
void Settings::LightningPanelActive() { showTab(lightingPanel); }
void Settings::CameraPanelActive() { showTab(cameraPanel); }

void Settings::openSettingsMenu() {
    // The pause does not depend on the panel: time stops even when settingsMenu is unset.
    engine::time().setTimeScale(0.f);
    if (settingsMenu) settingsMenu->setActive(true);
}

void Settings::closeSettingsMenu() {
    // Sets the scale to 1 outright and does not restore the one in force before the panel opened.
    engine::time().setTimeScale(1.f);
    if (settingsMenu) settingsMenu->setActive(false);
}

}  // namespace game
