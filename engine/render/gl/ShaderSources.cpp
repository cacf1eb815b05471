/*
 * Holds the GLSL bodies as plain strings with no version line of their own, and `source` puts the
 * header of the build's GL flavour in front. The bodies pair up through their in and out names:
 * the scene vertex stage feeds both the lit and the unlit fragment stage, while the depth,
 * particle and UI stages have their own partners. Attribute locations are fixed in the text, so
 * the vertex layouts set up elsewhere have to agree with them. A change to a varying has to be
 * made in both stages of a pair.
 */
#include "engine/render/gl/ShaderSources.h"

namespace engine::glsl {

// The version directive has to be the first thing in a shader, so a body must not bring one.
// `body` must not be null, and `vertex` changes nothing in the text: both stages get the same
// header.
std::string source(const char* body, bool vertex) {
#ifdef SKIRMISH_GLES
    // GLSL ES has no default float precision in fragment shaders, so without this header the plain
    // `float` and `vec` declarations in the fragment bodies would not compile.
    std::string s = "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                    "precision mediump sampler2DArrayShadow;\n";
    (void)vertex;
#else
    // Version 3.30 is the first core version that accepts `layout(location = n)` on vertex inputs,
    // which the vertex bodies rely on.
    std::string s = "#version 330 core\n";
    (void)vertex;
#endif
    return s + body;
}

// The model matrix arrives as four columns in locations 3 to 6. Dividing the normal by the squared
// scale keeps it square to stretched surfaces: with scale (2, 1, 1), normal (1, 1, 0) becomes
// (0.25, 1, 0), then (0.5, 1, 0), at right angles to the stretched tangent (2, -1, 0). The result
// is not unit length, so the fragment stage normalises it. No axis may have zero scale.
const char* const sceneVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 iModel0;
layout(location = 4) in vec4 iModel1;
layout(location = 5) in vec4 iModel2;
layout(location = 6) in vec4 iModel3;
layout(location = 7) in vec4 iColor;
uniform mat4 uViewProjection;
uniform float uLinearColor;   // lit: hand the colour on in linear light
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
flat out vec4 vColor;
void main() {
    mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
    vec4 world = model * vec4(aPosition, 1.0);
    // For a rotation times a scale, M S^-2 is the inverse transpose: right for stretched parts.
    mat3 m = mat3(model);
    vec3 scale2 = vec3(dot(m[0], m[0]), dot(m[1], m[1]), dot(m[2], m[2]));
    vNormal = m * (aNormal / scale2);
    vWorld = world.xyz;
    vUv = aUv;
    vColor = uLinearColor > 0.5 ? vec4(pow(max(iColor.rgb, vec3(0.0)), vec3(2.2)), iColor.a) : iColor;
    gl_Position = uViewProjection * world;
}
)";

// Works in linear light and encodes to sRGB at the very end, so `uLinearColor` must be on in the
// vertex stage. The cascade is picked by view depth, then capped: with two cascades a depth past
// all the ends gives 3, capped to 1. Points outside the map count as lit, and shadows fade over
// the last 15% of the distance, from 42.5 to 50 for a distance of 50. Back faces flip their
// normal, so both sides of a surface are lit.
const char* const litFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
flat in vec4 vColor;           // linear
out vec4 fragColor;
uniform vec3 uCameraPosition;
uniform vec3 uCameraForward;
uniform vec3 uSunDirection;    // toward the sun
uniform vec3 uSunColor;        // linear, intensity included
uniform vec3 uAmbientSky;      // linear
uniform vec3 uAmbientGround;   // linear
uniform vec3 uFogColor;        // linear
uniform vec2 uFogRange;        // start, end; end <= start: no fog
uniform sampler2D uTexture;
uniform float uUseTexture;
uniform float uReceiveShadows;
uniform int uCascadeCount;     // 0: no shadows
uniform mat4 uShadowMatrix[4]; // world -> shadow-map texture space
uniform vec4 uCascadeEnds;     // view depth where each cascade ends
uniform vec4 uNormalOffset;    // world offset along the normal per cascade
uniform float uShadowStrength;
uniform float uShadowDistance;
uniform float uShadowSoft;
uniform vec2 uShadowTexel;
uniform mediump sampler2DArrayShadow uShadowMap;

vec3 toLinear(vec3 c) { return pow(max(c, vec3(0.0)), vec3(2.2)); }
vec3 toSrgb(vec3 c) { return pow(max(c, vec3(0.0)), vec3(1.0 / 2.2)); }

float sampleShadow(int cascade, vec3 world, vec3 normal) {
    vec4 p = uShadowMatrix[cascade] * vec4(world + normal * uNormalOffset[cascade], 1.0);
    vec3 s = p.xyz / p.w;
    if (s.x <= 0.0 || s.x >= 1.0 || s.y <= 0.0 || s.y >= 1.0 || s.z >= 1.0) return 1.0;
    float layer = float(cascade);
    if (uShadowSoft < 0.5) return texture(uShadowMap, vec4(s.xy, layer, s.z));
    // Four taps on a rotated grid, each a bilinear 2 x 2 comparison: a soft edge about three
    // texels wide for the price of four lookups.
    vec2 t = uShadowTexel;
    float lit = texture(uShadowMap, vec4(s.xy + vec2(-0.6, -1.4) * t, layer, s.z));
    lit += texture(uShadowMap, vec4(s.xy + vec2(1.4, -0.6) * t, layer, s.z));
    lit += texture(uShadowMap, vec4(s.xy + vec2(0.6, 1.4) * t, layer, s.z));
    lit += texture(uShadowMap, vec4(s.xy + vec2(-1.4, 0.6) * t, layer, s.z));
    return lit * 0.25;
}

float shadowFactor(vec3 normal) {
    if (uCascadeCount == 0 || uReceiveShadows < 0.5) return 1.0;
    float depth = dot(vWorld - uCameraPosition, uCameraForward);
    if (depth > uShadowDistance) return 1.0;
    int cascade = 0;
    if (depth > uCascadeEnds.x) cascade = 1;
    if (depth > uCascadeEnds.y) cascade = 2;
    if (depth > uCascadeEnds.z) cascade = 3;
    cascade = min(cascade, uCascadeCount - 1);
    float lit = sampleShadow(cascade, vWorld, normal);
    float fade = smoothstep(uShadowDistance * 0.85, uShadowDistance, depth);
    return mix(lit, 1.0, fade);
}

void main() {
    vec3 albedo = vColor.rgb;
    if (uUseTexture > 0.5) albedo *= toLinear(texture(uTexture, vUv).rgb);
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    float ndl = max(dot(n, uSunDirection), 0.0);
    float shadow = ndl > 0.0 ? shadowFactor(n) : 1.0;
    float sun = ndl * (1.0 - uShadowStrength * (1.0 - shadow));
    vec3 ambient = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5);
    vec3 toEye = normalize(uCameraPosition - vWorld);
    vec3 halfway = normalize(uSunDirection + toEye);
    float h = max(dot(n, halfway), 0.0);
    float h2 = h * h, h4 = h2 * h2, h8 = h4 * h4, h32 = h8 * h8 * h8 * h8;
    float specular = h32 * h8 * 0.10 * sun;  // h^40, a soft highlight
    vec3 color = albedo * (uSunColor * sun + ambient) + uSunColor * specular;
    if (uFogRange.y > uFogRange.x) {
        float f = clamp((length(vWorld - uCameraPosition) - uFogRange.x) / (uFogRange.y - uFogRange.x), 0.0, 1.0);
        color = mix(color, uFogColor, f * f * (3.0 - 2.0 * f));
    }
    fragColor = vec4(toSrgb(color), 1.0);
}
)";

// Does no gamma conversion, so it expects the colour as sRGB, with `uLinearColor` off. `uOpaque`
// forces alpha to 1, which keeps a texture's alpha out of the target in opaque passes.
const char* const unlitFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
flat in vec4 vColor;
out vec4 fragColor;
uniform sampler2D uTexture;
uniform float uUseTexture;
uniform float uOpaque;
void main() {
    vec4 c = vColor;
    if (uUseTexture > 0.5) c *= texture(uTexture, vUv);
    fragColor = vec4(c.rgb, uOpaque > 0.5 ? 1.0 : c.a);
}
)";

// Uses the same locations as `sceneVertex` for position and matrix columns, so one mesh and
// instance layout can feed both.
const char* const depthVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 3) in vec4 iModel0;
layout(location = 4) in vec4 iModel1;
layout(location = 5) in vec4 iModel2;
layout(location = 6) in vec4 iModel3;
uniform mat4 uViewProjection;
void main() {
    gl_Position = uViewProjection * (mat4(iModel0, iModel1, iModel2, iModel3) * vec4(aPosition, 1.0));
}
)";

// Neither discards nor writes depth itself: the depth comes from the rasterised position, and a
// texture's transparent parts still cast solid shadows.
const char* const depthFragment = R"(
out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";

// Turns the corner by the spin before spreading it along the camera's right and up axes, so the
// quad always faces the camera. Corners reach 0.5 each way, which makes the size a full edge
// length: size 2 reaches 1 to each side. The texture coordinates use the unturned corner, so the
// picture spins with the quad.
const char* const particleVertex = R"(
layout(location = 0) in vec2 aCorner;      // -0.5 ... 0.5
layout(location = 3) in vec4 iPositionSize; // world centre, size
layout(location = 4) in vec4 iColor;
layout(location = 5) in float iSpin;
uniform mat4 uViewProjection;
uniform vec3 uCameraRight;
uniform vec3 uCameraUp;
out vec2 vUv;
out vec4 vColor;
void main() {
    float c = cos(iSpin), s = sin(iSpin);
    vec2 corner = vec2(c * aCorner.x - s * aCorner.y, s * aCorner.x + c * aCorner.y) * iPositionSize.w;
    vec3 world = iPositionSize.xyz + uCameraRight * corner.x + uCameraUp * corner.y;
    vUv = aCorner + 0.5;
    vColor = iColor;
    gl_Position = uViewProjection * vec4(world, 1.0);
}
)";

const char* const particleFragment = R"(
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
uniform sampler2D uTexture;
uniform float uAdditive;
void main() {
    vec4 c = vColor * texture(uTexture, vUv);
    fragColor = uAdditive > 0.5 ? vec4(c.rgb * c.a, 1.0) : c;
}
)";

// The matrix alone decides between pixels and world metres, so one program serves both kinds of
// canvas.
const char* const uiVertex = R"(
layout(location = 0) in vec3 aPosition;   // pixels (screen canvases) or world metres
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProjection;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

const char* const uiFragment = R"(
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
uniform sampler2D uTexture;
uniform float uAlphaOnly;   // text: the atlas holds coverage in its red channel
void main() {
    vec4 t = texture(uTexture, vUv);
    fragColor = uAlphaOnly > 0.5 ? vec4(vColor.rgb, vColor.a * t.r) : vColor * t;
}
)";

}  // namespace engine::glsl
