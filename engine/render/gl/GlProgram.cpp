/*
 * Builds a GL program from a vertex and a fragment body and caches its uniform locations by name.
 * A successful build has to come before use, and the program must be in use before values are set,
 * because glUniform calls write to the current program.
 */
#include "engine/render/gl/GlProgram.h"

#include <vector>

#include "engine/render/gl/ShaderSources.h"

namespace engine {
namespace {
// Returns 0 on failure, a name GL never gives to a shader, with the driver's message in log.
GLuint compile(GLenum stage, const std::string& source, std::string& log) {
    GLuint s = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetShaderiv(s, GL_INFO_LOG_LENGTH, &length);
        // At least one zeroed char, so the buffer is a valid empty string even when the driver has
        // no log.
        std::vector<char> buffer(size_t(std::max(length, 1)));
        glGetShaderInfoLog(s, length, nullptr, buffer.data());
        log = buffer.data();
        glDeleteShader(s);
        return 0;
    }
    return s;
}
}  // namespace

GlProgram::~GlProgram() {
    if (id_) glDeleteProgram(id_);
}

bool GlProgram::build(const char* name, const char* vertexBody, const char* fragmentBody, std::string& error) {
    std::string log;
    GLuint vs = compile(GL_VERTEX_SHADER, glsl::source(vertexBody, true), log);
    if (!vs) {
        error = std::string("the ") + name + " vertex shader does not compile: " + log;
        return false;
    }
    GLuint fs = compile(GL_FRAGMENT_SHADER, glsl::source(fragmentBody, false), log);
    if (!fs) {
        glDeleteShader(vs);
        error = std::string("the ") + name + " fragment shader does not compile: " + log;
        return false;
    }
    id_ = glCreateProgram();
    glAttachShader(id_, vs);
    glAttachShader(id_, fs);
    glLinkProgram(id_);
    // The attached shaders are only marked for deletion here; GL frees them once the program is
    // deleted.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(id_, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetProgramiv(id_, GL_INFO_LOG_LENGTH, &length);
        std::vector<char> buffer(size_t(std::max(length, 1)));
        glGetProgramInfoLog(id_, length, nullptr, buffer.data());
        // The failed program stays in id_, and the destructor deletes it.
        error = std::string("the ") + name + " program does not link: " + buffer.data();
        return false;
    }
    return true;
}

// A name that is not an active uniform gives -1, which is cached too; GL ignores values set at -1,
// so optional uniforms need no check.
GLint GlProgram::at(const char* uniform) {
    auto it = locations_.find(uniform);
    if (it != locations_.end()) return it->second;
    const GLint loc = glGetUniformLocation(id_, uniform);
    locations_.emplace(uniform, loc);
    return loc;
}

}  // namespace engine
