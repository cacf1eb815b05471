#pragma once
// Registration of the render module's component types: Camera, MeshRenderer, Light and
// ParticleSystem. Idempotent; the app and tests call it before loading content.

namespace engine {

void registerRenderTypes();

}  // namespace engine
