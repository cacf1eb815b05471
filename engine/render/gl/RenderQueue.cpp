#include "engine/render/gl/RenderQueue.h"

#include <algorithm>

#include "engine/core/Object.h"
#include "engine/core/Workers.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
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

void RenderQueue::buildView(const std::vector<MeshRenderer*>& renderers, const Frustum& frustum, const glm::vec3& eye,
                            float pixelsPerMetre, float lowDetailPixels) {
    instances.clear();
    opaque.clear();
    transparent.clear();
    blended_.clear();
    drawn = culled = 0;
    // Culling and detail per renderer on the workers (each writes its own slot and its own
    // renderer's cached matrix); batching after, in renderer order, so the queue comes out the
    // same on any number of threads.
    seen_.resize(renderers.size());
    Workers::forChunks(renderers.size(), 2048, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const MeshRenderer* r = renderers[i];
            Seen& s = seen_[i];
            s.state = Seen::Skipped;
            if (!r->mesh || r->materials.empty()) continue;
            const glm::vec4 sphere = r->worldSphere();
            if (!frustum.touches(glm::vec3(sphere), sphere.w)) {
                s.state = Seen::Culled;
                continue;
            }
            s.state = Seen::Visible;
            s.distance = glm::length(glm::vec3(sphere) - eye);
            const Mesh* mesh = r->mesh.get();
            if (pixelsPerMetre > 0.f) {
                const float pixels = sphere.w * pixelsPerMetre / std::max(s.distance, 1e-3f);
                for (float limit = lowDetailPixels; mesh->lowDetail && pixels < limit; limit /= 3.f) mesh = mesh->lowDetail.get();
            }
            s.mesh = mesh;
        }
    });
    uint32_t order = 0;
    for (size_t i = 0; i < renderers.size(); ++i) {
        const MeshRenderer* r = renderers[i];
        const Seen& s = seen_[i];
        if (s.state == Seen::Skipped) continue;
        if (s.state == Seen::Culled) {
            culled += int(r->materials.size());
            continue;
        }
        const glm::mat4& world = r->worldMatrix();
        for (const Material& m : r->materials) {
            const BatchKey key{s.mesh, m.shader, m.texture.get(), r->receiveShadows};
            const InstanceData data{world, m.color.vec()};
            ++drawn;
            if (m.shader && m.shader->transparent())
                blended_.push_back({s.distance, order++, key, data});
            else
                bucket(key).items.push_back(data);
        }
    }
    flushBuckets();
    std::stable_sort(opaque.begin(), opaque.end(), [](const DrawBatch& a, const DrawBatch& b) { return a.count > b.count; });
    std::sort(blended_.begin(), blended_.end(), [](const Blended& a, const Blended& b) {
        return a.distance != b.distance ? a.distance > b.distance : a.order < b.order;
    });
    for (const Blended& b : blended_) {
        if (!transparent.empty() && transparent.back().key == b.key &&
            transparent.back().first + transparent.back().count == instances.size())
            ++transparent.back().count;
        else
            transparent.push_back({b.key, uint32_t(instances.size()), 1});
        instances.push_back(b.data);
    }
}

void RenderQueue::buildShadow(const std::vector<MeshRenderer*>& renderers, const Cascade& cascade) {
    instances.clear();
    opaque.clear();
    transparent.clear();
    drawn = culled = 0;
    for (const MeshRenderer* r : renderers) {
        if (!r->mesh || !r->castShadows || r->materials.empty()) continue;
        const Material& m = r->materials.front();
        if (!m.shader || m.shader->transparent()) continue;
        const glm::vec4 sphere = r->worldSphere();
        if (!cascadeTouches(cascade, glm::vec3(sphere), sphere.w)) {
            ++culled;
            continue;
        }
        ++drawn;
        // Shadows are soft and small: the detail follows the texels the caster covers.
        const Mesh* mesh = r->mesh.get();
        const float texels = sphere.w / std::max(cascade.texelSize, 1e-6f);
        for (float limit = 48.f; mesh->lowDetail && texels < limit; limit /= 3.f) mesh = mesh->lowDetail.get();
        bucket({mesh, nullptr, nullptr, true}).items.push_back({r->worldMatrix(), glm::vec4(1.f)});
    }
    flushBuckets();
}

}  // namespace engine
