// The look of the town: procedural surface patterns, a sun with soft shadows, sky-and-ground
// ambient light and distance haze that melts into the horizon colour.
#include "engine/render/Shaders.h"

// Shared by the fragment shaders below: the mesh shader calls both functions, the sky only the
// tone curve, the effects only the haze, so meshes and effects fade at the same rate with
// distance. The curve maps 0 to 0 and levels off near 2.51 / 2.43, about 1.03, which is why it
// needs the clamp. With a fog start of 100 and a density of 0.01, a point 200 away gets 1 -
// exp(-1), about 63 percent haze. Each vertex shader's outputs must keep the names and types its
// fragment partner reads.
const char* const kFragmentCommon = R"GLSL(
uniform float uExposure;
uniform float uFogStart;
uniform float uFogDensity;
// Filmic curve: keeps a sunlit red a red instead of clipping it to a flat blob.
vec3 tonemap(vec3 x) {
    x *= uExposure;
    return clamp((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
}
// Share of the haze colour at a distance: none up to uFogStart, then thickening.
float haze(float dist) {
    return clamp(1.0 - exp(-max(dist - uFogStart, 0.0) * uFogDensity), 0.0, 1.0);
}
)GLSL";

// The model matrix arrives per instance as four columns, while normals go through a matrix of
// their own and are renormalised. Column lengths give the object's scale: a unit cube scaled to 10
// x 3 x 1 spans 10 pattern units along x, and since pattern position and normal stay in object
// space, the pattern moves and turns with the object. The shadow lookup point is pushed out along
// the normal so that a lit surface does not shadow itself; the drawn position is not moved.
// Locations must agree with MeshAttrib.
const char* const kMeshVertexShader = R"GLSL(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 iModel0;
layout(location = 4) in vec4 iModel1;
layout(location = 5) in vec4 iModel2;
layout(location = 6) in vec4 iModel3;
layout(location = 7) in vec4 iNormal0;
layout(location = 8) in vec4 iNormal1;
layout(location = 9) in vec4 iNormal2;  // w: 1 when the instance receives shadows

uniform mat4 uViewProj;
uniform mat4 uShadowMatrix;
uniform float uShadowNormalOffset;

out vec3 vWorldPos;
out vec3 vNormal;
out vec3 vPatternPos;
out vec3 vObjectNormal;
out vec2 vUV;
out vec4 vShadowPos;
out float vReceive;

void main() {
    mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
    vec4 world = model * vec4(aPosition, 1.0);
    vec3 n = normalize(mat3(iNormal0.xyz, iNormal1.xyz, iNormal2.xyz) * aNormal);
    vWorldPos = world.xyz;
    vNormal = n;
    // Patterns live on the object, sized in world units so a long wall gets more bricks.
    vec3 scale = vec3(length(iModel0.xyz), length(iModel1.xyz), length(iModel2.xyz));
    vPatternPos = aPosition * scale;
    vObjectNormal = aNormal;
    vUV = aUV;
    vShadowPos = uShadowMatrix * vec4(world.xyz + n * uShadowNormalOffset, 1.0);
    vReceive = iNormal2.w;
    gl_Position = uViewProj * world;
}
)GLSL";

// Surface colour comes first, then light, haze and last the tone curve, so haze mixes with untoned
// light. Pattern detail fades by how many pattern units a pixel covers: full up to 0.35, half at
// 0.775, only the mean from 1.2, where the noise is skipped. fbm divides by 0.875, the sum of its
// weights, to stay within 0 to 1. Points outside the shadow map count as lit; inside, four
// comparisons are averaged and fade out over the last 15 percent of uShadowDistance. Roughness 1
// makes gloss 0, so no highlight remains. Emission ignores sun and shadow.
const char* const kMeshFragmentShader = R"GLSL(
in vec3 vWorldPos;
in vec3 vNormal;
in vec3 vPatternPos;
in vec3 vObjectNormal;
in vec2 vUV;
in vec4 vShadowPos;
in float vReceive;
out vec4 fragColor;

uniform vec4 uColor;
uniform vec4 uSecondColor;
uniform vec3 uEmission;
uniform int uPattern;
uniform float uScale;
uniform float uRoughness;
uniform int uUnlit;

uniform vec3 uCameraPos;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
uniform vec3 uFogColor;
uniform int uShadowOn;
uniform float uShadowStrength;
uniform float uShadowTexel;
uniform float uShadowDistance;
uniform sampler2DShadow uShadowMap;


float hash3(vec3 p) {
    p = fract(p * 0.3183099 + vec3(0.1, 0.2, 0.3));
    p *= 17.0;
    return fract(p.x * p.y * p.z * (p.x + p.y + p.z));
}

float noise3(vec3 x) {
    vec3 i = floor(x);
    vec3 f = fract(x);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(mix(hash3(i), hash3(i + vec3(1, 0, 0)), f.x),
                   mix(hash3(i + vec3(0, 1, 0)), hash3(i + vec3(1, 1, 0)), f.x), f.y),
               mix(mix(hash3(i + vec3(0, 0, 1)), hash3(i + vec3(1, 0, 1)), f.x),
                   mix(hash3(i + vec3(0, 1, 1)), hash3(i + vec3(1, 1, 1)), f.x), f.y), f.z);
}

// Three octaves: a fourth is finer than the pixels of a phone screen at the usual distances.
float fbm(vec3 p) {
    float a = 0.5, s = 0.0;
    for (int i = 0; i < 3; ++i) {
        s += a * noise3(p);
        p = p * 2.03 + vec3(1.7, 9.2, 3.1);
        a *= 0.5;
    }
    return s / 0.875;
}

// The two coordinates of the box face the surface points out of.
vec2 facePlane(vec3 p, vec3 n) {
    vec3 a = abs(n);
    if (a.y >= a.x && a.y >= a.z) return p.xz;
    if (a.x >= a.z) return vec2(p.z, p.y);
    return p.xy;
}

// Woodland-style blotches from two noise fields: base, second colour, dark and light patches.
vec3 camo(float n1, float n2) {
    vec3 c = uColor.rgb;
    c = mix(c, uSecondColor.rgb, step(0.52, n1));
    c = mix(c, mix(uColor.rgb, uSecondColor.rgb, 0.5) * 0.45, step(0.6, n2));
    c = mix(c, mix(uColor.rgb, vec3(0.85, 0.8, 0.68), 0.45), step(n1, 0.3) * step(n2, 0.45));
    return c;
}

// What a pattern averages to from afar: distant surfaces get it instead of the noise, which
// would only shimmer there (and costs the most on slow GPUs).
vec3 patternMean() {
    if (uPattern == 1 || uPattern == 3) return mix(uColor.rgb, uSecondColor.rgb, 0.4) * 0.9;
    if (uPattern == 2 || uPattern == 9 || uPattern == 10 || uPattern == 11) return mix(uColor.rgb, uSecondColor.rgb, 0.5);
    if (uPattern == 4) return mix(uColor.rgb, uSecondColor.rgb, 0.1);
    if (uPattern == 5) return mix(uColor.rgb, uSecondColor.rgb, 0.45);
    if (uPattern == 6) return mix(uColor.rgb, uSecondColor.rgb, 0.22);
    if (uPattern == 8) return mix(uColor.rgb, uSecondColor.rgb, 0.12);
    return uColor.rgb;
}

vec3 patternDetail(vec3 p, inout float roughness, inout float metal) {
    if (uPattern == 1) return camo(fbm(p * 1.3), fbm(p * 1.3 + vec3(17.3, 5.1, 8.7)));
    if (uPattern == 2) {
        float s = fract((p.x + p.y * 0.35 + p.z * 0.6) * 2.0);
        float w = fwidth(s) * 1.5 + 0.001;
        return mix(uColor.rgb, uSecondColor.rgb, smoothstep(0.5 - w, 0.5 + w, s) - smoothstep(1.0 - w, 1.0, s));
    }
    if (uPattern == 3) {
        vec3 q = floor(p * 7.0) / 7.0;
        return camo(fbm(q * 1.3), fbm(q * 1.3 + vec3(11.0, 3.0, 7.0)));
    }
    if (uPattern == 4) {
        float streak = noise3(vec3(p.x * 48.0, p.y * 3.0, p.z * 3.0));
        vec3 base = uColor.rgb * (0.82 + 0.3 * streak);
        return mix(base, uSecondColor.rgb, smoothstep(0.72, 0.9, fbm(p * 3.0)) * 0.6);
    }
    if (uPattern == 5) {
        vec2 q = facePlane(p, vObjectNormal);
        float rings = fract((q.x * 0.6 + fbm(p * vec3(1.5, 6.0, 1.5)) * 1.2) * 5.0);
        return mix(uColor.rgb, uSecondColor.rgb, smoothstep(0.25, 0.75, rings) * 0.85);
    }
    if (uPattern == 6) {
        vec2 q = facePlane(p, vObjectNormal) / vec2(0.5, 0.22);
        float row = floor(q.y);
        q.x += mod(row, 2.0) * 0.5;
        vec2 f = fract(q);
        float h = hash3(vec3(floor(q), 3.0));
        float mortar = max(step(f.x, 0.05), step(f.y, 0.1));
        return mix(uColor.rgb * (0.82 + 0.3 * h), uSecondColor.rgb, mortar);
    }
    if (uPattern == 8) {
        float speck = noise3(p * 14.0);
        vec3 base = uColor.rgb * (0.8 + 0.35 * speck);
        return mix(base, uSecondColor.rgb, smoothstep(0.55, 0.75, fbm(p * 0.35)) * 0.5);
    }
    if (uPattern == 9) {
        float c = mod(floor(p.x) + floor(p.y) + floor(p.z), 2.0);
        return mix(uColor.rgb, uSecondColor.rgb, c);
    }
    if (uPattern == 10) {
        vec3 base = mix(uColor.rgb, uSecondColor.rgb, smoothstep(0.3, 0.7, fbm(p * 0.6)));
        return base * (0.85 + 0.3 * noise3(p * 9.0));
    }
    if (uPattern == 11) return mix(uColor.rgb, uSecondColor.rgb, smoothstep(0.3, 0.7, fbm(p * 2.0)));
    return uColor.rgb;
}

vec3 surfaceColor(out float alpha, out float roughness, out float metal) {
    vec3 p = vPatternPos * uScale;
    alpha = uColor.a;
    roughness = uRoughness;
    metal = 0.0;
    if (uPattern == 4) {
        roughness *= 0.55;
        metal = 1.0;
    } else if (uPattern == 7) {
        roughness = min(roughness, 0.08);
    }
    if (uPattern == 0 || uPattern == 7) return uColor.rgb;
    // Pattern units covered by one pixel: past about one, the detail is finer than the screen.
    float footprint = length(fwidth(p));
    float detail = 1.0 - smoothstep(0.35, 1.2, footprint);
    vec3 mean = patternMean();
    if (detail <= 0.0) return mean;
    return mix(mean, patternDetail(p, roughness, metal), detail);
}

float shadowFactor(float viewDistance) {
    if (uShadowOn == 0 || vReceive < 0.5) return 1.0;
    vec3 p = vShadowPos.xyz / vShadowPos.w * 0.5 + 0.5;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    float t = uShadowTexel * 1.2;
    float s = texture(uShadowMap, vec3(p.xy + vec2(-t, -t), p.z));
    s += texture(uShadowMap, vec3(p.xy + vec2(t, -t), p.z));
    s += texture(uShadowMap, vec3(p.xy + vec2(-t, t), p.z));
    s += texture(uShadowMap, vec3(p.xy + vec2(t, t), p.z));
    s *= 0.25;
    // Fade out toward the end of the shadowed range instead of a hard edge.
    return mix(s, 1.0, smoothstep(0.85, 1.0, viewDistance / uShadowDistance));
}

void main() {
    float alpha, roughness, metal;
    vec3 albedo = surfaceColor(alpha, roughness, metal);
    vec3 toCamera = uCameraPos - vWorldPos;
    float dist = length(toCamera);
    vec3 color;
    if (uUnlit != 0) {
        color = albedo + uEmission;
    } else {
        vec3 N = normalize(vNormal);
        if (!gl_FrontFacing) N = -N;
        vec3 L = -uSunDir;
        vec3 V = toCamera / max(dist, 1e-4);
        float ndl = max(dot(N, L), 0.0);
        float lit = shadowFactor(dist);
        float sunVisible = 1.0 - uShadowStrength * (1.0 - lit);
        vec3 ambient = mix(uAmbientGround, uAmbientSky, N.y * 0.5 + 0.5);
        vec3 H = normalize(L + V);
        float shininess = mix(96.0, 6.0, roughness);
        float gloss = (1.0 - roughness) * (1.0 - roughness);
        vec3 specColor = mix(vec3(0.35), albedo * 1.4, metal);
        vec3 spec = specColor * gloss * pow(max(dot(N, H), 0.0), shininess) * ndl * sunVisible;
        float diffuseScale = mix(1.0, 0.55, metal);
        color = albedo * diffuseScale * (ambient + uSunColor * ndl * sunVisible) + spec * uSunColor + uEmission;
        if (uPattern == 7) {
            // Glass: the sky shows in it at grazing angles.
            float fresnel = pow(1.0 - max(dot(N, V), 0.0), 3.0);
            color = mix(color, uAmbientSky * 1.1, fresnel * 0.6);
            alpha = mix(alpha, 1.0, fresnel * 0.5);
        }
    }
    color = mix(color, uFogColor, haze(dist));
    fragColor = vec4(tonemap(color), alpha);
}
)GLSL";

// Reads the same position and instance matrix slots as the mesh shader, so one vertex layout
// serves both. The world position must be computed the same way in both, or shadows would shift
// away from the objects that cast them. Normals and texture coordinates are not needed here.
const char* const kShadowVertexShader = R"GLSL(
layout(location = 0) in vec3 aPosition;
layout(location = 3) in vec4 iModel0;
layout(location = 4) in vec4 iModel1;
layout(location = 5) in vec4 iModel2;
layout(location = 6) in vec4 iModel3;
uniform mat4 uViewProj;
void main() {
    gl_Position = uViewProj * (mat4(iModel0, iModel1, iModel2, iModel3) * vec4(aPosition, 1.0));
}
)GLSL";

// The constant colour carries no information; a shadow lookup compares depth, which the rasteriser
// supplies without any code here.
const char* const kShadowFragmentShader = R"GLSL(
out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)GLSL";

// Needs no vertex buffer: IDs 0, 1 and 2 give (-1,-1), (3,-1) and (-1,3), whose long edge passes
// exactly through the corner (1,1). With z equal to w the depth is 1, so against a depth buffer
// cleared to 1 the test must accept equal values for the sky to appear.
const char* const kSkyVertexShader = R"GLSL(
out vec2 vNdc;
void main() {
    // One triangle that covers the viewport, at the far plane.
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    vNdc = p;
    gl_Position = vec4(p, 1.0, 1.0);
}
)GLSL";

// Carries each pixel back to the far plane, divides by w and subtracts the camera position to get
// the view ray. Its height picks the gradient: above the horizon toward uSkyTop, below it toward
// uSkyGround, which is reached in full at a height of -0.25. The branch and the clamps keep the
// base of each pow from going negative. The sun disc is full within about 1.4 degrees of the sun's
// direction and gone at about 2, with a wide, faint glow around it; uSunDisc scales both.
const char* const kSkyFragmentShader = R"GLSL(
in vec2 vNdc;
out vec4 fragColor;
uniform mat4 uInvViewProj;
uniform vec3 uCameraPos;
uniform vec3 uSkyTop;
uniform vec3 uSkyHorizon;
uniform vec3 uSkyGround;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform float uSunDisc;

void main() {
    vec4 far = uInvViewProj * vec4(vNdc, 1.0, 1.0);
    vec3 dir = normalize(far.xyz / far.w - uCameraPos);
    float h = dir.y;
    vec3 c = h >= 0.0 ? mix(uSkyHorizon, uSkyTop, pow(h, 0.55))
                      : mix(uSkyHorizon, uSkyGround, pow(min(-h * 4.0, 1.0), 0.7));
    float sd = max(dot(dir, -uSunDir), 0.0);
    c += uSunColor * uSunDisc * (smoothstep(0.9994, 0.9997, sd) * 2.5 + pow(sd, 16.0) * 0.18);
    fragColor = vec4(tonemap(c), 1.0);
}
)GLSL";

// Positions are already in world space, so there is no model matrix, and the same value is passed
// on for the haze distance.
const char* const kEffectVertexShader = R"GLSL(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aShape;
layout(location = 2) in vec4 aColor;
layout(location = 3) in float aAdditive;
uniform mat4 uViewProj;
out vec2 vShape;
out vec4 vColor;
out float vAdditive;
out vec3 vWorldPos;
void main() {
    vShape = aShape;
    vColor = aColor;
    vAdditive = aAdditive;
    vWorldPos = aPosition;
    gl_Position = uViewProj * vec4(aPosition, 1.0);
}
)GLSL";

// The output is premultiplied, so blending must add the colour as it is and scale the background
// by one minus alpha. With a = 0.5, an ordinary sprite covers half of what is behind it, while a
// fully additive one adds half its colour and covers nothing. Haze treats them differently:
// ordinary sprites drift toward the fog colour, but additive ones fade out, since adding fog
// colour would make distant glows brighter. Opacity is full up to a shape radius of 0.55 and zero
// from 1.
const char* const kEffectFragmentShader = R"GLSL(
in vec2 vShape;
in vec4 vColor;
in float vAdditive;
in vec3 vWorldPos;
out vec4 fragColor;
uniform vec3 uCameraPos;
uniform vec3 uFogColor;
void main() {
    // Soft round sprites; a streak has shape.x = 0 so only its width is softened.
    float a = vColor.a * (1.0 - smoothstep(0.55, 1.0, length(vShape)));
    float dist = length(uCameraPos - vWorldPos);
    float fog = haze(dist);
    vec3 c = mix(vColor.rgb, uFogColor, fog * (1.0 - vAdditive));
    a *= 1.0 - fog * vAdditive;
    // Premultiplied: an additive glow writes no coverage, so it only brightens.
    fragColor = vec4(c * a, a * (1.0 - vAdditive));
}
)GLSL";

// Maps pixels to clip space with the origin at the bottom left and y upward: on an 800 x 600
// screen (0,0) becomes (-1,-1) and (400,300) the centre. uScreen must be in the same units as
// aPosition and not zero.
const char* const kUIVertexShader = R"GLSL(
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUV;
out vec4 vColor;
void main() {
    vUV = aUV;
    vColor = aColor;
    gl_Position = vec4(aPosition / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)GLSL";

const char* const kUIFragmentShader = R"GLSL(
in vec2 vUV;
in vec4 vColor;
out vec4 fragColor;
uniform sampler2D uTexture;
uniform int uMode;
void main() {
    vec4 t = texture(uTexture, vUV);
    if (uMode == 1) {
        // Glyph atlas: coverage in the red channel, rasterized at the size it is shown.
        fragColor = vec4(vColor.rgb, vColor.a * t.r);
    } else {
        fragColor = t * vColor;
    }
}
)GLSL";
