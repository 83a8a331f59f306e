/*
 * Builds shared meshes from a shape description, a resource path or ready-made data, and finds
 * live ones again through a weak cache. Finish must run once the geometry is in place, since it
 * derives bounds, slot count and id from it.
 */
#include "platform/render/Mesh.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/io/Resources.h"
#include "platform/render/AssetFiles.h"
#include "platform/render/Meshes.h"
#include "platform/render/ShapeRegistry.h"

namespace engine {

namespace {

std::map<std::string, std::weak_ptr<const Mesh>>& Cache() {
  static std::map<std::string, std::weak_ptr<const Mesh>> cache;
  return cache;
}

// Counts from 1, so the default id 0 marks a mesh that Finish has not seen.
uint64_t NextId() {
  static uint64_t last = 0;
  return ++last;
}

}  // namespace

void Mesh::Finish() {
  meshes::Bounds(data_, lo_, hi_);
  subMeshCount_ = 1;
  // The highest index decides: slots 0 and 2 alone give a count of 3, and an empty list leaves 1.
  for (uint8_t s : data_.submesh) subMeshCount_ = std::max(subMeshCount_, s + 1);
  id_ = NextId();
}

std::shared_ptr<const Mesh> Mesh::FromJson(const nlohmann::json& j, Reflector& r, const std::string& at) {
  if (j.is_string()) {
    const std::string path = j.get<std::string>();
    // Such a name holds no recipe for the geometry, so it resolves only while the mesh is still
    // alive.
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
    // Gives the shape builder access to collision_; while that stays empty, collisionData falls
    // back to data_.
    ShapeFields fields{f, at, m->collision_};
    m->data_ = ShapeRegistry::Get().Build(shape, fields);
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
  // Reusing a name redirects later lookups to the new mesh, while holders of the old one keep it.
  Cache()[m->desc_.get<std::string>()] = m;
  return m;
}

}  // namespace engine
