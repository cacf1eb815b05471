/*
 * Registers the render components, the camera through its own function.
 */
#include "engine/render/RenderTypes.h"

#include "engine/core/Fields.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/SceneLighting.h"

namespace engine {

void registerCameraType();

void registerRenderTypes() {
    registerCameraType();
    // The string is the name content gives as "type", so changing it breaks existing scenes.
    registerType<MeshRenderer>("MeshRenderer");
    registerType<Light>("Light");
    registerType<ParticleSystem>("ParticleSystem");
    registerType<SceneLighting>("SceneLighting");
}

}  // namespace engine
