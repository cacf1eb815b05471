/*
 * Describes a light's fields and picks the sun by scanning the engine's lights on each call.
 */
#include "engine/render/Light.h"

#include "engine/core/Engine.h"

namespace engine {

void Light::describe(Fields<Light>& f) {
    f.enumField("lightType", &Light::type, {{"directional", LightType::Directional}});
    f.field("color", &Light::color).field("intensity", &Light::intensity);
    f.field("shadows", &Light::shadows).field("shadowStrength", &Light::shadowStrength);
}

Light* Light::sun() {
    if (!Engine::exists()) return nullptr;
    Light* best = nullptr;
    // The strict comparison keeps the first one found when intensities tie. Colour plays no part,
    // so a dark light of high intensity still wins.
    for (Light* l : Engine::get().findObjectsOfType<Light>())
        if (l->isLive() && l->type == LightType::Directional && (!best || l->intensity > best->intensity)) best = l;
    return best;
}

glm::vec3 Light::direction() const { return glm::normalize(transform().forward()); }

}  // namespace engine
