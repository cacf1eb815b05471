#pragma once
// GLSL sources of the renderer's programs. They are written in the common subset of GLSL 3.30
// core and GLSL ES 3.00; `source` puts the right version line (and ES precisions) on top.

#include <string>

namespace engine::glsl {

std::string source(const char* body, bool vertex);

extern const char* const sceneVertex;    ///< meshes with per-instance matrix and colour
extern const char* const litFragment;    ///< sun, shadows, hemispheric ambient, fog, gamma
extern const char* const unlitFragment;  ///< flat colour (and texture) with alpha
extern const char* const depthVertex;    ///< shadow-map casters
extern const char* const depthFragment;
extern const char* const particleVertex; ///< camera-facing quads, one instance per particle
extern const char* const particleFragment;
extern const char* const uiVertex;       ///< 2D or world-space UI quads, colour per vertex
extern const char* const uiFragment;     ///< images (RGBA textures) and text (one-channel atlas)

}  // namespace engine::glsl
