/*
 * Ties a drawable component to the content fields, the primitive meshes and the renderer's
 * registry. Going live enters it in the registry, and ceasing to be live takes it out. Its world
 * sphere is worked out on request from the mesh bounds and the transform, then kept until the
 * transform's version or the mesh pointer changes.
 */
#include "engine/render/MeshRenderer.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/render/Renderer.h"

namespace engine {

void MeshRenderer::describe(Fields<MeshRenderer>& f) {
    f.field("mesh", &MeshRenderer::mesh).field("materials", &MeshRenderer::materials);
    f.field("castShadows", &MeshRenderer::castShadows).field("receiveShadows", &MeshRenderer::receiveShadows);
}

Material& MeshRenderer::material() {
    if (materials.empty()) materials.emplace_back();
    return materials.front();
}

bool MeshRenderer::setMesh(std::string_view primitiveName) {
    std::string error;
    auto m = Assets::get<Mesh>(primitiveName, error);
    if (!m) {
        logError(error);
        return false;
    }
    mesh = std::move(m);
    return true;
}

glm::vec4 MeshRenderer::sphereOf(const Mesh* mesh, const glm::mat4& world) {
    if (!mesh) return glm::vec4(glm::vec3(world[3]), 0.f);
    const Bounds& b = mesh->bounds();
    const glm::vec3 c = glm::vec3(world * glm::vec4(b.center, 1.f));
    // The longest scaled axis bounds the sphere of the box's corners.
    const float s = std::max({glm::length(glm::vec3(world[0])), glm::length(glm::vec3(world[1])),
                              glm::length(glm::vec3(world[2]))});
    // Scaling by the longest axis keeps the box enclosed under uneven scale: half sizes of 0.5
    // give radius 0.866, and scales of 1, 3 and 2 make it 2.598.
    return glm::vec4(c, b.radius() * s);
}

const glm::mat4& MeshRenderer::worldMatrix() const { return transform().worldMatrix(); }

glm::vec4 MeshRenderer::worldSphere() const {
    const glm::mat4& world = transform().worldMatrix();
    const uint64_t v = transform().keptWorldVersion();
    if (v != cachedVersion_ || cachedMesh_ != mesh.get()) {
        sphere_ = sphereOf(mesh.get(), world);
        cachedVersion_ = v;
        cachedMesh_ = mesh.get();
    }
    return sphere_;
}

void MeshRenderer::onLiveChanged(bool live) {
    if (!Engine::exists()) return;
    // Adding goes through module, removal through findModule, whose null result means there is no
    // registry left to leave.
    if (live) Engine::get().module<Renderer>().registry().add(*this);
    else if (Renderer* r = Engine::get().findModule<Renderer>()) r->registry().remove(*this);
}

}  // namespace engine
