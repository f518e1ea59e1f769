// Uniform locations are looked up once per program and name: each program answers with its own.
#include "RenderFixture.h"
#include "engine/render/GL.h"

namespace {

const char* kFragment = R"GLSL(
out vec4 oColor;
void main() { oColor = vec4(1.0); }
)GLSL";

// Two programs whose vertex uniforms sit in different places.
const char* kVertexAB = R"GLSL(
uniform vec4 uA;
uniform vec4 uB;
layout(location = 0) in vec3 aPos;
void main() { gl_Position = vec4(aPos, 1.0) + uA * 0.5 + uB * 0.25; }
)GLSL";
const char* kVertexB = R"GLSL(
uniform vec4 uB;
uniform mat4 uPad;
layout(location = 0) in vec3 aPos;
void main() { gl_Position = uPad * vec4(aPos, 1.0) + uB; }
)GLSL";

class UniformCacheTest : public OffscreenEngineTest {};

TEST_F(UniformCacheTest, EachProgramAnswersWithItsOwnLocations) {
    std::string error;
    GLuint first = BuildProgram("first", kVertexAB, kFragment, error);
    ASSERT_NE(first, 0u) << error;
    const GLint b1 = glGetUniformLocation(first, "uB");
    EXPECT_EQ(Uniform(first, "uB"), b1);
    EXPECT_EQ(Uniform(first, "uB"), b1);  // now from the cache
    EXPECT_EQ(Uniform(first, "uMissing"), -1);
    glDeleteProgram(first);

    GLuint second = BuildProgram("second", kVertexB, kFragment, error);
    ASSERT_NE(second, 0u) << error;
    ASSERT_NE(second, 0u) << error;
    EXPECT_EQ(Uniform(second, "uB"), glGetUniformLocation(second, "uB"));
    EXPECT_EQ(Uniform(second, "uA"), -1);
    // The same name in another buffer is the same uniform.
    const std::string name = "uPad";
    EXPECT_EQ(Uniform(second, name.c_str()), glGetUniformLocation(second, "uPad"));
    glDeleteProgram(second);
}

}  // namespace
