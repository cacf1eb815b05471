#pragma once
// A linked GL program with its uniform locations looked up once by name.

#include <string>
#include <string_view>
#include <unordered_map>

#include <epoxy/gl.h>
#include <glm/glm.hpp>

namespace engine {

class GlProgram {
public:
    GlProgram() = default;
    ~GlProgram();
    GlProgram(const GlProgram&) = delete;
    GlProgram& operator=(const GlProgram&) = delete;

    /// Compiles and links; false with `error` naming the program and holding the driver's log.
    bool build(const char* name, const char* vertexBody, const char* fragmentBody, std::string& error);
    void use() const { glUseProgram(id_); }
    GLint at(const char* uniform);
    void set(const char* u, float v) { glUniform1f(at(u), v); }
    void set(const char* u, int v) { glUniform1i(at(u), v); }
    void set(const char* u, const glm::vec2& v) { glUniform2f(at(u), v.x, v.y); }
    void set(const char* u, const glm::vec3& v) { glUniform3f(at(u), v.x, v.y, v.z); }
    void set(const char* u, const glm::vec4& v) { glUniform4f(at(u), v.x, v.y, v.z, v.w); }
    void set(const char* u, const glm::mat4& m) { glUniformMatrix4fv(at(u), 1, GL_FALSE, &m[0][0]); }
    void setArray(const char* u, const glm::mat4* m, int count) { glUniformMatrix4fv(at(u), count, GL_FALSE, &m[0][0][0]); }
    GLuint id() const { return id_; }

private:
    GLuint id_ = 0;
    std::unordered_map<std::string, GLint> locations_;
};

}  // namespace engine
