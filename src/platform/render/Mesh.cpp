#include "platform/render/Mesh.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/io/Resources.h"
#include "platform/render/AssetFiles.h"
#include "platform/render/Meshes.h"

namespace engine {

namespace {

std::map<std::string, std::weak_ptr<const Mesh>>& Cache() {
  static std::map<std::string, std::weak_ptr<const Mesh>> cache;
  return cache;
}

uint64_t NextId() {
  static uint64_t last = 0;
  return ++last;
}

void Positive(Reflector& r, const std::string& at, const char* name, float v) {
  if (!(v > 0.0f)) r.Fail(at + "/" + name, std::string("\"") + name + "\" must be positive");
}

void SegmentsInRange(Reflector& r, const std::string& at, const char* name, int v, int lo, int hi) {
  if (v < lo || v > hi)
    r.Fail(at + "/" + name,
           std::string("\"") + name + "\" must be from " + std::to_string(lo) + " to " + std::to_string(hi));
}

// A flat grid's cells for colliding: no larger than kCollisionCell along its longer side.
int CollisionCells(const glm::vec2& size) {
  const float longer = std::max(std::abs(size.x), std::abs(size.y));
  return std::max(1, static_cast<int>(std::ceil(longer / Mesh::kCollisionCell)));
}

MeshData Build(const std::string& shape, Reflector& f, const std::string& at, std::optional<MeshData>& collision) {
  if (shape == "box") {
    glm::vec3 size(1.0f), center(0.0f);
    f.Field("size", size).Field("center", center);
    return meshes::Box(size, center);
  }
  if (shape == "sphere") {
    float radius = 0.5f;
    int segments = 16, rings = 12;
    f.Field("radius", radius).Field("segments", segments).Field("rings", rings);
    Positive(f, at, "radius", radius);
    SegmentsInRange(f, at, "segments", segments, 3, 128);
    SegmentsInRange(f, at, "rings", rings, 2, 128);
    return meshes::Sphere(radius, segments, rings);
  }
  if (shape == "capsule" || shape == "cylinder") {
    float radius = 0.5f, height = 2.0f;
    int segments = 16;
    f.Field("radius", radius).Field("height", height).Field("segments", segments);
    Positive(f, at, "radius", radius);
    Positive(f, at, "height", height);
    SegmentsInRange(f, at, "segments", segments, 3, 128);
    return shape == "capsule" ? meshes::Capsule(radius, height, segments) : meshes::Cylinder(radius, height, segments);
  }
  if (shape == "plane" || shape == "water") {
    glm::vec2 size(shape == "plane" ? 10.0f : 40.0f);
    int subdivisions = shape == "plane" ? 1 : 32;
    f.Field("size", size).Field("subdivisions", subdivisions);
    SegmentsInRange(f, at, "subdivisions", subdivisions, 1, 512);
    if (const int cells = CollisionCells(size); cells < subdivisions) collision = meshes::Plane(size, cells);
    return shape == "plane" ? meshes::Plane(size, subdivisions) : meshes::Water(size, subdivisions);
  }
  if (shape == "hull") {
    meshes::HullParams p;
    f.Field("length", p.length).Field("width", p.width).Field("depth", p.depth).Field("growth", p.growth);
    Positive(f, at, "length", p.length);
    Positive(f, at, "width", p.width);
    Positive(f, at, "depth", p.depth);
    return meshes::Hull(p);
  }
  if (shape == "oar") {
    float length = 1.6f, bladeWidth = 0.22f;
    f.Field("length", length).Field("bladeWidth", bladeWidth);
    Positive(f, at, "length", length);
    return meshes::Oar(length, bladeWidth);
  }
  if (shape == "human") {
    float height = 1.0f;
    f.Field("height", height);
    Positive(f, at, "height", height);
    return meshes::Human(height);
  }
  if (shape == "slide") {
    meshes::SlideParams p;
    f.Field("length", p.length).Field("width", p.width).Field("wallHeight", p.wallHeight);
    f.Field("wallThickness", p.wallThickness).Field("turn", p.turn).Field("drop", p.drop).Field("segments", p.segments);
    Positive(f, at, "length", p.length);
    Positive(f, at, "width", p.width);
    SegmentsInRange(f, at, "segments", p.segments, 1, 256);
    if (std::abs(p.turn) > 180.0f) f.Fail(at + "/turn", "\"turn\" must be within ±180 degrees");
    return meshes::Slide(p);
  }
  if (shape == "ramp") {
    float length = 4.0f, width = 4.0f, height = 1.5f;
    f.Field("length", length).Field("width", width).Field("height", height);
    Positive(f, at, "length", length);
    Positive(f, at, "width", width);
    Positive(f, at, "height", height);
    return meshes::Ramp(length, width, height);
  }
  f.Fail(at + "/shape",
         "unknown mesh shape \"" + shape +
             "\" (expected box, sphere, capsule, cylinder, plane, hull, oar, human, slide, ramp or water)");
}

}  // namespace

void Mesh::Finish() {
  meshes::Bounds(data_, lo_, hi_);
  subMeshCount_ = 1;
  for (uint8_t s : data_.submesh) subMeshCount_ = std::max(subMeshCount_, s + 1);
  id_ = NextId();
}

std::shared_ptr<const Mesh> Mesh::FromJson(const nlohmann::json& j, Reflector& r, const std::string& at) {
  if (j.is_string()) {
    const std::string path = j.get<std::string>();
    if (path.rfind("generated:", 0) == 0) {
      if (auto hit = Cache()[path].lock()) return hit;
      r.Fail(at, "mesh \"" + path + "\" was made in code and no longer exists");
    }
    return LoadAssetFile(Cache(), path, r, at, [&](const json& data, Reflector& fileReader) {
      auto m = std::make_shared<Mesh>(*FromJson(data, fileReader, ""));
      m->desc_ = path;
      return m;
    });
  }
  const std::string key = "inline:" + j.dump();
  if (auto hit = Cache()[key].lock()) return hit;
  auto m = std::make_shared<Mesh>();
  ReadStrict(j, r, at, [&](Reflector& f) {
    std::string shape;
    f.Required("shape", shape);
    m->data_ = Build(shape, f, at, m->collision_);
  });
  m->desc_ = j;
  m->Finish();
  Cache()[key] = m;
  return m;
}

std::shared_ptr<const Mesh> Mesh::FromDescription(const nlohmann::json& desc) {
  AssetLoadContext ctx("<mesh made in code>");
  Reflector r(desc, "", ctx);
  return FromJson(desc, r, "");
}

std::shared_ptr<const Mesh> Mesh::FromData(MeshData data, const std::string& name) {
  auto m = std::make_shared<Mesh>();
  m->data_ = std::move(data);
  m->desc_ = "generated:" + name;
  m->Finish();
  Cache()[m->desc_.get<std::string>()] = m;
  return m;
}

}  // namespace engine
