/*
 * Collects textured quads and fans as loose triangles on the CPU and draws them in runs that share
 * one texture. begin() fixes the program and matrix, quad() and fan() append through use(), which
 * flushes when the texture changes, and flush() uploads and draws. The caller ends with flush(),
 * or the last run stays pending. Blend and depth state are the caller's.
 */
#include "engine/render/gl/QuadBatch.h"

#include <algorithm>

#include "engine/render/gl/GlProgram.h"

namespace engine {

QuadBatch::QuadBatch() {
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), reinterpret_cast<void*>(offsetof(QuadVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), reinterpret_cast<void*>(offsetof(QuadVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), reinterpret_cast<void*>(offsetof(QuadVertex, color)));
    glBindVertexArray(0);
}

QuadBatch::~QuadBatch() {
    glDeleteBuffers(1, &vbo_);
    glDeleteVertexArrays(1, &vao_);
}

void QuadBatch::begin(GlProgram& program, const glm::mat4& viewProjection) {
    // Pending quads belong to the old program and matrix, so they go out before either changes.
    // flush() binds no program itself.
    flush();
    program_ = &program;
    program.use();
    program.set("uViewProjection", viewProjection);
    program.set("uTexture", 0);
    program.set("uAlphaOnly", 0.f);
    texture_ = 0;
}

void QuadBatch::use(GLuint texture) {
    if (texture != texture_ && !vertices_.empty()) flush();
    texture_ = texture;
}

void QuadBatch::quad(GLuint texture, const glm::vec3 c[4], const glm::vec2 uv[4], const glm::vec4& color) {
    use(texture);
    // Two triangles share the diagonal from corner 0 to 2.
    for (int i : {0, 1, 2, 0, 2, 3}) vertices_.push_back({c[i], uv[i], color});
}

void QuadBatch::fan(GLuint texture, const std::vector<glm::vec3>& p, const std::vector<glm::vec2>& uv, const glm::vec4& color) {
    use(texture);
    // Five points give (0,1,2), (0,2,3), (0,3,4); fewer than three give nothing, and i + 1 avoids
    // wrapping below zero on an empty list.
    for (size_t i = 1; i + 1 < p.size(); ++i)
        for (size_t k : {size_t(0), i, i + 1}) vertices_.push_back({p[k], uv[k], color});
}

int QuadBatch::flush() {
    if (vertices_.empty() || !program_) {
        vertices_.clear();
        return 0;
    }
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    const size_t bytes = vertices_.size() * sizeof(QuadVertex);
    // At least doubles: from 432 bytes, a need of 648 gives 864.
    if (bytes > capacity_) capacity_ = std::max(bytes, capacity_ * 2);
    // A fresh store each time, so the driver never waits for the previous draw to finish reading.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(capacity_), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), vertices_.data());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices_.size()));
    glBindVertexArray(0);
    vertices_.clear();
    ++drawCalls_;
    return 1;
}

}  // namespace engine
