// The sun's shadow maps: one layer of a depth texture array per cascade, casters instanced.

#include <algorithm>

#include "engine/render/gl/RenderDevice.h"

namespace engine {

// Refits the depth array when needed, then for each cascade attaches its layer, clears it, has
// that cascade's queue pick casters from viewQueue_, and draws them batch by batch. The picking
// reads the matrices, spheres and visible flags that buildView left in viewQueue_, so buildView
// must run first. On return shadowFbo_ is still bound, with the viewport at map size and face
// culling off.
void RenderDevice::drawShadows(const std::vector<Cascade>& cascades, int resolution, FrameStats& stats) {
    const int layers = int(cascades.size());
    // Fewer cascades than layers reuse the texture: after 4, a call with 3 leaves the last layer
    // untouched.
    if (!shadowTex_ || resolution != shadowResolution_ || layers > shadowLayers_) {
        if (shadowTex_) glDeleteTextures(1, &shadowTex_);
        if (!shadowFbo_) glGenFramebuffers(1, &shadowFbo_);
        glGenTextures(1, &shadowTex_);
        glBindTexture(GL_TEXTURE_2D_ARRAY, shadowTex_);
        glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_DEPTH_COMPONENT24, resolution, resolution, std::max(layers, 1), 0,
                     GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Depth-comparing samplers get the result of the test against the stored depth, not the
        // depth itself.
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        shadowResolution_ = resolution;
        shadowLayers_ = std::max(layers, 1);
    }
    if (shadowQueues_.size() < cascades.size()) shadowQueues_.resize(cascades.size());
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    glViewport(0, 0, resolution, resolution);
    glEnable(GL_DEPTH_TEST);
    // glClear obeys the depth mask, so writes must be on before the loop clears a layer.
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.f, 4.f);
    depth_.use();
    for (int i = 0; i < layers; ++i) {
        glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, shadowTex_, 0, i);
        glClear(GL_DEPTH_BUFFER_BIT);
        RenderQueue& q = shadowQueues_[size_t(i)];
        q.buildShadow(viewQueue_, cascades[size_t(i)]);
        // Skipped only after the clear, or an empty cascade would keep the casters of an earlier
        // frame.
        if (q.opaque.empty()) continue;
        uploadInstances(q.instances);
        depth_.set("uViewProjection", cascades[size_t(i)].viewProjection);
        for (const DrawBatch& b : q.opaque) {
            const GpuMesh& m = cache_->mesh(*b.key.mesh);
            glBindVertexArray(m.vao);
            pointInstances(b.first);
            glDrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_INT, nullptr, GLsizei(b.count));
            ++stats.drawCalls;
            // 36 indices drawn 10 times add 120 triangles.
            stats.triangles += int64_t(m.indexCount / 3) * b.count;
            // A caster drawn in two cascades counts twice.
            stats.shadowCasters += int(b.count);
        }
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindVertexArray(0);
}

}  // namespace engine
