// Small GL helpers: shader programs and the source prelude shared by GL 3.3 and GLES 3.0.
#pragma once
#include <epoxy/gl.h>

#include <initializer_list>
#include <string>

/// The version line and precision lines put in front of every shader: "#version 330 core" on
/// desktop, "#version 300 es" plus precisions for GLES builds.
const char* ShaderPrelude();

/// A linked program; 0 with error set when compiling or linking failed.
GLuint BuildProgram(const char* name, const char* vertexSource, const char* fragmentSource, std::string& error);

/// Sets the bound 2D texture's filters and clamps it at the edges.
void SetTextureSampling(GLint minFilter, GLint magFilter);

/// A vertex array over an interleaved float buffer: attribute i has sizes[i] floats, in order.
GLuint MakeFloatVertexArray(GLuint vbo, std::initializer_list<int> sizes);

/// Replaces the contents of a streamed vertex buffer (bound afterwards), growing its store
/// (capacity, in bytes) when needed; the old store is orphaned rather than waited for.
void UploadStream(GLuint vbo, const void* data, size_t bytes, size_t& capacity);

/// Location of a uniform (-1 when the compiler dropped it), looked up once per program and name.
GLint Uniform(GLuint program, const char* name);

/// When false, draws and clears are skipped while everything else runs: the CPU cost of
/// submission can then be measured apart from the (software) rasterizer's work.
bool& DrawsEnabled();
/// glDrawElementsInstanced unless draws are off.
inline void IssueDrawElementsInstanced(GLsizei count, GLsizei instances) {
    if (DrawsEnabled()) glDrawElementsInstanced(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr, instances);
}
/// glDrawArrays(GL_TRIANGLES) unless draws are off.
inline void IssueDrawArrays(GLint first, GLsizei count) {
    if (DrawsEnabled()) glDrawArrays(GL_TRIANGLES, first, count);
}
/// glClear unless draws are off.
inline void IssueClear(GLbitfield mask) {
    if (DrawsEnabled()) glClear(mask);
}
