#pragma once
// Rules that span fields or objects (table sizes against limits, references data must set),
// checked after a file is loaded and before it is used. A broken rule refuses the file with a
// message naming the file and the field's JSON pointer.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/DataError.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"

namespace engine {

class Validator {
 public:
  // `objectPointers` (when given) holds the JSON pointer of each loaded object, in the same order.
  Validator(std::string file, const std::vector<GameObject*>& loaded, const Scene* activeScene,
            const std::vector<std::string>* objectPointers = nullptr)
      : file_(std::move(file)), loaded_(loaded), scene_(activeScene), objectPointers_(objectPointers) {}

  // Pointer of the component being checked (set by the loader before each Validate call).
  void SetPointer(std::string p) { pointer_ = std::move(p); }
  const std::string& file() const { return file_; }

  void Require(bool ok, const char* field, const std::string& message) const {
    if (!ok) throw DataError(file_, pointer_ + "/" + field, message);
  }
  // A rule on a field of another component: the message points at that field when the component
  // is among the objects being loaded, else at the component being checked.
  void RequireOf(const Component& owner, bool ok, const char* field, const std::string& message) const {
    if (ok) return;
    const std::string at = PointerOf(owner);
    throw DataError(file_, (at.empty() ? pointer_ : at) + "/" + field, message);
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
    if (T* c = FindLoaded<T>()) return c;
    return scene_ ? scene_->FindObjectOfType<T>() : nullptr;
  }
  // Among the objects being loaded only (a rule about the file itself, whatever runs now).
  template <class T>
  T* FindLoaded() const {
    for (GameObject* o : loaded_)
      if (auto* c = o->GetComponent<T>()) return c;
    return nullptr;
  }

 private:
  std::string PointerOf(const Component& c) const {
    if (!objectPointers_) return {};
    for (size_t i = 0; i < loaded_.size() && i < objectPointers_->size(); ++i) {
      if (loaded_[i] != c.gameObject()) continue;
      const auto& comps = loaded_[i]->components();
      for (size_t k = 0; k < comps.size(); ++k)
        if (comps[k].get() == &c) return (*objectPointers_)[i] + "/components/" + std::to_string(k);
    }
    return {};
  }

  std::string file_;
  std::string pointer_;
  const std::vector<GameObject*>& loaded_;
  const Scene* scene_;
  const std::vector<std::string>* objectPointers_;
};

}  // namespace engine
