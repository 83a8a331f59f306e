#pragma once
// Rules that span fields or objects (table sizes against limits, references data must set),
// checked after a file is loaded and before it is used. A broken rule refuses the file with a
// message naming the file and the field's JSON pointer.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/io/DataError.h"

namespace engine {

class Validator {
 public:
  Validator(std::string file, const std::vector<GameObject*>& loaded, const Scene* activeScene)
      : file_(std::move(file)), loaded_(loaded), scene_(activeScene) {}

  // Pointer of the component being checked (set by the loader before each Validate call).
  void SetPointer(std::string p) { pointer_ = std::move(p); }
  const std::string& file() const { return file_; }

  void Require(bool ok, const char* field, const std::string& message) const {
    if (!ok) throw DataError(file_, pointer_ + "/" + field, message);
  }
  template <class T>
  void RequireSize(const std::vector<T>& table, size_t minSize, const char* field, const std::string& why) const {
    Require(table.size() >= minSize, field,
            std::string("\"") + field + "\" needs at least " + std::to_string(minSize) + " entries (" + why +
                "), has " + std::to_string(table.size()));
  }

  // The first `count` entries of a list of references (all by default) must each name an object.
  template <class T>
  void RequireEntriesSet(const std::vector<T>& table, const char* field, size_t count = SIZE_MAX) const {
    for (size_t i = 0; i < count && i < table.size(); ++i)
      Require(static_cast<bool>(table[i]), field,
              std::string("\"") + field + "\" entry " + std::to_string(i) + " is not set");
  }

  // A component of type T among the objects being loaded, else in the active scene.
  template <class T>
  T* Find() const {
    for (GameObject* o : loaded_)
      if (auto* c = o->GetComponent<T>()) return c;
    return scene_ ? scene_->FindObjectOfType<T>() : nullptr;
  }

 private:
  std::string file_;
  std::string pointer_;
  const std::vector<GameObject*>& loaded_;
  const Scene* scene_;
};

}  // namespace engine
