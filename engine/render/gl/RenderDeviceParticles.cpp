// Particles: camera-facing quads, one instance each, sorted far to near.

#include <algorithm>

#include "engine/core/Object.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/gl/RenderDevice.h"

namespace engine {
namespace {
// The attribute offsets 0, 16 and 32 in drawParticles() are written out by hand and must follow
// this layout, 36 bytes per instance.
struct ParticleInstance {
    glm::vec4 positionSize;
    glm::vec4 color;
    float     spin;
};
}  // namespace

// Sorts on two levels: whole systems by their own position, then particles within each system.
// Particles of overlapping systems are therefore not interleaved.
void RenderDevice::drawParticles(const ViewParams& view, const std::vector<ParticleSystem*>& systems, FrameStats& stats) {
    particleOrder_.clear();
    // Depth is measured along the view direction, not as distance from the camera.
    const glm::vec3 forward = view.forward();
    for (const ParticleSystem* s : systems)
        if (!s->particles().empty()) particleOrder_.push_back({glm::dot(s->transform().position() - view.position, forward), s});
    if (particleOrder_.empty()) return;
    std::sort(particleOrder_.begin(), particleOrder_.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    std::vector<ParticleInstance> instances;
    // A stretch of instances that one draw call can cover.
    struct Run { size_t first, count; GLuint texture; bool additive; };
    std::vector<Run> runs;
    std::vector<std::pair<float, size_t>> depth;
    for (const auto& [d, s] : particleOrder_) {
        const auto& ps = s->particles();
        depth.clear();
        for (size_t i = 0; i < ps.size(); ++i) depth.push_back({glm::dot(ps[i].position - view.position, forward), i});
        std::sort(depth.begin(), depth.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        const Color tint = s->material.color;
        const GLuint tex = s->material.texture ? cache_->texture(*s->material.texture) : cache_->softDot();
        const bool additive = s->material.shader && s->material.shader->blend() == BlendMode::Additive;
        const size_t first = instances.size();
        for (const auto& [pd, i] : depth) {
            const Particle& p = ps[i];
            // Life as a fraction that drives size and colour: age 1.5 of lifetime 6 gives 0.25.
            // The lifetime must not be zero.
            const float f = p.age / p.lifetime;
            const Color c = s->colorAt(f);
            instances.push_back({glm::vec4(p.position, p.size * s->sizeAt(f)),
                                 glm::vec4(c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a), p.spin});
        }
        // Merges neighbours alone, as joining distant runs would break the far-to-near order.
        // Systems of 20 and 30 particles with the same texture and blending, then 10 additive
        // ones, give runs {0, 50} and {50, 10}.
        if (!runs.empty() && runs.back().texture == tex && runs.back().additive == additive)
            runs.back().count += instances.size() - first;
        else
            runs.push_back({first, instances.size() - first, tex, additive});
    }
    stats.particles += int(instances.size());

    glBindVertexArray(particleVao_);
    glBindBuffer(GL_ARRAY_BUFFER, particleVbo_);
    const size_t bytes = instances.size() * sizeof(ParticleInstance);
    if (bytes > particleCapacity_) particleCapacity_ = std::max(bytes, particleCapacity_ * 2);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(particleCapacity_), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), instances.data());
    // A divisor of 1 advances these once per particle, while the corners at location 0 advance per
    // vertex.
    for (GLuint a : {3u, 4u, 5u}) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
    particle_.use();
    particle_.set("uViewProjection", view.viewProjection);
    particle_.set("uCameraRight", view.right());
    particle_.set("uCameraUp", view.up());
    particle_.set("uTexture", 0);
    glEnable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    // Particles are tested against the scene but write no depth, or the square edges of one would
    // hide those behind it.
    glDepthMask(GL_FALSE);
    for (const Run& r : runs) {
        // Each run restarts the instance attributes at its own first element: 50 gives byte 1800.
        // The pointers refer to particleVbo_, which is still bound.
        const size_t base = r.first * sizeof(ParticleInstance);
        glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleInstance), reinterpret_cast<void*>(base));
        glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleInstance), reinterpret_cast<void*>(base + 16));
        glVertexAttribPointer(5, 1, GL_FLOAT, GL_FALSE, sizeof(ParticleInstance), reinterpret_cast<void*>(base + 32));
        particle_.set("uAdditive", r.additive ? 1.f : 0.f);
        // Additive particles add their colour to what is there and ignore alpha in the blend, so
        // the shader is told the mode as well.
        if (r.additive) glBlendFunc(GL_ONE, GL_ONE);
        else glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, r.texture);
        glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, GLsizei(r.count));
        ++stats.drawCalls;
        // A strip of four vertices is two triangles.
        stats.triangles += int64_t(r.count) * 2;
    }
    // Writes go back on, as later depth clears depend on the mask.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
}

}  // namespace engine
