#pragma once
// Sorting the live renderers of one view into instanced batches (no GL; tested headless).
//
// Opaque passes group every (mesh, shader, texture) pair into one batch whatever the colour: the
// colour travels with each instance, so thousands of units of a few part shapes draw in a few
// calls. Blended passes are sorted back to front and only neighbours that share a key merge.
//
// The main view keeps a picture of the renderers' hierarchies (one group per root object, its
// transforms parents first). Given a registry's own list, it follows the registry's log of
// renderers added and removed and the log of objects that changed parent, and learns again only
// the chunks those touch (new roots go into touched chunks with room, or new chunks). Any other
// list is learnt again whole when it differs from the last one (another vector, or other
// renderers in it), or when renderers come or go or an object changes parent.
// Each frame the workers take fixed chunks of groups: every transform's world matrix is worked
// out once, and only if it or an ancestor changed; a group's bounding sphere is tested first, and
// only the parts of a group that straddles the frustum test their own; the instance data is then
// written once, straight into its batch's place in `instances`. Chunks merge in order, so the
// queue is the same on any number of threads.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <type_traits>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

namespace engine {

class Mesh;
class Shader;
class Texture;
class MeshRenderer;
class Object;
class Transform;
struct Cascade;

struct InstanceData {
    glm::mat4 model;
    glm::vec4 color;  ///< sRGB colour and alpha
};
static_assert(std::is_trivially_default_constructible_v<InstanceData>, "instance lists grow without clearing");

/// Grows a vector without writing its new items (the queue writes each one exactly once).
template <class T> struct UninitializedAllocator : std::allocator<T> {
    template <class U> struct rebind {
        using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template <class U> UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... A> void construct(U* p, A&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
    }
};
using InstanceList = std::vector<InstanceData, UninitializedAllocator<InstanceData>>;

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
    enum Side { Outside, Straddles, Inside };
    Side classify(const glm::vec3& centre, float radius) const;
};

class RenderQueue {
public:
    InstanceList instances;
    std::vector<DrawBatch>    opaque;       ///< instanced, any order
    std::vector<DrawBatch>    transparent;  ///< far to near
    int drawn = 0, culled = 0;
    size_t chunksLearnt = 0;  ///< chunks of groups the last `buildView` learnt (0: it kept them all)

    /// Fills the queue with what the view sees; `eye` orders the blended part. `pixelsPerMetre`
    /// is the projected size of one metre at one metre's distance (half the view's height in
    /// pixels over tan(fov / 2)); parts whose bounding radius covers fewer than `lowDetailPixels`
    /// on screen use their mesh's low-detail version, and below a third of that the next
    /// coarser one. 0 keeps full detail.
    void buildView(const std::vector<MeshRenderer*>& renderers, const Frustum& frustum, const glm::vec3& eye,
                   float pixelsPerMetre = 0.f, float lowDetailPixels = 16.f);
    /// Fills the queue with the opaque shadow casters that can reach a cascade (one batch per mesh),
    /// from the parts `view` has just prepared with `buildView` (their matrices and spheres).
    void buildShadow(const RenderQueue& view, const Cascade& cascade);

private:
    // ---- the hierarchies, kept between frames, a fixed number of groups per chunk ----
    struct Node {
        const Transform* transform;
        int32_t          parent;  ///< index in the chunk's nodes, or -1 for the group's root
    };
    struct Part {
        const MeshRenderer* renderer;
        uint32_t            node;     ///< its own transform's index in the chunk's nodes
        glm::vec4           sphere;   ///< this frame's
        bool                visible;  ///< has something to draw (then tested against the view)
    };
    struct Group {
        uint32_t firstNode, endNode, firstPart, endPart;
    };
    struct Blended {
        float    distance;
        uint32_t order;
        BatchKey key;
        InstanceData data;
    };
    struct Chunk {
        std::vector<Node>      nodes;     ///< each group's transforms, parents first
        std::vector<Part>      parts;     ///< each group's renderers, in the list's order
        std::vector<Group>     groups;
        std::vector<const Object*> roots;  ///< per group (only compared: a root may be gone)
        std::vector<glm::mat4> worlds;    ///< per node: its world matrix …
        std::vector<uint64_t>  versions;  ///< … worked out at this version of the node and its chain
        // What the chunk found this frame, merged in chunk order.
        std::vector<BatchKey> keys;    ///< its opaque batch keys, in first-seen order
        std::vector<uint32_t> counts;  ///< instances per key; then the next place of each
        struct Item {
            uint32_t  node, key;  ///< whose world matrix; the chunk's key
            glm::vec4 color;
        };
        std::vector<Item>     items;  ///< each opaque instance, in part order
        std::vector<Blended>  blended;
        std::vector<uint32_t> batchOf;  ///< its keys' places in keys_
        size_t lastKey = 0;
        int    drawn = 0, culled = 0;
    };
    void keepHierarchies(const std::vector<MeshRenderer*>& renderers, bool follow);
    bool relearnTouched(const std::vector<MeshRenderer*>& renderers);
    void forgetLogs();
    /// Learns one chunk: `groupParts[g]` (g < roots.size()) are the renderers of the group rooted
    /// at roots[g], in order. `keep`: the renderers remember the chunk (the followed list only).
    static void learnChunk(Chunk& l, uint32_t index, const std::vector<const Object*>& roots,
                           const std::vector<const MeshRenderer* const*>& groupParts, const std::vector<uint32_t>& groupSizes,
                           bool keep);
    void seeChunk(Chunk& c, const Frustum& frustum, const glm::vec3& eye, float pixelsPerMetre, float lowDetailPixels);
    void writeChunk(Chunk& c);
    std::vector<Chunk> chunks_;  ///< the first chunkCount_ are in use; the rest keep their storage
    size_t      chunkCount_ = 0;
    uint64_t listHash(const std::vector<MeshRenderer*>& renderers);
    std::vector<uint64_t> hashes_;  ///< per slice of the list, combined in order
    const void* keptList_ = nullptr;
    size_t      keptSize_ = 0;
    uint64_t    keptHash_ = 0;  ///< of the renderers' addresses: a caller's own list may change in place
    uint64_t    keptChanges_ = UINT64_MAX, keptHierarchy_ = UINT64_MAX;
    // Following a registry's list through its logs.
    bool     following_ = false;
    uint64_t followEpoch_ = 0;  ///< which view last learnt a list whole to follow it
    uint64_t keptLogClears_ = 0, keptReparentClears_ = 0;
    std::unordered_map<const Object*, uint32_t> rootChunk_;  ///< each group's root: its chunk
    size_t groupTotal_ = 0;
    std::vector<char> dirty_;
    std::vector<BatchKey> keys_;  ///< the opaque batches, in the order first seen (kept between frames)
    std::vector<uint32_t> keyTotals_, keyFirst_;

    // ---- shadows ----
    struct Bucket {
        BatchKey key;
        std::vector<InstanceData> items;
    };
    Bucket& bucket(const BatchKey& key);
    void flushBuckets();

    std::vector<Bucket>  buckets_;   ///< kept between frames so their storage is reused
    size_t               lastBucket_ = 0;
    std::vector<Blended> blended_;
};

}  // namespace engine
