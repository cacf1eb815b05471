#pragma once
// Coloured, textured quads collected into one vertex stream and drawn in as few calls as the
// texture changes allow: the UI, the health bars and the statistics overlay use it.

#include <cstdint>
#include <vector>

#include <epoxy/gl.h>
#include <glm/glm.hpp>

namespace engine {

class GlProgram;

struct QuadVertex {
    glm::vec3 position;
    glm::vec2 uv;
    glm::vec4 color;  ///< sRGB and alpha
};

class QuadBatch {
public:
    QuadBatch();
    ~QuadBatch();
    QuadBatch(const QuadBatch&) = delete;
    QuadBatch& operator=(const QuadBatch&) = delete;

    /// Starts a run of quads drawn with `program` (the UI program) and `viewProjection`.
    void begin(GlProgram& program, const glm::mat4& viewProjection);
    /// Corners in order bottom-left, bottom-right, top-right, top-left.
    void quad(GLuint texture, const glm::vec3 corners[4], const glm::vec2 uvs[4], const glm::vec4& color);
    /// A polygon fan (radial fills): `points[0]` is the centre.
    void fan(GLuint texture, const std::vector<glm::vec3>& points, const std::vector<glm::vec2>& uvs, const glm::vec4& color);
    /// Draws what is pending; returns the draw calls made.
    int flush();
    int drawCalls() const { return drawCalls_; }
    GLuint texture() const { return texture_; }  ///< of the pending quads
    void resetCount() { drawCalls_ = 0; }

private:
    void use(GLuint texture);

    GLuint vao_ = 0, vbo_ = 0;
    size_t capacity_ = 0;
    std::vector<QuadVertex> vertices_;
    GLuint texture_ = 0;
    GlProgram* program_ = nullptr;
    int drawCalls_ = 0;
};

}  // namespace engine
