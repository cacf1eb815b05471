/*
 * Holds one set of graphics values that starts from a named level and can then be changed value by
 * value. Choosing a level copies a whole row of the fixed table over the current values, while the
 * single setters first bring their argument into range or refuse it. Accepted calls raise the
 * version, even when the value stays the same, and refused ones leave everything as it was.
 */
#include "engine/render/QualitySettings.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/render/Renderer.h"

namespace engine {

const std::vector<QualityLevel>& QualitySettings::levels() {
    using AF = AnisotropicFiltering;
    using SP = ShadowProjection;
    using SQ = ShadowQuality;
    // Rows are positional: the values follow the member order of QualityValues, and a row's
    // position is its level index, which defaultLevel() relies on.
    static const std::vector<QualityLevel> list = {
        {"Low", {0, 1, 1, AF::Disable, 1, SQ::Off, 20.f, 0, SP::StableFit, 512}},
        {"Medium", {0, 1, 0, AF::Enable, 2, SQ::Hard, 40.f, 0, SP::StableFit, 1024}},
        {"High", {2, 1, 0, AF::Enable, 2, SQ::Soft, 70.f, 2, SP::StableFit, 2048}},
        {"Best", {4, 1, 0, AF::ForceEnable, 4, SQ::Soft, 150.f, 4, SP::StableFit, 2048}},
    };
    return list;
}

std::vector<std::string> QualitySettings::levelNames() {
    std::vector<std::string> names;
    for (const auto& l : levels()) names.push_back(l.name);
    return names;
}

int QualitySettings::defaultLevel() { return 2; }

QualitySettings::QualitySettings() : level_(defaultLevel()), values_(levels()[size_t(defaultLevel())].values) {}

QualitySettings& QualitySettings::current() { return Engine::get().module<Renderer>().quality(); }

const std::string& QualitySettings::qualityLevelName() const { return levels()[size_t(level_)].name; }

bool QualitySettings::setQualityLevel(int index) {
    if (index < 0 || index >= int(levels().size())) {
        logError("quality level " + std::to_string(index) + " does not exist (0 … " +
                 std::to_string(levels().size() - 1) + ")");
        return false;
    }
    // Changes made through the single setters are overwritten here. Those setters leave level_
    // alone, so the current values can differ from the level that qualityLevelName() reports.
    level_ = index;
    values_ = levels()[size_t(index)].values;
    ++version_;
    return true;
}

void QualitySettings::setAntiAliasing(int samples) {
    values_.antiAliasing = samples >= 8 ? 8 : samples >= 4 ? 4 : samples >= 2 ? 2 : 0;
    ++version_;
}

void QualitySettings::setVSyncCount(int count) {
    values_.vSyncCount = std::clamp(count, 0, 2);
    ++version_;
}

void QualitySettings::setMasterTextureLimit(int limit) {
    values_.masterTextureLimit = std::clamp(limit, 0, 2);
    ++version_;
}

bool QualitySettings::setBlendWeights(int bones) {
    if (bones != 1 && bones != 2 && bones != 4) return false;
    values_.blendWeights = bones;
    ++version_;
    return true;
}

void QualitySettings::setShadowDistance(float metres) {
    values_.shadowDistance = std::max(0.f, metres);
    ++version_;
}

void QualitySettings::setShadowCascades(int count) {
    values_.shadowCascades = count <= 0 ? 0 : count == 1 ? 1 : count < 4 ? 2 : 4;
    ++version_;
}

void QualitySettings::setShadowResolution(int pixels) {
    // Doubles from 256 while the next size still fits the request: 3000 stops at 2048, and
    // anything under 512 gives 256.
    int p = 256;
    while (p < 4096 && p * 2 <= pixels) p *= 2;
    values_.shadowResolution = p;
    ++version_;
}

}  // namespace engine
