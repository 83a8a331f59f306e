/*
 * Draws a scene with OpenGL. Render picks the size to draw at, DrawScene fills that target with
 * the world, and the screen layer and overlay text go on top at full size. Within DrawScene,
 * SetupView fixes the camera, Gather walks the objects into the shared lists draws, items and
 * canvasSprites, and later steps sort and draw those lists. The lists hold plain pointers to
 * components and cached meshes, so they are good only for the frame that filled them. Init must
 * have succeeded first, and the GL context must be current for Init, Render and destruction.
 */
#include "platform/render/Renderer.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <unordered_map>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/render/Camera.h"
#include "platform/render/DrawLayout.h"
#include "platform/render/Font.h"
#include "platform/render/Gl.h"
#include "platform/render/GlUtil.h"
#include "platform/render/Gpu.h"
#include "platform/render/Image.h"
#include "platform/render/Lighting.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/SceneTarget.h"
#include "platform/render/ScreenPass.h"
#include "platform/render/Shaders.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/render/TextMesh.h"

namespace engine {

namespace {

// Per-instance data of the mesh shader (attribute locations 4 to 9).
struct Instance {
  // PointInstancesAt finds these fields with offsetof, and UploadInstances copies the array to the
  // GPU as it is, so a changed field needs its attribute changed there and in the mesh shader too.
  glm::mat4 model;
  glm::vec4 color;
  float morph;
};

struct GpuMesh {
  GLuint vao = 0, vbo = 0, ibo = 0;
  std::vector<DrawRange> ranges;
  // When set, AddMesh tests each range against the view; otherwise the test of the whole mesh
  // stands for all its ranges.
  bool patched = false;
  // Weak, so that the cache does not keep a mesh alive; its expiry tells CollectMeshes to free the
  // buffers.
  std::weak_ptr<const Mesh> owner;
  glm::vec3 centre{0};
  float radius = 0;
};

struct View {
  glm::mat4 view{1}, proj{1}, viewProj{1};
  glm::vec3 eye{0}, right{1, 0, 0}, up{0, 1, 0}, forward{0, 0, 1};
  glm::vec4 planes[6];
  glm::vec4 clearColor{0.2f, 0.3f, 0.5f, 1};
};

// One run of a mesh's indices with one look, possibly many instances.
struct MeshDraw {
  const GpuMesh* mesh;
  uint32_t first, count;
  GLuint texture;
  int shading;
  bool transparent;
  float distance;
  Instance instance;
};

// A transparent world item (sprite, label, particle system), drawn back to front.
struct WorldItem {
  int layer;
  int order;
  float distance;
  enum class Kind { Sprite, Label, Particles } kind;
  const Component* component;
};

// Model matrix, colour and morph are left out because they vary per instance. A field added here
// must join the comparison in SortDraws too, or equal draws no longer end up side by side.
bool Same(const MeshDraw& a, const MeshDraw& b) {
  return a.mesh == b.mesh && a.first == b.first && a.count == b.count && a.texture == b.texture &&
         a.shading == b.shading;
}

// Takes the frustum planes from the rows of the matrix. Transposing makes m[i] row i, and a point
// is inside when -w <= x <= w in clip space, which gives row 3 plus row 0 for the left plane and
// row 3 minus row 0 for the right; y and z follow alike.
void ExtractPlanes(View& v) {
  const glm::mat4 m = glm::transpose(v.viewProj);
  v.planes[0] = m[3] + m[0];
  v.planes[1] = m[3] - m[0];
  v.planes[2] = m[3] + m[1];
  v.planes[3] = m[3] - m[1];
  v.planes[4] = m[3] + m[2];
  v.planes[5] = m[3] - m[2];
  // Unit normals turn the plane value into a distance in world units, which SphereVisible compares
  // with a radius.
  for (auto& p : v.planes) p /= glm::length(glm::vec3(p));
}

// Rejects a sphere when it lies wholly behind one plane: at distance -3 a radius of 2 is out, at
// -1 it stays. A sphere just off a corner of the view can still pass, which costs a draw but hides
// nothing.
bool SphereVisible(const View& v, const glm::vec3& c, float r) {
  for (const auto& p : v.planes)
    if (glm::dot(glm::vec3(p), c) + p.w < -r) return false;
  return true;
}

// Takes the longest axis, so a bounding sphere stays large enough under uneven scaling: scale (1,
// 3, 1) turns radius 0.5 into 1.5.
float MaxScale(const glm::mat4& m) {
  return std::max({glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2]))});
}

// By registered type name: cheaper than a dynamic_cast per component per type each frame. The
// pointer test is the fast path; equal literals need not share an address across files.
template <class T>
const T* As(const Component* c) {
  // The match is on the exact type name, so a subclass with a name of its own gives null.
  const char* name = c->TypeName();
  return name == T::kTypeName || std::strcmp(name, T::kTypeName) == 0 ? static_cast<const T*>(c) : nullptr;
}

}  // namespace

struct Renderer::Impl {
  // The strip built in Init and the vertex count in DrawSky both follow from this: 33 rows of two
  // vertices, 66 in all.
  static constexpr int kSkyBands = 32;
  // Mesh programs without and with a texture.
  GLuint meshPrograms[2] = {0, 0};
  GLuint skyProgram = 0, skyVao = 0, skyVbo = 0, instanceVbo = 0;
  struct MeshUniforms {
    // Init fills these by position, so the order here must match its list of uniform names.
    GLint viewProj, time, shading, lightDir, lightColor, ambient, eye, fogColor, fog, skyTop;
  } mu[2]{};
  struct SkyUniforms {
    GLint invViewProj, eye, top, horizon, below;
  } su{};
  std::vector<MeshDraw> ordered;  // scratch for OrderBatchesFrontToBack
  // Keyed by mesh id. Adding entries to an unordered_map does not move the existing ones, so
  // pointers held in draws survive later Uploads in the same frame.
  std::unordered_map<uint64_t, GpuMesh> meshes;
  TextureCache textures;
  QuadBatch quads;
  RenderStats stats;
  std::string overlay;
  std::vector<MeshDraw> draws;
  std::vector<Instance> instances;
  std::vector<WorldItem> items;
  std::vector<const SpriteRenderer*> canvasSprites;
  SceneTarget sceneTarget;
  float renderScale = 0.0f;
  int frame = 0;

  ~Impl();
  bool Init(std::string& error);
  const GpuMesh& Upload(const std::shared_ptr<const Mesh>& mesh);
  void CollectMeshes();
  void Render(Scene& scene, glm::ivec2 size);
  void DrawScene(Scene& scene, glm::ivec2 screen, glm::ivec2 target);
  void SetupView(Scene& scene, glm::ivec2 size, View& v);
  void DrawSky(const View& v, const RenderSettings& rs);
  void Gather(Scene& scene, const View& v);
  void AddMesh(const std::shared_ptr<const Mesh>& mesh, const glm::mat4& model,
               const std::vector<std::shared_ptr<const Material>>& materials, float morph, const View& v);
  void DrawMeshes(const View& v, const RenderSettings& rs, const Light* light);
  void SortDraws();
  void OrderBatchesFrontToBack();
  void UploadInstances();
  void SetMeshFrameUniforms(const View& v, const RenderSettings& rs, const Light* light);
  void PointInstancesAt(size_t first);
  void DrawBatches();
  void DrawWorldQuads(const View& v);
  void AddSprite(const SpriteRenderer& s, const View& v);
  void AddLabel(const TextMesh& t, const View& v);
  void AddParticles(const ParticleSystem& p, const View& v);
};

Renderer::Impl::~Impl() {
  for (auto& [id, m] : meshes) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ibo);
  }
  for (GLuint p : meshPrograms)
    if (p) glDeleteProgram(p);
  if (skyProgram) glDeleteProgram(skyProgram);
  if (skyVao) glDeleteVertexArrays(1, &skyVao);
  if (skyVbo) glDeleteBuffers(1, &skyVbo);
  if (instanceVbo) glDeleteBuffers(1, &instanceVbo);
}

// Stops at the first failure and returns false, leaving what was built so far to the destructor.
// Both mesh programs come from the same source; the second is compiled with TEXTURED defined.
bool Renderer::Impl::Init(std::string& error) {
  for (int textured = 0; textured < 2; ++textured) {
    const GLuint p = gl::BuildProgram(textured ? "textured mesh" : "mesh", shaders::kMeshVertex, shaders::kMeshFragment,
                                      error, textured ? "#define TEXTURED\n" : "");
    if (!p) return false;
    meshPrograms[textured] = p;
    auto u = [&](const char* name) { return glGetUniformLocation(p, name); };
    mu[textured] = {u("uViewProj"), u("uTime"), u("uShading"),  u("uLightDir"), u("uLightColor"),
                    u("uAmbient"),  u("uEye"),  u("uFogColor"), u("uFog"),      u("uSkyTop")};
    // glUniform acts on the program in use, so this has to come first. Where a program has no
    // active uTexture, the location is -1 and GL ignores the call.
    glUseProgram(p);
    glUniform1i(u("uTexture"), 0);
  }
  skyProgram = gl::BuildProgram("sky", shaders::kSkyVertex, shaders::kSkyFragment, error);
  if (!skyProgram) return false;
  if (!quads.Init(error)) return false;
  auto s = [&](const char* name) { return glGetUniformLocation(skyProgram, name); };
  su = {s("uInvViewProj"), s("uEye"), s("uTop"), s("uHorizon"), s("uBelow")};
  std::vector<float> strip;
  for (int i = 0; i <= kSkyBands; ++i) {
    const float y = -1.0f + 2.0f * static_cast<float>(i) / kSkyBands;
    strip.insert(strip.end(), {-1.0f, y, 1.0f, y});
  }
  glGenVertexArrays(1, &skyVao);
  glGenBuffers(1, &skyVbo);
  glBindVertexArray(skyVao);
  glBindBuffer(GL_ARRAY_BUFFER, skyVbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(strip.size() * sizeof(float)), strip.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glBindVertexArray(0);
  glGenBuffers(1, &instanceVbo);
  gl::ReleaseCompiler();
  return true;
}

// Builds the buffers on the first call for a mesh id and returns the cached entry afterwards, so
// data changed under the same id would not reach the GPU. The returned reference holds until
// CollectMeshes erases the entry.
const GpuMesh& Renderer::Impl::Upload(const std::shared_ptr<const Mesh>& mesh) {
  auto it = meshes.find(mesh->id());
  if (it != meshes.end()) return it->second;
  const MeshData& d = mesh->data();
  GpuMesh g;
  g.owner = mesh;
  g.centre = (mesh->boundsMin() + mesh->boundsMax()) * 0.5f;
  g.radius = glm::length(mesh->boundsMax() - mesh->boundsMin()) * 0.5f;
  // Interleaved: position, normal, uv, blend shape 0 delta.
  std::vector<float> v;
  // A vertex is 3 + 3 + 2 + 3 = 11 floats, which stride and sizes below must match.
  v.reserve(d.positions.size() * 11);
  for (size_t i = 0; i < d.positions.size(); ++i) {
    // Missing normals point up and missing uvs are 0, so short arrays still fill the fixed layout.
    // The first blend shape, if there is one, needs a delta for every position.
    const glm::vec3 n = i < d.normals.size() ? d.normals[i] : glm::vec3(0, 1, 0);
    const glm::vec2 uv = i < d.uvs.size() ? d.uvs[i] : glm::vec2(0);
    const glm::vec3 m = !d.blendShapes.empty() ? d.blendShapes[0][i] : glm::vec3(0);
    v.insert(v.end(), {d.positions[i].x, d.positions[i].y, d.positions[i].z, n.x, n.y, n.z, uv.x, uv.y, m.x, m.y, m.z});
  }
  DrawLayout layout = LayOutForDrawing(d, mesh->subMeshCount());
  g.ranges = std::move(layout.ranges);
  g.patched = layout.patched;
  const std::vector<uint32_t>& idx = layout.indices;
  glGenVertexArrays(1, &g.vao);
  glGenBuffers(1, &g.vbo);
  glGenBuffers(1, &g.ibo);
  // Attribute pointers and the index buffer binding are stored in the bound vertex array, so it
  // stays bound until they are all set.
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(), GL_STATIC_DRAW);
  const GLsizei stride = 11 * sizeof(float);
  const GLint sizes[] = {3, 3, 2, 3};
  size_t offset = 0;
  for (GLuint loc = 0; loc < 4; ++loc) {
    glEnableVertexAttribArray(loc);
    glVertexAttribPointer(loc, sizes[loc], GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
    offset += static_cast<size_t>(sizes[loc]) * sizeof(float);
  }
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)), idx.data(),
               GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
  // Locations 4 to 7 are the matrix columns, 8 the colour and 9 the morph. Divisor 1 steps them
  // once per instance. Their pointers wait for PointInstancesAt, as each batch starts elsewhere in
  // the instance buffer.
  for (GLuint loc = 4; loc <= 9; ++loc) {
    glEnableVertexAttribArray(loc);
    glVertexAttribDivisor(loc, 1);
  }
  glBindVertexArray(0);
  return meshes.emplace(mesh->id(), std::move(g)).first->second;
}

// Frees GPU meshes whose CPU meshes are gone (a reloaded scene builds new meshes).
void Renderer::Impl::CollectMeshes() {
  // Must run before Gather: erasing an entry leaves pointers to it dangling, and Gather begins by
  // clearing last frame's draws.
  for (auto it = meshes.begin(); it != meshes.end();)
    if (it->second.owner.expired()) {
      glDeleteVertexArrays(1, &it->second.vao);
      glDeleteBuffers(1, &it->second.vbo);
      glDeleteBuffers(1, &it->second.ibo);
      it = meshes.erase(it);
    } else {
      ++it;
    }
}

void Renderer::Impl::SetupView(Scene& scene, glm::ivec2 size, View& v) {
  const float aspect = size.y > 0 ? static_cast<float>(size.x) / static_cast<float>(size.y) : 0.5625f;
  if (Camera* cam = Camera::MainIn(&scene)) {
    v.view = cam->ViewMatrix();
    v.proj = cam->ProjectionMatrix(aspect);
    const Transform* t = cam->transform();
    v.eye = t->position();
    v.right = t->right();
    v.up = t->up();
    v.forward = t->forward();
    v.clearColor = cam->clearColor;
  } else {
    // No camera: look at the origin from behind and above, so a scene still shows something.
    v.eye = glm::vec3(0, 6, -12);
    v.forward = glm::normalize(-v.eye);
    v.right = glm::normalize(glm::cross(glm::vec3(0, 1, 0), v.forward));
    v.up = glm::cross(v.forward, v.right);
    // The inverse of the camera's pose puts the view along +z, while glm::perspective looks down
    // -z, so the scale flips z to suit. This mirroring is why DrawScene sets clockwise front
    // faces.
    v.view = glm::scale(glm::mat4(1), glm::vec3(1, 1, -1)) *
             glm::inverse(
                 glm::mat4(glm::vec4(v.right, 0), glm::vec4(v.up, 0), glm::vec4(v.forward, 0), glm::vec4(v.eye, 1)));
    v.proj = glm::perspective(glm::radians(60.0f), aspect, 0.3f, 1000.0f);
  }
  v.viewProj = v.proj * v.view;
  ExtractPlanes(v);
}

void Renderer::Impl::DrawSky(const View& v, const RenderSettings& rs) {
  if (!rs.sky) return;
  // Drawn after the opaque meshes on the far plane, so covered pixels are never shaded.
  glEnable(GL_DEPTH_TEST);
  // Equal depth must pass, since the sky sits at the far plane's depth, the same value the buffer
  // was cleared to.
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glUseProgram(skyProgram);
  const glm::mat4 inv = glm::inverse(v.viewProj);
  glUniformMatrix4fv(su.invViewProj, 1, GL_FALSE, &inv[0][0]);
  glUniform3fv(su.eye, 1, &v.eye[0]);
  glUniform3fv(su.top, 1, &rs.skyTop[0]);
  glUniform3fv(su.horizon, 1, &rs.skyHorizon[0]);
  const glm::vec3 below = rs.fog ? glm::vec3(rs.fogColor) : glm::vec3(rs.skyHorizon);
  glUniform3fv(su.below, 1, &below[0]);
  glBindVertexArray(skyVao);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 2 * (kSkyBands + 1));
  glBindVertexArray(0);
  // DrawWorldQuads and the next frame's meshes are drawn without setting the depth function here,
  // so they rely on GL_LESS being put back.
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  ++stats.drawCalls;
}

// Culls the whole mesh first, then its ranges if it is patched, and appends a draw for each
// visible run of one slot. The upload comes before the cull because the bounds are kept in the
// cached GPU entry.
void Renderer::Impl::AddMesh(const std::shared_ptr<const Mesh>& mesh, const glm::mat4& model,
                             const std::vector<std::shared_ptr<const Material>>& materials, float morph,
                             const View& v) {
  const GpuMesh& g = Upload(mesh);
  // Bounds grow with the morph, so cull against the widest shape.
  const glm::vec3 centre = glm::vec3(model * glm::vec4(g.centre, 1));
  if (!SphereVisible(v, centre, g.radius * MaxScale(model))) {
    ++stats.culled;
    return;
  }
  const float distance = glm::length(centre - v.eye);
  const float scale = MaxScale(model);
  auto inView = [&](const DrawRange& r) {
    return !g.patched || SphereVisible(v, glm::vec3(model * glm::vec4(r.centre, 1)), r.radius * scale);
  };
  for (size_t r = 0; r < g.ranges.size();) {
    if (!inView(g.ranges[r])) {
      ++r;
      continue;
    }
    // Neighbouring patches of one slot in view follow each other in the index buffer: one draw.
    const DrawRange& first = g.ranges[r];
    // Take three ranges of 300 indices in one slot, the third out of view: the first two become
    // one draw of 600, and the outer loop then steps over the third.
    uint32_t count = first.count;
    for (++r; r < g.ranges.size() && g.ranges[r].slot == first.slot && inView(g.ranges[r]); ++r)
      count += g.ranges[r].count;
    const Material& m = PickMaterial(materials, first.slot);
    const GLuint tex = textures.Get(m.texture);
    // Alpha this close to 1 counts as opaque, which keeps such meshes in the batched part that
    // writes depth.
    const bool transparent = m.color.w < 0.999f;
    draws.push_back(
        {&g, first.first, count, tex, static_cast<int>(m.shading), transparent, distance, {model, m.color, morph}});
  }
  ++stats.instances;
}

void Renderer::Impl::Gather(Scene& scene, const View& v) {
  draws.clear();
  items.clear();
  canvasSprites.clear();
  for (const auto& owned : scene.objects()) {
    const GameObject* o = owned.get();
    if (o->IsDestroying() || !o->activeInHierarchy()) continue;
    // The two components may come in either order, so the pair is drawn after the loop; with
    // several of one type the last one counts.
    const MeshFilter* filter = nullptr;
    const MeshRenderer* meshRenderer = nullptr;
    for (const auto& c : o->components()) {
      const Component* comp = c.get();
      if (auto* f = As<MeshFilter>(comp)) filter = f;
      if (auto* mr = As<MeshRenderer>(comp)) meshRenderer = mr;
      // Weights run to 100 while the morph is a fraction, so 50 becomes 0.5. Shape 0 is the one
      // Upload stores in the vertices.
      if (auto* smr = As<SkinnedMeshRenderer>(comp); smr && smr->mesh)
        AddMesh(smr->mesh, o->transform()->localToWorldMatrix(), smr->materials(), smr->GetBlendShapeWeight(0) / 100.0f,
                v);
      if (auto* s = As<SpriteRenderer>(comp); s && s->sprite) {
        // Sprites the screen pass claims are left to Render, which hands them to drawLayer after
        // the world. Without the callback, every sprite is a world item.
        if (const auto& screen = CurrentScreenPass(); screen.isOnScreenLayer && screen.isOnScreenLayer(*s))
          canvasSprites.push_back(s);
        else
          items.push_back({s->sortingLayerValue(), s->sortingOrder, glm::length(o->transform()->position() - v.eye),
                           WorldItem::Kind::Sprite, s});
      }
      if (auto* t = As<TextMesh>(comp); t && !t->text.empty())
        items.push_back({0, 0, glm::length(o->transform()->position() - v.eye), WorldItem::Kind::Label, t});
      if (auto* p = As<ParticleSystem>(comp); p && p->particleCount() > 0)
        items.push_back({0, 0, glm::length(o->transform()->position() - v.eye), WorldItem::Kind::Particles, p});
    }
    if (filter && meshRenderer && filter->mesh)
      AddMesh(filter->mesh, o->transform()->localToWorldMatrix(), meshRenderer->materials(), 0.0f, v);
  }
}

// Software rasterisers gain most from depth rejection: opaque batches go nearest first (by their
// nearest instance), water last as it lies under everything. Batches stay contiguous.
void Renderer::Impl::OrderBatchesFrontToBack() {
  struct Batch {
    size_t begin, end;
    bool water;
    float nearest;
  };
  std::vector<Batch> batches;
  size_t opaqueEnd = 0;
  // Relies on SortDraws having put equal draws side by side and the transparent ones at the end.
  for (size_t i = 0; i < draws.size() && !draws[i].transparent;) {
    size_t j = i + 1;
    float nearest = draws[i].distance;
    while (j < draws.size() && !draws[j].transparent && Same(draws[i], draws[j]))
      nearest = std::min(nearest, draws[j++].distance);
    batches.push_back({i, j, draws[i].shading == static_cast<int>(Material::Shading::Water), nearest});
    opaqueEnd = i = j;
  }
  // A batch with instances at 9 and 4 metres has nearest 4, so it goes before one at 6 metres; a
  // water batch waits behind both, however near.
  std::stable_sort(batches.begin(), batches.end(), [](const Batch& a, const Batch& b) {
    if (a.water != b.water) return !a.water;
    return a.nearest < b.nearest;
  });
  ordered.clear();
  ordered.reserve(draws.size());
  for (const Batch& b : batches) ordered.insert(ordered.end(), draws.begin() + b.begin, draws.begin() + b.end);
  // The transparent tail is copied unchanged, since blending needs its far-to-near order.
  ordered.insert(ordered.end(), draws.begin() + opaqueEnd, draws.end());
  draws.swap(ordered);
}

void Renderer::Impl::SortDraws() {
  // Opaque first, grouped so equal meshes and looks become one instanced draw; transparent
  // ones after, far to near.
  std::stable_sort(draws.begin(), draws.end(), [](const MeshDraw& a, const MeshDraw& b) {
    if (a.transparent != b.transparent) return !a.transparent;
    if (a.transparent) return a.distance > b.distance;
    if (a.mesh != b.mesh) return a.mesh < b.mesh;
    if (a.first != b.first) return a.first < b.first;
    if (a.count != b.count) return a.count < b.count;
    if (a.texture != b.texture) return a.texture < b.texture;
    return a.shading < b.shading;
  });
  OrderBatchesFrontToBack();
}

// Runs after SortDraws, so that instance i is that of draws[i] and a batch is one unbroken stretch
// of the buffer.
void Renderer::Impl::UploadInstances() {
  instances.clear();
  for (const auto& d : draws) instances.push_back(d.instance);
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances.size() * sizeof(Instance)), instances.data(),
               GL_STREAM_DRAW);
}

// The view, light, fog and sky, the same for every mesh of the frame, in both mesh programs.
void Renderer::Impl::SetMeshFrameUniforms(const View& v, const RenderSettings& rs, const Light* light) {
  const glm::vec3 lightDir =
      light ? glm::normalize(light->transform()->forward()) : glm::normalize(glm::vec3(-0.3f, -1, 0.5f));
  const glm::vec3 lightColor = light ? glm::vec3(light->color) * light->intensity : glm::vec3(1, 0.97f, 0.9f);
  const glm::vec3 fog(rs.fogStart, rs.fogEnd, rs.fog ? 1.0f : 0.0f);
  for (int p = 0; p < 2; ++p) {
    const MeshUniforms& u = mu[p];
    glUseProgram(meshPrograms[p]);
    glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, &v.viewProj[0][0]);
    glUniform1f(u.time, Time::time());
    glUniform3fv(u.lightDir, 1, &lightDir[0]);
    glUniform3fv(u.lightColor, 1, &lightColor[0]);
    glUniform3fv(u.ambient, 1, &rs.ambientColor[0]);
    glUniform3fv(u.eye, 1, &v.eye[0]);
    glUniform3fv(u.fogColor, 1, &rs.fogColor[0]);
    glUniform3fv(u.fog, 1, &fog[0]);
    glUniform3fv(u.skyTop, 1, &rs.skyTop[0]);
    // Resets the shading left from last frame, to match the zeros DrawBatches starts from.
    glUniform1i(u.shading, 0);
  }
}

// Points the per-instance attributes (model matrix, colour, blend weight) at the instance buffer
// from instance `first` on, for the mesh whose vertex array is bound.
void Renderer::Impl::PointInstancesAt(size_t first) {
  // glVertexAttribPointer records whichever buffer is bound at the time of the call.
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
  const size_t base = first * sizeof(Instance);
  // A mat4 attribute takes four locations, one per column, here at byte offsets 0, 16, 32 and 48
  // from the matrix.
  for (GLuint c = 0; c < 4; ++c)
    glVertexAttribPointer(4 + c, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                          reinterpret_cast<const void*>(base + offsetof(Instance, model) + c * sizeof(glm::vec4)));
  glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                        reinterpret_cast<const void*>(base + offsetof(Instance, color)));
  glVertexAttribPointer(9, 1, GL_FLOAT, GL_FALSE, sizeof(Instance),
                        reinterpret_cast<const void*>(base + offsetof(Instance, morph)));
}

// One instanced draw per run of equal opaque draws, one per transparent draw; blending (and no
// depth writes) from the first transparent one on.
void Renderer::Impl::DrawBatches() {
  // SetMeshFrameUniforms leaves the textured program in use, so 1 is what GL has at this point. A
  // change to the order of its loop must be matched here.
  int program = 1;
  int shading[2] = {0, 0};
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  bool blending = false;
  for (size_t i = 0; i < draws.size();) {
    size_t j = i + 1;
    while (j < draws.size() && !draws[i].transparent && Same(draws[i], draws[j])) ++j;
    const MeshDraw& d = draws[i];
    // Happens once at most, because SortDraws puts the transparent draws last. With depth writes
    // off, a transparent surface does not hide another one drawn after it.
    if (d.transparent && !blending) {
      blending = true;
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glDepthMask(GL_FALSE);
    }
    const int wanted = d.texture ? 1 : 0;
    if (wanted != program) glUseProgram(meshPrograms[program = wanted]);
    // Uniform values belong to a program, so the last shading sent is remembered for each of the
    // two.
    if (d.shading != shading[program]) glUniform1i(mu[program].shading, shading[program] = d.shading);
    if (d.texture) glBindTexture(GL_TEXTURE_2D, d.texture);
    glBindVertexArray(d.mesh->vao);
    PointInstancesAt(i);
    // The start is a byte offset: index 600 is byte 2400. With i at 3 and j at 7 this draws 4
    // instances, beginning with instance 3.
    glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(d.count), GL_UNSIGNED_INT,
                            reinterpret_cast<const void*>(d.first * sizeof(uint32_t)), static_cast<GLsizei>(j - i));
    ++stats.drawCalls;
    i = j;
  }
  glBindVertexArray(0);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

void Renderer::Impl::DrawMeshes(const View& v, const RenderSettings& rs, const Light* light) {
  SortDraws();
  if (draws.empty()) return;
  UploadInstances();
  SetMeshFrameUniforms(v, rs, light);
  DrawBatches();
}

void Renderer::Impl::AddSprite(const SpriteRenderer& s, const View& v) {
  const Transform* t = s.transform();
  const glm::vec2 half = s.sprite->worldSize() * 0.5f;
  glm::vec3 corners[4];
  if (s.billboard) {
    const glm::vec3 scale = t->lossyScale();
    const glm::vec3 r = v.right * half.x * scale.x, u = v.up * half.y * scale.y, c = t->position();
    corners[0] = c - r + u, corners[1] = c + r + u, corners[2] = c + r - u, corners[3] = c - r - u;
  } else {
    const glm::mat4& m = t->localToWorldMatrix();
    const glm::vec2 local[4] = {{-half.x, half.y}, {half.x, half.y}, {half.x, -half.y}, {-half.x, -half.y}};
    for (int i = 0; i < 4; ++i) corners[i] = glm::vec3(m * glm::vec4(local[i], 0, 1));
  }
  QuadStyle style;
  style.mode = QuadMode::Texture;
  style.color = s.color;
  quads.Add(textures.Get(s.sprite->imagePtr()), corners, {0, 0}, {1, 1}, style);
}

void Renderer::Impl::AddLabel(const TextMesh& text, const View& v) {
  Font& font = Font::Default();
  const TextLayout layout = text.Layout();
  const Transform* t = text.transform();
  glm::vec3 origin, axisX, axisY;
  if (text.faceCamera) {
    const glm::vec3 scale = t->lossyScale();
    origin = t->position(), axisX = v.right * scale.x, axisY = v.up * scale.y;
  } else {
    const glm::mat4& m = t->localToWorldMatrix();
    origin = glm::vec3(m[3]), axisX = glm::vec3(m[0]), axisY = glm::vec3(m[1]);
  }
  QuadStyle style;
  style.mode = QuadMode::Text;
  style.color = text.color;
  style.color2 = text.outlineColor;
  style.outline = OutlineInField(font, text.outline);
  const GLuint atlas = textures.FontAtlas(font);
  for (const GlyphQuad& q : layout.quads) {
    // Label space is y up: min is the bottom-left corner.
    auto at = [&](float x, float y) { return origin + axisX * x + axisY * y; };
    const glm::vec3 corners[4] = {at(q.min.x, q.max.y), at(q.max.x, q.max.y), at(q.max.x, q.min.y),
                                  at(q.min.x, q.min.y)};
    // Corner 0 is the top of the glyph, at max.y, so the y texture coordinates go in swapped, with
    // uv1.y first.
    quads.Add(atlas, corners, {q.uv0.x, q.uv1.y}, {q.uv1.x, q.uv0.y}, style);
  }
}

void Renderer::Impl::AddParticles(const ParticleSystem& p, const View& v) {
  // World-space particles are stored in world coordinates; the others are relative to the emitter
  // and follow it through its matrix.
  const glm::mat4 m = p.worldSpace ? glm::mat4(1) : p.transform()->localToWorldMatrix();
  QuadStyle style;
  style.mode = QuadMode::Dot;
  for (const Particle& particle : p.particles()) {
    const glm::vec3 c = glm::vec3(m * glm::vec4(particle.position, 1));
    const float h = p.SizeOf(particle) * 0.5f;
    const glm::vec3 r = v.right * h, u = v.up * h;
    const glm::vec3 corners[4] = {c - r + u, c + r + u, c + r - u, c - r - u};
    style.color = p.ColorOf(particle);
    quads.Add(0, corners, {0, 0}, {1, 1}, style);
  }
}

void Renderer::Impl::DrawWorldQuads(const View& v) {
  if (items.empty()) return;
  // Layer wins over order and order over distance, so a far sprite on a higher layer covers a near
  // one on a lower layer.
  std::stable_sort(items.begin(), items.end(), [](const WorldItem& a, const WorldItem& b) {
    if (a.layer != b.layer) return a.layer < b.layer;
    if (a.order != b.order) return a.order < b.order;
    return a.distance > b.distance;
  });
  quads.Begin(v.viewProj);
  for (const WorldItem& item : items) switch (item.kind) {
      case WorldItem::Kind::Sprite:
        AddSprite(*static_cast<const SpriteRenderer*>(item.component), v);
        break;
      case WorldItem::Kind::Label:
        AddLabel(*static_cast<const TextMesh*>(item.component), v);
        break;
      case WorldItem::Kind::Particles:
        AddParticles(*static_cast<const ParticleSystem*>(item.component), v);
        break;
    }
  stats.quads += quads.quadCount();
  glEnable(GL_DEPTH_TEST);
  // Meshes in front still hide the quads, while the quads blend over each other in sorted order.
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Quads may be seen from behind, or be wound the other way after a negative scale.
  glDisable(GL_CULL_FACE);
  stats.drawCalls += quads.Flush();
  glDepthMask(GL_TRUE);
}

void Renderer::Impl::Render(Scene& scene, glm::ivec2 size) {
  const auto start = std::chrono::steady_clock::now();
  stats = {};
  if (++frame % 120 == 0) {
    CollectMeshes();
    textures.Collect();
  }
  const glm::ivec2 sceneSize = SceneSize(size, renderScale);
  // The target is bound only if the sizes differ. If Bind fails, the scene is drawn at full size
  // straight to the screen.
  const bool offscreen = sceneSize != size && sceneTarget.Bind(sceneSize, NeedsSmoothing(sceneSize, size));
  stats.sceneSize = offscreen ? sceneSize : size;
  stats.screenSize = size;
  // The full size gives the picture its shape and sceneSize gives the pixel count, so rounding in
  // the smaller target does not change the framing.
  DrawScene(scene, size, stats.sceneSize);
  if (offscreen) {
    sceneTarget.Resolve(size);
    ++stats.drawCalls;
  }

  glViewport(0, 0, size.x, size.y);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // Alpha gets its own factors so an opaque target stays opaque: source 0.5 over 1 gives 0.5 + 1 *
  // 0.5 = 1, where GL_SRC_ALPHA as the source factor would give 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  UiPainter painter{quads, textures, Font::Default()};
  const ScreenPass& screen = CurrentScreenPass();
  if (screen.drawLayer) stats.drawCalls += screen.drawLayer(scene, size, painter, canvasSprites, stats.quads);
  if (!overlay.empty() && screen.drawOverlayText) stats.drawCalls += screen.drawOverlayText(overlay, size, painter);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  stats.cpuMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The world (meshes, sky, sprites, labels, particles) into the bound framebuffer of `target`
// pixels, framed for the `screen`'s shape.
void Renderer::Impl::DrawScene(Scene& scene, glm::ivec2 screen, glm::ivec2 target) {
  View v;
  SetupView(scene, screen, v);
  static const RenderSettings kDefaults;
  const RenderSettings* rs = scene.FindObjectOfType<RenderSettings>();
  if (!rs) rs = &kDefaults;
  const Light* light = scene.FindObjectOfType<Light>();

  glViewport(0, 0, target.x, target.y);
  // glClear obeys the depth mask, so with the mask off the old depths would stay.
  glDepthMask(GL_TRUE);
  // The sky fills every pixel no mesh covers, so its colour clear would only be written over.
  if (rs->sky) {
    glClear(GL_DEPTH_BUFFER_BIT);
  } else {
    glClearColor(v.clearColor.x, v.clearColor.y, v.clearColor.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }

  // The camera's view matrix mirrors z, so front faces come out clockwise on screen.
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);
  // Gather needs the planes and eye from SetupView. The sky is tested against depths the meshes
  // wrote, and the quads blend over both, so they come last.
  Gather(scene, v);
  DrawMeshes(v, *rs, light);
  DrawSky(v, *rs);
  DrawWorldQuads(v);
}

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
Renderer::~Renderer() = default;
bool Renderer::Init(std::string& error) { return impl_->Init(error); }
void Renderer::Render(Scene& scene, glm::ivec2 size) { impl_->Render(scene, size); }
int Renderer::drawCalls() const { return impl_->stats.drawCalls; }
const RenderStats& Renderer::stats() const { return impl_->stats; }
void Renderer::SetRenderScale(float scale) { impl_->renderScale = std::max(scale, 0.0f); }
float Renderer::renderScale() const {
  // Reports the ratio the last frame was really drawn at, not the value that was set: 960 of 1920
  // pixels gives 0.5. While sceneSize.x is 0 the answer is 1.
  const RenderStats& s = impl_->stats;
  return s.sceneSize.x > 0 ? static_cast<float>(s.sceneSize.x) / static_cast<float>(s.screenSize.x) : 1.0f;
}
void Renderer::SetOverlayText(std::string text) { impl_->overlay = std::move(text); }

}  // namespace engine
