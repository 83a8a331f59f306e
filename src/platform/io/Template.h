#pragma once
// An object template: a parsed, checked tree of object data that can be instantiated many times.
//
// Object data: {"name", "tag", "layer", "active", "transform": {"position", "rotation", "scale"},
//               "components": [{"type": "T", "enabled": true, ...fields}], "children": [...]}
// or {"template": "templates/X", ...same keys as overrides, "overrides": [{"path": "child/path",
//     "type": "T", ...fields}]}, which instantiates another template with changes.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

class Scene;
class GameObject;
class Transform;

class Template {
 public:
  Template(std::string path, std::string file, nlohmann::json root,
           std::vector<std::shared_ptr<const void>> assets = {})
      : path_(std::move(path)), file_(std::move(file)), root_(std::move(root)), assets_(std::move(assets)) {}
  const std::string& path() const { return path_; }  // resource path, e.g. "templates/Human"
  const std::string& file() const { return file_; }  // file name shown in messages
  const nlohmann::json& root() const { return root_; }  // expanded: nested templates resolved

 private:
  std::string path_;
  std::string file_;
  nlohmann::json root_;
  // The shared assets (sprites, materials, meshes) its data names, loaded when it was checked
  // and held here, so instances do not load them again.
  std::vector<std::shared_ptr<const void>> assets_;
};

}  // namespace engine
