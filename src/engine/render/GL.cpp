/*
 * Shared OpenGL helpers: building shader programs, finding uniforms, and setting up textures and
 * vertex buffers. BuildProgram compiles both stages through Compile, links them and reports
 * failure as 0 with the driver's log in the error text. Uniform remembers locations in a cache
 * shared by all programs, and BuildProgram clears a new program's id from it before use.
 * MakeFloatVertexArray and UploadStream work as a pair, one fixing the layout of a buffer and the
 * other refilling it. All of it needs a current GL context.
 */
#include "engine/render/GL.h"

#include "engine/render/Shaders.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

// GLSL wants the version line ahead of any other code, so Compile passes this string first.
const char* ShaderPrelude() {
#ifdef LONGSHOT_GLES
    return "#version 300 es\nprecision highp float;\nprecision highp sampler2DShadow;\n";
#else
    return "#version 330 core\n";
#endif
}

namespace {
std::string InfoLog(GLuint object, bool program) {
    GLint len = 0;
    if (program) glGetProgramiv(object, GL_INFO_LOG_LENGTH, &len);
    else glGetShaderiv(object, GL_INFO_LOG_LENGTH, &len);
    // At least one zeroed byte, so an empty log still reads as an empty string.
    std::vector<char> log((size_t)std::max(len, 1));
    if (program) glGetProgramInfoLog(object, (GLsizei)log.size(), nullptr, log.data());
    else glGetShaderInfoLog(object, (GLsizei)log.size(), nullptr, log.data());
    return log.data();
}

GLuint Compile(GLenum type, const char* name, const char* source, std::string& error) {
    GLuint s = glCreateShader(type);
    const char* parts[3] = {ShaderPrelude(), type == GL_FRAGMENT_SHADER ? kFragmentCommon : "", source};
    glShaderSource(s, 3, parts, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        error = std::string(name) + (type == GL_VERTEX_SHADER ? " vertex" : " fragment") + " shader: " + InfoLog(s, false);
        glDeleteShader(s);
        return 0;
    }
    return s;
}
}  // namespace

namespace {
// Uniform locations by program and name. Callers pass literal names, so the pointer finds the
// entry and the text confirms it; a program id the driver hands out again starts afresh.
struct UniformKey {
    GLuint program;
    const char* name;
    bool operator==(const UniformKey& o) const { return program == o.program && name == o.name; }
};
struct UniformKeyHash {
    size_t operator()(const UniformKey& k) const {
        // Hashes the pointer, not the text, to keep lookups cheap. The multiplication spreads
        // small program ids over the high bits.
        return std::hash<const void*>()(k.name) ^ (std::hash<GLuint>()(k.program) * 0x9E3779B97F4A7C15ull);
    }
};
struct CachedUniform {
    std::string name;
    GLint location;
};
std::unordered_map<UniformKey, CachedUniform, UniformKeyHash>& UniformCache() {
    static std::unordered_map<UniformKey, CachedUniform, UniformKeyHash> cache;
    return cache;
}
void ForgetUniforms(GLuint program) {
    auto& cache = UniformCache();
    // erase returns the next entry, which keeps the loop valid while it removes.
    for (auto it = cache.begin(); it != cache.end();) it = it->first.program == program ? cache.erase(it) : std::next(it);
}
}  // namespace

// A name the program lacks gives -1, which is cached as well; glUniform calls ignore that
// location.
GLint Uniform(GLuint program, const char* name) {
    auto& cache = UniformCache();
    auto it = cache.find({program, name});
    if (it != cache.end() && it->second.name == name) return it->second.location;
    const GLint location = glGetUniformLocation(program, name);
    cache.insert_or_assign(UniformKey{program, name}, CachedUniform{name, location});
    return location;
}

GLuint BuildProgram(const char* name, const char* vs, const char* fs, std::string& error) {
    GLuint v = Compile(GL_VERTEX_SHADER, name, vs, error);
    if (!v) return 0;
    GLuint f = Compile(GL_FRAGMENT_SHADER, name, fs, error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    ForgetUniforms(p);
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // Attached shaders are only marked for deletion here; GL frees them along with the program, so
    // neither outcome of the link leaks them.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        error = std::string(name) + " program: " + InfoLog(p, true);
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

bool& DrawsEnabled() {
    static bool on = true;
    return on;
}

// Acts on whichever texture is bound to GL_TEXTURE_2D on the active unit, so bind it first.
void SetTextureSampling(GLint minFilter, GLint magFilter) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Describes interleaved floats, numbering attributes from 0 in list order. Sizes {3, 2, 4, 1} give
// a stride of 40 bytes and offsets 0, 12, 20 and 36.
GLuint MakeFloatVertexArray(GLuint vbo, std::initializer_list<int> sizes) {
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    // Each attribute records the buffer bound at the time of glVertexAttribPointer, so this must
    // come before the loop.
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    int total = 0;
    for (int n : sizes) total += n;
    GLuint index = 0;
    size_t offset = 0;
    for (int n : sizes) {
        glEnableVertexAttribArray(index);
        glVertexAttribPointer(index, n, GL_FLOAT, GL_FALSE, (GLsizei)(total * sizeof(float)), (void*)offset);
        offset += n * sizeof(float);
        ++index;
    }
    glBindVertexArray(0);
    return vao;
}

// The capacity belongs to the caller and must stay paired with one buffer. It grows by half or to
// the size needed, whichever is more: from 1000, a request for 1200 gives 1500 and one for 4000
// gives 4000.
void UploadStream(GLuint vbo, const void* data, size_t bytes, size_t& capacity) {
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    if (bytes > capacity) capacity = std::max(bytes, capacity * 3 / 2);
    // Fresh storage on each upload lets the driver keep the old contents for draws still in flight
    // instead of waiting for them.
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)capacity, nullptr, GL_STREAM_DRAW);
    if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, (GLsizeiptr)bytes, data);
}
