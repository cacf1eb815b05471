#include "engine/render/MeshRenderer.h"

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

const glm::mat4& MeshRenderer::worldMatrix() const {
    const uint64_t v = transform().version();
    if (v != cachedVersion_ || cachedMesh_ != mesh.get()) {
        world_ = transform().localToWorld();
        cachedVersion_ = v;
        cachedMesh_ = mesh.get();
        if (mesh) {
            const Bounds& b = mesh->bounds();
            const glm::vec3 c = glm::vec3(world_ * glm::vec4(b.center, 1.f));
            // The longest scaled axis bounds the sphere of the box's corners.
            const float s = std::max({glm::length(glm::vec3(world_[0])), glm::length(glm::vec3(world_[1])),
                                      glm::length(glm::vec3(world_[2]))});
            sphere_ = glm::vec4(c, b.radius() * s);
        } else {
            sphere_ = glm::vec4(glm::vec3(world_[3]), 0.f);
        }
    }
    return world_;
}

glm::vec4 MeshRenderer::worldSphere() const {
    worldMatrix();
    return sphere_;
}

void MeshRenderer::onLiveChanged(bool live) {
    if (!Engine::exists()) return;
    if (live) Engine::get().module<Renderer>().registry().add(*this);
    else if (Renderer* r = Engine::get().findModule<Renderer>()) r->registry().remove(*this);
}

}  // namespace engine
