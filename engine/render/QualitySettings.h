#pragma once
// The graphics quality settings: named levels (Low, Medium, High, Best) that each set every value
// below, and each value changeable on its own at run time. The renderer reads them every frame;
// they are plain data in headless runs. `current()` is the running engine's set.

#include <string>
#include <vector>

namespace engine {

enum class AnisotropicFiltering { Disable, Enable, ForceEnable };  ///< off / as set per texture / on for all
enum class ShadowProjection { CloseFit, StableFit };
enum class ShadowQuality { Off, Hard, Soft };

struct QualityValues {
    int   antiAliasing = 2;        ///< MSAA samples: 0, 2, 4 or 8 (the driver's maximum applies)
    int   vSyncCount = 1;          ///< [Limit: 0 … 2] 0: off; n: one frame every n display refreshes
    int   masterTextureLimit = 0;  ///< [Limit: 0 … 2] 0 full, 1 half, 2 quarter resolution
    AnisotropicFiltering anisotropicFiltering = AnisotropicFiltering::Enable;
    int   blendWeights = 2;        ///< bones per vertex for skinning: 1, 2 or 4 (reported only)
    ShadowQuality shadows = ShadowQuality::Soft;
    float shadowDistance = 70.f;   ///< [Unit: m] [Limit: >= 0] shadows end this far from the camera
    int   shadowCascades = 2;      ///< 0 or 1: one shadow map; 2 or 4 cascades
    ShadowProjection shadowProjection = ShadowProjection::StableFit;
    int   shadowResolution = 2048; ///< [Unit: px] [Limit: 256 … 4096] per cascade
    bool operator==(const QualityValues&) const = default;
};

struct QualityLevel {
    std::string   name;
    QualityValues values;
};

class QualitySettings {
public:
    QualitySettings();
    /// The running engine's settings (made with the renderer module on first use).
    static QualitySettings& current();
    static const std::vector<QualityLevel>& levels();  ///< Low, Medium, High, Best
    static std::vector<std::string> levelNames();
    static int defaultLevel();                         ///< High

    int  qualityLevel() const { return level_; }
    const std::string& qualityLevelName() const;
    /// Sets every value from a level; an index outside the list logs an error and changes nothing.
    bool setQualityLevel(int index);

    const QualityValues& values() const { return values_; }

    int  antiAliasing() const { return values_.antiAliasing; }
    void setAntiAliasing(int samples);  ///< other counts fall to the next lower of 0, 2, 4, 8
    int  vSyncCount() const { return values_.vSyncCount; }
    void setVSyncCount(int count);      ///< clamped to 0 … 2
    int  masterTextureLimit() const { return values_.masterTextureLimit; }
    void setMasterTextureLimit(int limit);  ///< clamped to 0 … 2
    AnisotropicFiltering anisotropicFiltering() const { return values_.anisotropicFiltering; }
    void setAnisotropicFiltering(AnisotropicFiltering mode) { values_.anisotropicFiltering = mode; ++version_; }
    int  blendWeights() const { return values_.blendWeights; }
    bool setBlendWeights(int bones);    ///< 1, 2 or 4; other values change nothing (false)
    ShadowQuality shadows() const { return values_.shadows; }
    void setShadows(ShadowQuality q) { values_.shadows = q; ++version_; }
    float shadowDistance() const { return values_.shadowDistance; }
    void setShadowDistance(float metres);  ///< negative values become 0
    int  shadowCascades() const { return values_.shadowCascades; }
    void setShadowCascades(int count);  ///< 0, 1, 2 or 4 (3 becomes 2, more than 4 becomes 4)
    ShadowProjection shadowProjection() const { return values_.shadowProjection; }
    void setShadowProjection(ShadowProjection p) { values_.shadowProjection = p; ++version_; }
    int  shadowResolution() const { return values_.shadowResolution; }
    void setShadowResolution(int pixels);  ///< rounded to a power of two in 256 … 4096

    /// Bumped by every change (the renderer notices vsync or anti-aliasing changes by it).
    unsigned version() const { return version_; }

private:
    int level_;
    QualityValues values_;
    unsigned version_ = 0;
};

}  // namespace engine
