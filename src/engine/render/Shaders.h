// GLSL sources (without the version line, see ShaderPrelude).
#pragma once

/// Functions every fragment shader may use (tone curve, haze), put between prelude and source.
extern const char* const kFragmentCommon;
extern const char* const kMeshVertexShader;
extern const char* const kMeshFragmentShader;
extern const char* const kShadowVertexShader;
extern const char* const kShadowFragmentShader;
extern const char* const kSkyVertexShader;
extern const char* const kSkyFragmentShader;
extern const char* const kEffectVertexShader;
extern const char* const kEffectFragmentShader;
extern const char* const kUIVertexShader;
extern const char* const kUIFragmentShader;

/// Vertex attribute slots shared by the mesh and shadow programs.
enum MeshAttrib { kAttrPosition = 0, kAttrNormal = 1, kAttrUV = 2, kAttrModel0 = 3, kAttrNormalMat0 = 7 };
