#pragma once
// Draws a mesh with one or more materials. Each material draws the whole mesh once, in list
// order (a second material is an overlay pass). The renderer owns its materials.
//
// In content: {"type": "MeshRenderer", "mesh": "capsule", "materials": [{"color": [1, 0, 0]}]}

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace engine {

class MeshRenderer final : public Component {
public:
    std::shared_ptr<Mesh> mesh;             ///< null draws nothing
    std::vector<Material> materials{Material{}};
    bool castShadows = true;
    bool receiveShadows = true;

    /// The first material; one is made if the list is empty.
    Material& material();
    const Material* firstMaterial() const { return materials.empty() ? nullptr : &materials.front(); }
    /// Sets the mesh to a primitive by name; false with an error line for an unknown name.
    bool setMesh(std::string_view primitiveName);

    /// The world matrix of the object (its transform's kept matrix).
    const glm::mat4& worldMatrix() const;
    /// World-space bounding sphere (centre, radius) of the mesh, cached until the transform moves.
    glm::vec4 worldSphere() const;
    /// The bounding sphere of `mesh` (null: a point) placed by `world`.
    static glm::vec4 sphereOf(const Mesh* mesh, const glm::mat4& world);

    static void describe(Fields<MeshRenderer>& f);

protected:
    void onLiveChanged(bool live) override;

private:
    friend class RenderRegistry;
    friend class RenderQueue;  // keeps the spheres it works out for whole hierarchies
    mutable glm::vec4 sphere_{0.f};
    mutable uint64_t  cachedVersion_ = UINT64_MAX;
    mutable const Mesh* cachedMesh_ = nullptr;
    size_t registrySlot_ = SIZE_MAX;  ///< position in the renderer's list of live renderers
    size_t loggedAt_ = SIZE_MAX;      ///< its add in the registry's log, until the log is read
    uint32_t keptChunk_ = UINT32_MAX; ///< the chunk of the view that keeps the registry's list
};

}  // namespace engine
