#pragma once
// The options panel of the menu scene. Every control applies its setting to the engine at once
// and stores it; the start step applies every stored setting again, and fills the store with
// defaults (the engine's current quality values and the sliders' scene positions) when it holds
// no settings yet. Opening the panel pauses game time; closing it sets the time scale to 1.
//
// Stored keys: "QualityLevel", "AntiAliasing", "Vsync", "textureQuality", "blendWeights",
// "anisotropicFiltering", "shadowCascades", "shadowProjection", "shadowDistance" (ints);
// "ambientLight", "volume", "camMoveSpeed", "camZoomSpeed", "camMouseSensitivity",
// "camClampAngle" (floats). A "camMoveSpeed" that reads 0 means the store holds no settings.

#include "engine/core/Behaviour.h"
#include "engine/core/Fields.h"
#include "engine/core/Ref.h"
#include "engine/ui/Slider.h"

namespace game {

class Settings : public engine::Behaviour {
public:
    /// When set, the start step erases the whole store (progress included) and writes the defaults.
    bool deletePlayerPrefs = false;

    // Each dropdown field names an object holding a Dropdown; its handler gets the chosen index.
    engine::Ref<engine::Object> qualityDropdown;               ///< index = quality level
    engine::Ref<engine::Object> antiAliasingDropdown;          ///< 0, 1, 2, 3 for 0, 2, 4, 8 samples
    engine::Ref<engine::Object> VsyncDropdown;                 ///< index = vertical-sync count
    engine::Ref<engine::Object> textureQualityDropdown;        ///< index = master texture limit
    engine::Ref<engine::Object> blendWeightsDropdown;          ///< 0, 1, 2 for 1, 2, 4 bones
    engine::Ref<engine::Object> anisotropicFilteringDropdown;  ///< off, per texture, forced on
    engine::Ref<engine::Object> shadowCascadesDropdown;        ///< 0, 1, 2 for 0, 2, 4 cascades
    engine::Ref<engine::Object> shadowProjectionDropdown;      ///< close fit, stable fit
    engine::Ref<engine::Slider> brightnessSlider;              ///< ambient light grey level
    engine::Ref<engine::Slider> volumeSlider;                  ///< listener volume [Limit: 0 … 1]
    engine::Ref<engine::Slider> shadowDistanceSlider;          ///< [Unit: m]
    engine::Ref<engine::Slider> camMoveSpeedSlider;            ///< [Limit: > 0] 0 would read as "no settings"
    engine::Ref<engine::Slider> camZoomSpeedSlider;
    engine::Ref<engine::Slider> camMouseSensitivitySlider;
    engine::Ref<engine::Slider> camClampAngleSlider;           ///< [Unit: deg]
    engine::Ref<engine::Object> settingsMenu;                  ///< the whole panel

    void onStart() override;

    void SetQuality(int qualityLevel);
    void AntiAliasing(int antiAliasingOptions);
    void VSync(int vsync);
    void TextureQuality(int textureQuality);
    void SetBlendWeights(int weights);
    void SetAnisotropicFiltering(int Filtering);
    void SetShadowCascades(int cascades);
    void SetShadowProjection(int projection);
    void SetAmbientLight();
    void SetVolume();
    void Mute();
    void SetShadowDistance();
    void SetCamMoveSpeed();
    void SetCamZoomSpeed();
    void SetCamMouseSensitivity();
    void SetCamClampAngle();
    void GeneralPanelActive();
    void MusicPanelActive();
    void LightningPanelActive();
    void CameraPanelActive();
    void openSettingsMenu();
    void closeSettingsMenu();

    static void describe(engine::Fields<Settings>& f);

private:
    /// Writes the defaults; `eraseAll` first erases the whole store, else every other key stays.
    void DeletePlayerPrefs(bool eraseAll);
    // Apply the stored value of one setting and show it on its control.
    void applyAnisotropicFiltering();
    void applyBlendWeights();
    void applyAntiAliasing();
    void applyVSync();
    void applyTextureQuality();
    void applyShadowDistance();
    void applyShadowCascades();
    void applyShadowProjection();
    void showTab(const engine::Ref<engine::Object>& tab);

    engine::Ref<engine::Object> generalPanel, musicPanel, lightingPanel, cameraPanel;
};

}  // namespace game
