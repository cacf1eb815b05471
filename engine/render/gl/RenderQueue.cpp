#include "engine/render/gl/RenderQueue.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "engine/core/Object.h"
#include "engine/core/Workers.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderRegistry.h"
#include "engine/render/Shader.h"
#include "engine/render/gl/ShadowCascades.h"

namespace engine {

Frustum Frustum::fromMatrix(const glm::mat4& m) {
    Frustum f;
    const glm::vec4 row0(m[0][0], m[1][0], m[2][0], m[3][0]);
    const glm::vec4 row1(m[0][1], m[1][1], m[2][1], m[3][1]);
    const glm::vec4 row2(m[0][2], m[1][2], m[2][2], m[3][2]);
    const glm::vec4 row3(m[0][3], m[1][3], m[2][3], m[3][3]);
    const glm::vec4 p[6] = {row3 + row0, row3 - row0, row3 + row1, row3 - row1, row3 + row2, row3 - row2};
    for (int i = 0; i < 6; ++i) f.planes[i] = p[i] / std::max(glm::length(glm::vec3(p[i])), 1e-12f);
    return f;
}

bool Frustum::touches(const glm::vec3& c, float r) const {
    for (const glm::vec4& p : planes)
        if (glm::dot(glm::vec3(p), c) + p.w < -r) return false;
    return true;
}

Frustum::Side Frustum::classify(const glm::vec3& c, float r) const {
    Side side = Inside;
    for (const glm::vec4& p : planes) {
        const float d = glm::dot(glm::vec3(p), c) + p.w;
        if (d < -r) return Outside;
        if (d < r) side = Straddles;
    }
    return side;
}

RenderQueue::Bucket& RenderQueue::bucket(const BatchKey& key) {
    if (lastBucket_ < buckets_.size() && buckets_[lastBucket_].key == key) return buckets_[lastBucket_];
    for (size_t i = 0; i < buckets_.size(); ++i)
        if (buckets_[i].key == key) {
            lastBucket_ = i;
            return buckets_[i];
        }
    buckets_.push_back({key, {}});
    lastBucket_ = buckets_.size() - 1;
    return buckets_.back();
}

void RenderQueue::flushBuckets() {
    // Buckets left empty for a frame are dropped so that a changed scene does not keep old keys.
    size_t keep = 0;
    for (size_t i = 0; i < buckets_.size(); ++i) {
        Bucket& b = buckets_[i];
        if (b.items.empty()) continue;
        opaque.push_back({b.key, uint32_t(instances.size()), uint32_t(b.items.size())});
        instances.insert(instances.end(), b.items.begin(), b.items.end());
        b.items.clear();
        if (keep != i) buckets_[keep] = std::move(b);
        ++keep;
    }
    buckets_.resize(keep);
    lastBucket_ = 0;
}

namespace {
constexpr size_t kGroupsPerChunk = 32;  // a chunk is about a thousand parts of real units

// A transform's local matrix, built straight from its values (translation × rotation × scale are
// all affine: the bottom row stays 0 0 0 1).
glm::mat4 localOf(const Transform& t) {
    const glm::mat3 r = glm::mat3_cast(t.localRotation());
    const glm::vec3& s = t.localScale();
    return glm::mat4(glm::vec4(r[0] * s.x, 0.f), glm::vec4(r[1] * s.y, 0.f), glm::vec4(r[2] * s.z, 0.f),
                     glm::vec4(t.localPosition(), 1.f));
}

// parent × local for affine matrices: three columns of the parent per column, no bottom row.
glm::mat4 affineProduct(const glm::mat4& p, const glm::mat4& l) {
    glm::mat4 m;
    for (int c = 0; c < 3; ++c) m[c] = p[0] * l[c].x + p[1] * l[c].y + p[2] * l[c].z;
    m[3] = p[0] * l[3].x + p[1] * l[3].y + p[2] * l[3].z + p[3];
    return m;
}
}

uint64_t RenderQueue::listHash(const std::vector<MeshRenderer*>& renderers) {
    constexpr size_t slice = 16384;
    const auto mix = [](uint64_t h, uint64_t v) {
        h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        return h;
    };
    hashes_.resize((renderers.size() + slice - 1) / slice);
    Workers::forChunks(renderers.size(), slice, [&](size_t begin, size_t end) {
        uint64_t h = 0;
        for (size_t i = begin; i < end; ++i) h = mix(h, reinterpret_cast<uintptr_t>(renderers[i]));
        hashes_[begin / slice] = h;
    });
    uint64_t h = renderers.size();
    for (uint64_t part : hashes_) h = mix(h, part);
    return h;
}

void RenderQueue::learnChunk(Chunk& l, uint32_t index, const std::vector<const Object*>& roots,
                             const std::vector<const MeshRenderer* const*>& groupParts, const std::vector<uint32_t>& groupSizes,
                             bool keep) {
    // Every group's transforms, parents first (a renderer's chain up to the first one the group
    // already has), indices local to the chunk. A group looks its transforms up in a short list,
    // or in a map once it grows large (a level's scenery under one root).
    std::vector<const Transform*> chain;
    std::unordered_map<const Transform*, uint32_t> big;
    l.nodes.clear();
    l.parts.clear();
    l.groups.clear();
    l.roots = roots;
    for (size_t gi = 0; gi < roots.size(); ++gi) {
        Group g{uint32_t(l.nodes.size()), 0, uint32_t(l.parts.size()), 0};
        big.clear();
        const auto find = [&](const Transform* t) -> int32_t {
            if (l.nodes.size() - g.firstNode <= 64) {
                for (size_t k = l.nodes.size(); k-- > g.firstNode;)
                    if (l.nodes[k].transform == t) return int32_t(k);
                return -1;
            }
            if (big.empty())
                for (size_t k = g.firstNode; k < l.nodes.size(); ++k) big.emplace(l.nodes[k].transform, uint32_t(k));
            const auto it = big.find(t);
            return it == big.end() ? -1 : int32_t(it->second);
        };
        for (uint32_t at = 0; at < groupSizes[gi]; ++at) {
            const MeshRenderer* r = groupParts[gi][at];
            chain.clear();
            int32_t parent = -1;
            for (const Transform* t = &r->transform(); t; t = t->parent()) {
                const int32_t found = find(t);
                if (found >= 0) {
                    parent = found;
                    break;
                }
                chain.push_back(t);
            }
            for (size_t c = chain.size(); c-- > 0;) {
                l.nodes.push_back({chain[c], parent});
                parent = int32_t(l.nodes.size() - 1);
                if (!big.empty()) big.emplace(chain[c], uint32_t(parent));
            }
            // The renderer's own transform is the chain's first, or the one found.
            l.parts.push_back({r, uint32_t(parent), glm::vec4(0.f), false});
            if (keep) const_cast<MeshRenderer*>(r)->keptChunk_ = index;
        }
        g.endNode = uint32_t(l.nodes.size());
        g.endPart = uint32_t(l.parts.size());
        l.groups.push_back(g);
    }
    l.worlds.resize(l.nodes.size());
    l.versions.assign(l.nodes.size(), UINT64_MAX);
}

namespace {
uint64_t followEpochs = 0;  // moves on whenever a view starts following a registry's list
}

void RenderQueue::forgetLogs() {
    RenderRegistry::clearRendererLog();
    Transform::clearReparentLog();
    keptLogClears_ = RenderRegistry::rendererLogClears();
    keptReparentClears_ = Transform::reparentLogClears();
}

void RenderQueue::keepHierarchies(const std::vector<MeshRenderer*>& renderers, bool follow) {
    keptList_ = &renderers;
    keptSize_ = renderers.size();
    keptChanges_ = RenderRegistry::rendererChanges();
    keptHierarchy_ = Transform::hierarchyVersion();
    following_ = follow;
    if (follow) {
        followEpoch_ = ++followEpochs;
        forgetLogs();
    }
    // 1. On the workers: each renderer's root object. A unit's parts come one after another and
    //    share parents, so the previous renderer's answer is tried first.
    std::vector<const Object*> rootOf(renderers.size());
    constexpr size_t rootChunk = 4096;
    Workers::forChunks(renderers.size(), rootChunk, [&](size_t begin, size_t end) {
        const Object* lastParent = nullptr;
        const Object* lastRoot = nullptr;
        for (size_t i = begin; i < end; ++i) {
            const Object* o = &renderers[i]->object();
            if (o->parent() && o->parent() == lastParent) {
                rootOf[i] = lastRoot;
                continue;
            }
            lastParent = o->parent();
            rootOf[i] = lastRoot = &renderers[i]->object().root();
        }
    });
    // 2. Groups by root, in the order the renderers first name them; each group's renderers keep
    //    the list's order.
    std::unordered_map<const Object*, uint32_t> groupOf;
    std::vector<uint32_t> groupOfRenderer(renderers.size());
    std::vector<uint32_t> groupSize;
    std::vector<const Object*> groupRoot;
    const Object* lastRoot = nullptr;
    uint32_t lastGroup = 0;
    for (size_t i = 0; i < renderers.size(); ++i) {
        if (rootOf[i] != lastRoot || groupSize.empty()) {
            auto [it, added] = groupOf.try_emplace(rootOf[i], uint32_t(groupSize.size()));
            if (added) {
                groupSize.push_back(0);
                groupRoot.push_back(rootOf[i]);
            }
            lastGroup = it->second;
            lastRoot = rootOf[i];
        }
        groupOfRenderer[i] = lastGroup;
        ++groupSize[lastGroup];
    }
    std::vector<uint32_t> firstOf(groupSize.size() + 1, 0);
    for (size_t g = 0; g < groupSize.size(); ++g) firstOf[g + 1] = firstOf[g] + groupSize[g];
    std::vector<const MeshRenderer*> ordered(renderers.size());
    {
        std::vector<uint32_t> next(firstOf.begin(), firstOf.end() - 1);
        for (size_t i = 0; i < renderers.size(); ++i) ordered[next[groupOfRenderer[i]]++] = renderers[i];
    }
    // 3. On the workers, a chunk of groups each.
    const size_t groupCount = groupSize.size();
    chunkCount_ = (groupCount + kGroupsPerChunk - 1) / kGroupsPerChunk;
    chunksLearnt = chunkCount_;
    groupTotal_ = groupCount;
    if (chunks_.size() < chunkCount_) chunks_.resize(chunkCount_);
    for (size_t ci = chunkCount_; ci < chunks_.size(); ++ci) chunks_[ci].groups.clear(), chunks_[ci].roots.clear();
    Workers::forChunks(chunkCount_, 1, [&](size_t begin, size_t end) {
        std::vector<const Object*> roots;
        std::vector<const MeshRenderer* const*> parts;
        std::vector<uint32_t> sizes;
        for (size_t ci = begin; ci < end; ++ci) {
            roots.clear();
            parts.clear();
            sizes.clear();
            for (size_t gi = ci * kGroupsPerChunk; gi < std::min(groupCount, (ci + 1) * kGroupsPerChunk); ++gi) {
                roots.push_back(groupRoot[gi]);
                parts.push_back(ordered.data() + firstOf[gi]);
                sizes.push_back(groupSize[gi]);
            }
            learnChunk(chunks_[ci], uint32_t(ci), roots, parts, sizes, follow);
        }
    });
    rootChunk_.clear();
    if (follow)
        for (size_t g = 0; g < groupCount; ++g) rootChunk_.emplace(groupRoot[g], uint32_t(g / kGroupsPerChunk));
}

bool RenderQueue::relearnTouched(const std::vector<MeshRenderer*>& renderers) {
    const auto& events = RenderRegistry::rendererLog();
    const auto& moved = Transform::reparentLog();
    dirty_.assign(chunkCount_, 0);
    std::vector<uint32_t> touched;
    const auto touch = [&](uint32_t ci) {
        if (!dirty_[ci]) {
            dirty_[ci] = 1;
            touched.push_back(ci);
        }
    };
    // 1. What the logs name: the chunks that held removed renderers, the renderers added (if
    //    still in this list), and the chunks holding the parts of objects that changed parent.
    std::unordered_set<const MeshRenderer*> gone;
    std::vector<const MeshRenderer*> pool;  // every renderer of the touched chunks, to place again
    std::vector<const MeshRenderer*> added;
    for (const RenderRegistry::RendererEvent& e : events) {
        if (e.added) {
            const MeshRenderer* r = e.renderer;
            if (r && r->registrySlot_ < renderers.size() && renderers[r->registrySlot_] == r) added.push_back(r);
        } else if (e.keptChunk != UINT32_MAX) {
            if (e.keptChunk >= chunkCount_) return false;
            touch(e.keptChunk);
            gone.insert(e.renderer);
        }
    }
    std::vector<const Object*> stack;
    for (const Transform* t : moved) {
        if (!t) continue;
        stack.assign(1, &t->object());
        while (!stack.empty()) {
            const Object* o = stack.back();
            stack.pop_back();
            for (const auto& c : o->components())
                if (const auto* r = dynamic_cast<const MeshRenderer*>(c.get()); r && r->keptChunk_ < chunkCount_) touch(r->keptChunk_);
            for (const auto& child : o->children()) stack.push_back(child.get());
        }
    }
    if (touched.empty() && added.empty()) {
        forgetLogs();
        return true;
    }
    const auto collect = [&](uint32_t ci) {
        for (const Part& p : chunks_[ci].parts)
            if (gone.empty() || !gone.count(p.renderer)) pool.push_back(p.renderer);
    };
    // New roots fill the last chunk before new chunks are opened.
    if (chunkCount_ > 0 && chunks_[chunkCount_ - 1].roots.size() < kGroupsPerChunk &&
        std::any_of(added.begin(), added.end(), [&](const MeshRenderer* r) { return !rootChunk_.count(&r->object().root()); }))
        touch(uint32_t(chunkCount_ - 1));
    for (uint32_t ci : touched) collect(ci);
    // 2. Each renderer's root. The roots of touched chunks that no remaining part has any more are
    //    forgotten first (a new root may take a gone one's address; it must not take its place).
    std::vector<const Object*> poolRoot;
    for (const MeshRenderer* r : pool) poolRoot.push_back(&r->object().root());
    {
        const std::unordered_set<const Object*> live(poolRoot.begin(), poolRoot.end());
        for (uint32_t ci : touched)
            for (const Object* root : chunks_[ci].roots)
                if (!live.count(root)) {
                    const auto it = rootChunk_.find(root);
                    if (it != rootChunk_.end() && it->second == ci) rootChunk_.erase(it);
                }
    }
    pool.insert(pool.end(), added.begin(), added.end());
    // A root kept in an untouched chunk touches it too (its parts join).
    for (size_t i = 0; i < pool.size(); ++i) {
        if (i >= poolRoot.size()) poolRoot.push_back(&pool[i]->object().root());
        const auto it = rootChunk_.find(poolRoot[i]);
        if (it != rootChunk_.end() && !dirty_[it->second]) {
            touch(it->second);
            collect(it->second);
        }
    }
    // 3. The groups of each touched chunk: its old ones that still have parts, in their order,
    //    then new roots into touched chunks with room, then into new chunks.
    std::sort(touched.begin(), touched.end());
    struct Place {
        uint32_t chunk = UINT32_MAX, group = 0;
    };
    std::unordered_map<const Object*, Place> placeOf;
    for (size_t i = 0; i < pool.size(); ++i) placeOf.try_emplace(poolRoot[i]);
    std::unordered_map<uint32_t, std::vector<const Object*>> rootsOf;
    for (uint32_t ci : touched) {
        std::vector<const Object*>& roots = rootsOf[ci];
        for (const Object* root : chunks_[ci].roots) {
            const auto old = rootChunk_.find(root);
            if (old == rootChunk_.end() || old->second != ci) continue;  // gone
            rootChunk_.erase(old);
            const auto it = placeOf.find(root);
            if (it == placeOf.end() || it->second.chunk != UINT32_MAX) continue;
            it->second = {ci, uint32_t(roots.size())};
            roots.push_back(root);
        }
    }
    size_t room = 0;  // the first touched chunk that may have room
    for (size_t i = 0; i < pool.size(); ++i) {
        Place& place = placeOf[poolRoot[i]];
        if (place.chunk != UINT32_MAX) continue;
        while (room < touched.size() && rootsOf[touched[room]].size() >= kGroupsPerChunk) ++room;
        if (room == touched.size()) {
            touched.push_back(uint32_t(chunkCount_++));
            if (chunks_.size() < chunkCount_) chunks_.resize(chunkCount_);
            dirty_.push_back(1);
        }
        std::vector<const Object*>& roots = rootsOf[touched[room]];
        place = {touched[room], uint32_t(roots.size())};
        roots.push_back(poolRoot[i]);
    }
    // 4. Each group's renderers in the pool's order (kept parts first, in their old order).
    struct Plan {
        std::vector<const Object*> roots;
        std::vector<std::vector<const MeshRenderer*>> parts;
    };
    std::vector<Plan> plans(touched.size());
    std::unordered_map<uint32_t, uint32_t> planOf;
    for (size_t k = 0; k < touched.size(); ++k) {
        planOf[touched[k]] = uint32_t(k);
        plans[k].roots = std::move(rootsOf[touched[k]]);
        plans[k].parts.resize(plans[k].roots.size());
    }
    for (size_t i = 0; i < pool.size(); ++i) {
        const Place& place = placeOf[poolRoot[i]];
        plans[planOf[place.chunk]].parts[place.group].push_back(pool[i]);
    }
    for (size_t k = 0; k < touched.size(); ++k) {
        groupTotal_ -= chunks_[touched[k]].roots.size();
        groupTotal_ += plans[k].roots.size();
        for (size_t g = 0; g < plans[k].roots.size(); ++g) rootChunk_[plans[k].roots[g]] = touched[k];
    }
    // 5. On the workers: the touched chunks learnt again.
    chunksLearnt = touched.size();
    Workers::forChunks(touched.size(), 1, [&](size_t begin, size_t end) {
        std::vector<const MeshRenderer* const*> parts;
        std::vector<uint32_t> sizes;
        for (size_t k = begin; k < end; ++k) {
            parts.clear();
            sizes.clear();
            for (const auto& list : plans[k].parts) {
                parts.push_back(list.data());
                sizes.push_back(uint32_t(list.size()));
            }
            learnChunk(chunks_[touched[k]], touched[k], plans[k].roots, parts, sizes, true);
        }
    });
    forgetLogs();
    // Chunks emptied over time are learnt whole again once half the room is unused.
    return chunkCount_ <= 4 || groupTotal_ * 2 >= chunkCount_ * kGroupsPerChunk;
}

void RenderQueue::seeChunk(Chunk& c, const Frustum& frustum, const glm::vec3& eye, float pixelsPerMetre,
                           float lowDetailPixels) {
    c.keys.clear();
    c.counts.clear();
    c.items.clear();
    c.blended.clear();
    c.lastKey = 0;
    c.drawn = c.culled = 0;
    // The objects live all over the heap: ask for them a few items ahead, so that the waits overlap.
    constexpr size_t ahead = 8;
    const std::vector<Node>& nodes = c.nodes;
    std::vector<Part>& parts = c.parts;
    for (const Group& g : c.groups) {
        // World matrices, parents first, each worked out again only if it or an ancestor changed.
        for (uint32_t n = g.firstNode; n < g.endNode; ++n) {
            if (n + ahead < nodes.size()) {
                const char* next = reinterpret_cast<const char*>(nodes[n + ahead].transform);
                __builtin_prefetch(next);
                __builtin_prefetch(next + 48);
            }
            const Node& node = nodes[n];
            const Transform& t = *node.transform;
            uint64_t v = t.localVersion();
            if (node.parent >= 0) v = std::max(v, c.versions[size_t(node.parent)]);
            if (c.versions[n] == v) continue;
            c.versions[n] = v;
            c.worlds[n] = node.parent < 0 ? localOf(t) : affineProduct(c.worlds[size_t(node.parent)], localOf(t));
        }
        // The parts' spheres, and the group's sphere around them all.
        glm::vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
        for (uint32_t pi = g.firstPart; pi < g.endPart; ++pi) {
            if (pi + ahead < parts.size()) __builtin_prefetch(parts[pi + ahead].renderer);
            if (pi + ahead / 2 < parts.size()) {
                const MeshRenderer& r = *parts[pi + ahead / 2].renderer;
                if (!r.materials.empty()) __builtin_prefetch(r.materials.data());
            }
            Part& part = parts[pi];
            const MeshRenderer& r = *part.renderer;
            part.visible = false;
            if (!r.mesh || r.materials.empty()) continue;
            part.sphere = MeshRenderer::sphereOf(r.mesh.get(), c.worlds[part.node]);
            lo = glm::min(lo, glm::vec3(part.sphere) - part.sphere.w);
            hi = glm::max(hi, glm::vec3(part.sphere) + part.sphere.w);
            part.visible = true;
        }
        if (lo.x > hi.x) continue;  // nothing to draw
        // A little larger than the box's sphere, so that rounding never culls a part it holds.
        const float radius = glm::length(hi - lo) * 0.5f * 1.0001f + 1e-4f;
        const Frustum::Side side = frustum.classify((lo + hi) * 0.5f, radius);
        for (uint32_t pi = g.firstPart; pi < g.endPart; ++pi) {
            const Part& part = parts[pi];
            if (!part.visible) continue;
            const MeshRenderer& r = *part.renderer;
            const glm::vec4& sphere = part.sphere;
            if (side == Frustum::Outside || (side == Frustum::Straddles && !frustum.touches(glm::vec3(sphere), sphere.w))) {
                c.culled += int(r.materials.size());
                continue;
            }
            const float distance = glm::length(glm::vec3(sphere) - eye);
            const Mesh* mesh = r.mesh.get();
            if (pixelsPerMetre > 0.f) {
                const float pixels = sphere.w * pixelsPerMetre / std::max(distance, 1e-3f);
                for (float limit = lowDetailPixels; mesh->lowDetail && pixels < limit; limit /= 3.f) mesh = mesh->lowDetail.get();
            }
            for (const Material& m : r.materials) {
                const BatchKey key{mesh, m.shader, m.texture.get(), r.receiveShadows};
                ++c.drawn;
                if (m.shader && m.shader->transparent()) {
                    c.blended.push_back({distance, 0, key, {c.worlds[part.node], m.color.vec()}});
                    continue;
                }
                if (c.lastKey >= c.keys.size() || !(c.keys[c.lastKey] == key)) {
                    size_t k = 0;
                    while (k < c.keys.size() && !(c.keys[k] == key)) ++k;
                    if (k == c.keys.size()) {
                        c.keys.push_back(key);
                        c.counts.push_back(0);
                    }
                    c.lastKey = k;
                }
                ++c.counts[c.lastKey];
                c.items.push_back({part.node, uint32_t(c.lastKey), m.color.vec()});
            }
        }
    }
}

void RenderQueue::writeChunk(Chunk& c) {
    // `counts` now holds the next free place of each key in `instances`.
    InstanceData* out = instances.data();
    for (const Chunk::Item& item : c.items) {
        InstanceData& d = out[c.counts[item.key]++];
        d.model = c.worlds[item.node];
        d.color = item.color;
    }
}

void RenderQueue::buildView(const std::vector<MeshRenderer*>& renderers, const Frustum& frustum, const glm::vec3& eye,
                            float pixelsPerMetre, float lowDetailPixels) {
    opaque.clear();
    transparent.clear();
    blended_.clear();
    drawn = culled = 0;
    chunksLearnt = 0;
    if (RenderRegistry::isRegistryList(renderers)) {
        // A registry's list: its logs say what came, went or moved; only those chunks are learnt.
        const bool whole = !following_ || keptList_ != &renderers || followEpoch_ != followEpochs ||
                           keptLogClears_ != RenderRegistry::rendererLogClears() ||
                           keptReparentClears_ != Transform::reparentLogClears();
        if (whole || ((!RenderRegistry::rendererLog().empty() || !Transform::reparentLog().empty()) && !relearnTouched(renderers)))
            keepHierarchies(renderers, true);
        keptSize_ = renderers.size();
    } else {
        const uint64_t hash = listHash(renderers);
        if (following_ || keptList_ != &renderers || keptSize_ != renderers.size() || keptHash_ != hash ||
            keptChanges_ != RenderRegistry::rendererChanges() || keptHierarchy_ != Transform::hierarchyVersion()) {
            keepHierarchies(renderers, false);
            keptHash_ = hash;
        }
    }
    const size_t chunkCount = chunkCount_;
    // 1. On the workers: matrices, culling and detail; each chunk counts its instances per key.
    Workers::forChunks(chunkCount, 1, [&](size_t begin, size_t end) {
        for (size_t ci = begin; ci < end; ++ci) seeChunk(chunks_[ci], frustum, eye, pixelsPerMetre, lowDetailPixels);
    });
    // 2. The chunks' keys merge in chunk order into the kept batch order (new keys at the end,
    //    keys unseen this frame dropped); each chunk gets its place in every batch.
    size_t blendedCount = 0;
    for (size_t ci = 0; ci < chunkCount; ++ci) {
        Chunk& c = chunks_[ci];
        c.batchOf.resize(c.keys.size());
        for (size_t k = 0; k < c.keys.size(); ++k) {
            size_t b = 0;
            while (b < keys_.size() && !(keys_[b] == c.keys[k])) ++b;
            if (b == keys_.size()) keys_.push_back(c.keys[k]);
            c.batchOf[k] = uint32_t(b);
        }
        drawn += c.drawn;
        culled += c.culled;
        blendedCount += c.blended.size();
    }
    keyTotals_.assign(keys_.size(), 0);
    for (size_t ci = 0; ci < chunkCount; ++ci)
        for (size_t k = 0; k < chunks_[ci].keys.size(); ++k) keyTotals_[chunks_[ci].batchOf[k]] += chunks_[ci].counts[k];
    keyFirst_.assign(keys_.size(), 0);
    size_t keep = 0;
    uint32_t total = 0;
    for (size_t b = 0; b < keys_.size(); ++b) {
        if (keyTotals_[b] == 0) continue;
        keyFirst_[b] = total;
        opaque.push_back({keys_[b], total, keyTotals_[b]});
        total += keyTotals_[b];
        keys_[keep++] = keys_[b];
    }
    for (size_t ci = 0; ci < chunkCount; ++ci) {
        Chunk& c = chunks_[ci];
        for (size_t k = 0; k < c.keys.size(); ++k) {
            uint32_t& first = keyFirst_[c.batchOf[k]];
            const uint32_t n = c.counts[k];
            c.counts[k] = first;
            first += n;
        }
    }
    keys_.resize(keep);
    instances.resize(size_t(total) + blendedCount);
    // 3. On the workers: each chunk writes its instances straight into their places.
    Workers::forChunks(chunkCount, 1, [&](size_t begin, size_t end) {
        for (size_t ci = begin; ci < end; ++ci) writeChunk(chunks_[ci]);
    });
    std::stable_sort(opaque.begin(), opaque.end(), [](const DrawBatch& a, const DrawBatch& b) { return a.count > b.count; });
    // 4. Blended parts far to near after the opaque ones; equal distances keep the parts' order.
    for (size_t ci = 0; ci < chunkCount; ++ci)
        for (Blended& b : chunks_[ci].blended) {
            b.order = uint32_t(blended_.size());
            blended_.push_back(b);
        }
    std::sort(blended_.begin(), blended_.end(), [](const Blended& a, const Blended& b) {
        return a.distance != b.distance ? a.distance > b.distance : a.order < b.order;
    });
    size_t at = total;
    for (const Blended& b : blended_) {
        if (!transparent.empty() && transparent.back().key == b.key && transparent.back().first + transparent.back().count == at)
            ++transparent.back().count;
        else
            transparent.push_back({b.key, uint32_t(at), 1});
        instances[at++] = b.data;
    }
}

void RenderQueue::buildShadow(const RenderQueue& view, const Cascade& cascade) {
    instances.clear();
    opaque.clear();
    transparent.clear();
    drawn = culled = 0;
    for (size_t ci = 0; ci < view.chunkCount_; ++ci)
        for (const Part& part : view.chunks_[ci].parts) {
            if (!part.visible) continue;  // nothing to draw
            const MeshRenderer* r = part.renderer;
            if (!r->castShadows) continue;
            const Material& m = r->materials.front();
            if (!m.shader || m.shader->transparent()) continue;
            const glm::vec4& sphere = part.sphere;
            if (!cascadeTouches(cascade, glm::vec3(sphere), sphere.w)) {
                ++culled;
                continue;
            }
            ++drawn;
            // Shadows are soft and small: the detail follows the texels the caster covers.
            const Mesh* mesh = r->mesh.get();
            const float texels = sphere.w / std::max(cascade.texelSize, 1e-6f);
            for (float limit = 48.f; mesh->lowDetail && texels < limit; limit /= 3.f) mesh = mesh->lowDetail.get();
            bucket({mesh, nullptr, nullptr, true}).items.push_back({view.chunks_[ci].worlds[part.node], glm::vec4(1.f)});
        }
    flushBuckets();
}

}  // namespace engine
