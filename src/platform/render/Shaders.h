#pragma once
// Shader bodies, kept within GLSL ES 3.00 so phone and browser builds can reuse them; the
// version line is prepended at build time (gl::VersionLine).
namespace engine::shaders {

// Meshes, instanced: per-instance model matrix, colour and blend-shape weight (0..1). Lighting
// and fog are worked out per vertex and only blended per pixel: the software rasterisers that
// draw the tests and phones without a fast GPU pay for every fragment instruction, and the
// game's flat-shaded shapes look the same either way.
inline constexpr const char* kMeshVertex = R"(
precision highp float;
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec3 aMorph;
layout(location = 4) in vec4 iModel0;
layout(location = 5) in vec4 iModel1;
layout(location = 6) in vec4 iModel2;
layout(location = 7) in vec4 iModel3;
layout(location = 8) in vec4 iColor;
layout(location = 9) in float iMorph;
uniform mat4 uViewProj;
uniform float uTime;
uniform int uShading;  // 0 lit, 1 unlit, 2 water
uniform vec3 uLightDir;  // the way the light travels
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uEye;
uniform vec3 uFog;  // start, end, on (0 or 1)
uniform vec3 uSkyTop;
uniform vec3 uFogColor;
out vec2 vUv;
out vec4 vColor;
out vec3 vLight;  // multiplies the surface colour
out vec3 vAdd;    // added after (sky reflection, highlight)
out float vFog;

// Two crossing wave trains; returns the height and its slope (d/dx, d/dz).
vec3 Waves(vec2 p, float t) {
  float a1 = p.x * 0.35 + t * 1.6;
  float a2 = p.y * 0.5 + p.x * 0.2 + t * 2.1;
  float h = sin(a1) * 0.10 + sin(a2) * 0.07;
  float dx = cos(a1) * 0.10 * 0.35 + cos(a2) * 0.07 * 0.2;
  float dz = cos(a2) * 0.07 * 0.5;
  return vec3(h, dx, dz);
}

void main() {
  mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
  vec4 world = model * vec4(aPos + aMorph * iMorph, 1.0);
  vec3 n = normalize(mat3(model) * aNormal);
  if (uShading == 2) {
    vec3 w = Waves(world.xz, uTime);
    world.y += w.x;
    n = normalize(vec3(-w.y, 1.0, -w.z));
  }
  vLight = vec3(1.0);
  vAdd = vec3(0.0);
  if (uShading != 1) {
    float diffuse = max(dot(n, -uLightDir), 0.0);
    // Sky light from above, a little less from the sides and below.
    vLight = uAmbient * (0.8 + 0.2 * n.y) + uLightColor * diffuse;
    if (uShading == 2) {
      vec3 v = normalize(uEye - world.xyz);
      float fresnel = pow(1.0 - max(dot(n, v), 0.0), 3.0) * 0.6;
      vec3 h = normalize(v - uLightDir);
      vLight *= 1.0 - fresnel;
      vAdd = uSkyTop * fresnel + uLightColor * pow(max(dot(n, h), 0.0), 60.0) * 0.5;
    }
  }
  vFog = uFog.z * clamp((length(uEye - world.xyz) - uFog.x) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);
  vUv = aUv;
#ifdef TEXTURED
  vColor = iColor;
#else
  // Without a texture the whole colour is known here; the pixel stage only copies it.
  vColor = vec4(mix(iColor.rgb * vLight + vAdd, uFogColor, vFog), iColor.a);
#endif
  gl_Position = uViewProj * world;
}
)";

inline constexpr const char* kMeshFragment = R"(
precision highp float;
in vec2 vUv;
in vec4 vColor;
in vec3 vLight;
in vec3 vAdd;
in float vFog;
uniform sampler2D uTexture;
uniform vec3 uFogColor;
layout(location = 0) out vec4 fragColor;

void main() {
#ifdef TEXTURED
  vec4 base = vColor * texture(uTexture, vUv);
  fragColor = vec4(mix(base.rgb * vLight + vAdd, uFogColor, vFog), base.a);
#else
  fragColor = vColor;
#endif
}
)";

// The sky: a screen-wide strip of bands whose colours come from the view direction at their
// corners, so each pixel only blends two colours.
inline constexpr const char* kSkyVertex = R"(
precision highp float;
layout(location = 0) in vec2 aPos;
uniform mat4 uInvViewProj;
uniform vec3 uEye;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uBelow;
out vec3 vColor;
void main() {
  vec4 far = uInvViewProj * vec4(aPos, 1.0, 1.0);
  float y = normalize(far.xyz / far.w - uEye).y;
  vColor = y >= 0.0 ? mix(uHorizon, uTop, sqrt(clamp(y * 1.8, 0.0, 1.0)))
                    : mix(uHorizon, uBelow, clamp(-y * 4.0, 0.0, 1.0));
  gl_Position = vec4(aPos, 1.0, 1.0);  // on the far plane: only where nothing else was drawn
}
)";

inline constexpr const char* kSkyFragment = R"(
precision highp float;
in vec3 vColor;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = vec4(vColor, 1.0); }
)";

// Quads: world sprites, text labels, particles, and (with a pixel matrix) the UI canvas. The
// fragment stage is built once per MODE (0 colour, 1 texture, 2 distance-field text, 3 soft
// particle dot): software rasterisers run every branch of a per-pixel switch. Colour and
// texture quads may round their corners: aLocal is the pixel offset from the rectangle's
// centre and aRect holds its half size and corner radius (radius 0: square).
inline constexpr const char* kQuadVertex = R"(
precision highp float;
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aColor2;
layout(location = 4) in vec2 aLocal;
layout(location = 5) in vec4 aRect;
uniform mat4 uMatrix;
out vec2 vUv;
out vec4 vColor;
out vec4 vColor2;
out vec2 vLocal;
out vec4 vRect;
void main() {
  vUv = aUv;
  vColor = aColor;
  vColor2 = aColor2;
  vLocal = aLocal;
  vRect = aRect;
  gl_Position = uMatrix * vec4(aPos, 1.0);
}
)";

inline constexpr const char* kQuadFragment = R"(
precision highp float;
in vec2 vUv;
in vec4 vColor;
in vec4 vColor2;
in vec2 vLocal;
in vec4 vRect;
uniform sampler2D uTexture;
layout(location = 0) out vec4 fragColor;

float RoundedCoverage() {
  if (vRect.z <= 0.0) return 1.0;
  vec2 q = abs(vLocal) - vRect.xy + vec2(vRect.z);
  float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - vRect.z;
  return clamp(0.5 - d, 0.0, 1.0);
}

void main() {
  vec4 c;
#if MODE == 0
  c = vColor;
  c.a *= RoundedCoverage();
#elif MODE == 1
  c = vColor * texture(uTexture, vUv);
  c.a *= RoundedCoverage();
#elif MODE == 2
  // Distance field: 0.5 is the glyph edge; vRect.w is the outline width in field units.
  float d = texture(uTexture, vUv).r;
  float w = max(fwidth(d) * 0.75, 0.002);
  float fill = smoothstep(0.5 - w, 0.5 + w, d);
  float outline = vRect.w > 0.0 ? smoothstep(0.5 - vRect.w - w, 0.5 - vRect.w + w, d) : 0.0;
  vec4 o = vec4(vColor2.rgb, vColor2.a * outline);
  c = mix(o, vColor, fill);
  c.a = max(vColor.a * fill, o.a);
#else
  float r = length(vUv * 2.0 - 1.0);
  c = vColor;
  c.a *= smoothstep(1.0, 0.55, r);
#endif
  if (c.a <= 0.002) discard;
  fragColor = c;
}
)";

// Stretches the offscreen scene over the screen: one screen-wide rectangle, a plain texture
// read (software rasterisers have a fast path for exactly this).
inline constexpr const char* kStretchVertex = R"(
precision highp float;
layout(location = 0) in vec2 aPos;
out vec2 vUv;
void main() {
  vUv = aPos * 0.5 + 0.5;
  gl_Position = vec4(aPos, 0.0, 1.0);
}
)";

inline constexpr const char* kStretchFragment = R"(
precision highp float;
in vec2 vUv;
uniform sampler2D uScene;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = texture(uScene, vUv); }
)";

}  // namespace engine::shaders
