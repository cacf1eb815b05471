#pragma once
// Sorting the live renderers of one view into instanced batches (no GL; tested headless).
//
// Opaque passes group every (mesh, shader, texture) pair into one batch whatever the colour: the
// colour travels with each instance, so thousands of units of a few part shapes draw in a few
// calls. Blended passes are sorted back to front and only neighbours that share a key merge.

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

namespace engine {

class Mesh;
class Shader;
class Texture;
class MeshRenderer;
struct Cascade;

struct InstanceData {
    glm::mat4 model{1.f};
    glm::vec4 color{1.f};  ///< sRGB colour and alpha
};

struct BatchKey {
    const Mesh*    mesh = nullptr;
    const Shader*  shader = nullptr;
    const Texture* texture = nullptr;
    bool           receiveShadows = true;
    bool operator==(const BatchKey&) const = default;
};

struct DrawBatch {
    BatchKey key;
    uint32_t first = 0;  ///< index of the first instance in the queue's instance list
    uint32_t count = 0;
};

/// A view's frustum as six planes (xyz: inward normal, w: offset).
struct Frustum {
    glm::vec4 planes[6];
    static Frustum fromMatrix(const glm::mat4& viewProjection);
    bool touches(const glm::vec3& centre, float radius) const;
};

class RenderQueue {
public:
    std::vector<InstanceData> instances;
    std::vector<DrawBatch>    opaque;       ///< instanced, any order
    std::vector<DrawBatch>    transparent;  ///< far to near
    int drawn = 0, culled = 0;

    /// Fills the queue with what the view sees; `eye` orders the blended part. `pixelsPerMetre`
    /// is the projected size of one metre at one metre's distance (half the view's height in
    /// pixels over tan(fov / 2)); parts whose bounding radius covers fewer than `lowDetailPixels`
    /// on screen use their mesh's low-detail version, and below a third of that the next
    /// coarser one. 0 keeps full detail.
    void buildView(const std::vector<MeshRenderer*>& renderers, const Frustum& frustum, const glm::vec3& eye,
                   float pixelsPerMetre = 0.f, float lowDetailPixels = 16.f);
    /// Fills the queue with the opaque shadow casters that can reach a cascade (one batch per mesh).
    void buildShadow(const std::vector<MeshRenderer*>& renderers, const Cascade& cascade);

private:
    struct Seen {  ///< one renderer's culling and detail, worked out on a worker
        enum : uint8_t { Skipped, Culled, Visible } state = Skipped;
        float       distance = 0.f;
        const Mesh* mesh = nullptr;
    };
    std::vector<Seen> seen_;
    struct Bucket {
        BatchKey key;
        std::vector<InstanceData> items;
    };
    struct Blended {
        float    distance;
        uint32_t order;
        BatchKey key;
        InstanceData data;
    };
    Bucket& bucket(const BatchKey& key);
    void flushBuckets();

    std::vector<Bucket>  buckets_;   ///< kept between frames so their storage is reused
    size_t               lastBucket_ = 0;
    std::vector<Blended> blended_;
};

}  // namespace engine
