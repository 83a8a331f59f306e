#pragma once
// Field reflection: each component and record declares its data fields once, in Reflect().
// The same declaration loads from JSON (strictly: unknown fields, wrong types, missing required
// values and numbers outside their declared range are errors naming the file and JSON pointer),
// saves to JSON, clones, keeps a copy of the values to put back later (pooled instances), and
// describes the fields (names, ranges, which are required) to tests and fuzzers.
#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/DataError.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"

namespace engine {

using json = nlohmann::json;
class Template;

// A bit mask of physics layers, stored in data as a list of layer names (or a plain integer).
struct LayerMask {
  uint32_t value = 0;
  bool Contains(int layer) const { return layer >= 0 && layer < 32 && (value >> layer) & 1u; }
};

// A reference to an object template by resource path ("templates/Human").
struct TemplateRef {
  std::string path;
  std::shared_ptr<const Template> tmpl;
  explicit operator bool() const { return static_cast<bool>(tmpl); }
  const Template& operator*() const { return *tmpl; }
};

// How references in the data being read are found: by path in a file, or by object id in a clone.
class LoadContext {
 public:
  virtual ~LoadContext() = default;
  std::string file;
  // Resolves {"ref": "a/b"} (or {"id": N} for clones); null when absent. `scope` is the
  // template instance the reference was written in (paths are relative to it), if any.
  virtual GameObject* ResolveObject(const json& refValue, GameObject* scope) = 0;
  GameObject* scope = nullptr;  // the template instance being read now
  // Encodes an object reference when saving (clones use ids).
  virtual json EncodeObject(const GameObject* obj) const;
  // Fixups run once every object of the file exists, before the build returns (so they may
  // point into the data being read).
  std::vector<std::function<void()>> fixups;
  // When set, shared assets (sprites, materials, meshes) read through this context are kept
  // here too: a template's check holds them, so its instances find them loaded.
  std::vector<std::shared_ptr<const void>>* keepAlive = nullptr;
  int LayerByName(const std::string& name) const;
  std::shared_ptr<const Template> LoadTemplate(const std::string& path, const std::string& pointer) const;
};

// The reflected fields of components as they were when kept, put back on demand: a pooled
// instance returns to the values it was built with. Putting them back allocates nothing unless a
// field (a string, a list) now holds less room than its kept value needs.
class FieldSnapshot {
 public:
  void Keep(Component& component);
  void Restore() const {
    for (const auto& f : fields_) f->Restore();
  }
  size_t size() const { return fields_.size(); }

 private:
  friend class Reflector;
  struct Kept {
    virtual ~Kept() = default;
    virtual void Restore() const = 0;
  };
  template <class T>
  struct KeptValue final : Kept {
    KeptValue(T& field) : at(&field), value(field) {}
    void Restore() const override { *at = value; }
    T* at;
    T value;
  };
  template <class T>
  void KeepField(T& field) {
    fields_.push_back(std::make_unique<KeptValue<T>>(field));
  }
  std::vector<std::unique_ptr<Kept>> fields_;
};

// The values a number may take, declared with its field: both ends included. A list or vector
// of numbers holds each entry to it.
struct Range {
  double min;
  double max;
  bool Holds(double v) const { return v >= min && v <= max; }
  // For a value stored as X: the ends are rounded to X first, so data written as an end (0.0001
  // read into a float) is inside.
  template <class X>
  bool HoldsStored(X v) const {
    return v >= static_cast<X>(min) && v <= static_cast<X>(max);
  }
  std::string Describe() const;  // "from 0.001 to 1000"
};

// Ranges shared by fields of one kind, wherever they are declared.
inline constexpr Range kPlaceRange{-1e6, 1e6};      // positions and offsets, in metres
inline constexpr Range kShapeSizeRange{1e-3, 1e5};  // collider sizes and radii, in metres
inline constexpr Range kScaleRange{1e-3, 1e5};      // an object's scale, per axis
inline constexpr Range kDragRange{0, 1e4};

// What a range can hold: a number (or an enumeration's value), a vector of numbers, a list of numbers.
template <class T>
concept RangedNumber = std::is_arithmetic_v<T> || std::is_enum_v<T>;
template <class T>
concept RangedList = !std::is_same_v<T, std::string> && requires(const T& t) {
  { t[0] } -> std::convertible_to<double>;
  t.size();
}
&&RangedNumber<std::remove_cvref_t<typename T::value_type>>;
template <class T>
concept Rangeable = RangedNumber<T> || RangedList<T> || std::is_same_v<T, glm::vec2> || std::is_same_v<T, glm::vec3> ||
    std::is_same_v<T, glm::vec4>;

// One declared field, as Describe mode lists it.
struct FieldInfo {
  const char* name;
  bool required = false;
  std::optional<Range> range;
  size_t minEntries = 0;  // a table's least length
};

class Reflector {
 public:
  enum class Mode { Load, Save, Keep, Describe };

  // Load mode: reads fields from `in`, an object at `pointer` of ctx.file.
  Reflector(const json& in, std::string pointer, LoadContext& ctx)
      : mode_(Mode::Load), in_(&in), pointer_(std::move(pointer)), ctx_(&ctx) {}
  // Save mode: writes fields into `out`.
  Reflector(json& out, LoadContext* ctx) : mode_(Mode::Save), out_(&out), ctx_(ctx) {}
  // Keep mode: copies each field's value into `snapshot`.
  explicit Reflector(FieldSnapshot& snapshot) : mode_(Mode::Keep), snapshot_(&snapshot) {}
  // Describe mode: lists the declared fields into `fields`, touching no value.
  explicit Reflector(std::vector<FieldInfo>& fields) : mode_(Mode::Describe), described_(&fields) {}

  bool loading() const { return mode_ == Mode::Load; }
  const std::string& pointer() const { return pointer_; }
  LoadContext& context() { return *ctx_; }

  // Field names are string literals: they are kept (as pointers) until RejectUnknown.
  template <class T>
  Reflector& Field(const char* name, T& value);
  // A number (or numbers) held to `range`.
  template <Rangeable T>
  Reflector& Field(const char* name, T& value, Range range);
  // A field the data must set.
  template <class T>
  Reflector& Required(const char* name, T& value);
  template <Rangeable T>
  Reflector& Required(const char* name, T& value, Range range);
  // A table the data must fill with at least `minSize` entries.
  template <class T>
  Reflector& Table(const char* name, std::vector<T>& value, size_t minSize);

  // After Reflect in load mode: every key of the object must have been declared.
  void RejectUnknown(std::initializer_list<const char*> alsoAllowed = {}) const;

  [[noreturn]] void Fail(const std::string& at, const std::string& message) const {
    throw DataError(ctx_ ? ctx_->file : std::string(), at, message);
  }
  std::string PointerOf(const char* name) const { return pointer_ + "/" + name; }

 private:
  template <class T>
  bool LoadField(const char* name, T& value);
  template <class T>
  Reflector& Declare(const char* name, T& value, bool required, std::optional<Range> range);
  template <class T>
  void CheckRange(const char* name, const T& value, const Range& range) const;
  [[noreturn]] void FailRange(const std::string& at, const char* name, double found, const Range& range) const;
  void NoteSeen(const char* name) {
    if (seenCount_ < seen_.size())
      seen_[seenCount_++] = name;
    else
      seenMore_.push_back(name);
  }
  bool Seen(const std::string& key) const;

  Mode mode_;
  const json* in_ = nullptr;
  json* out_ = nullptr;
  FieldSnapshot* snapshot_ = nullptr;
  std::vector<FieldInfo>* described_ = nullptr;
  std::string pointer_;
  LoadContext* ctx_ = nullptr;
  // The declared names (string literals), for RejectUnknown: held in place for the usual
  // handful, so reading a component allocates nothing for them.
  std::array<const char*, 24> seen_{};
  size_t seenCount_ = 0;
  std::vector<const char*> seenMore_;
};

// ---- Per-type conversion ---------------------------------------------------------------------

template <class T>
concept Reflectable = requires(T t, Reflector& r) {
  t.Reflect(r);
};

template <class T>
struct FieldIO;  // Load(const json&, T&, Reflector&, pointer) / Save(const T&, LoadContext*) -> json

// Plain values also have TryLoad(const json&, T&): it reads a well-formed value and reports
// false for anything Load would refuse. Readers try it first, so the JSON pointer (a string
// built per field) is only made when there is a fault to name.
template <class T>
concept FastField = requires(const json& j, T& v) {
  { FieldIO<T>::TryLoad(j, v) } -> std::same_as<bool>;
};

inline const char* JsonTypeName(const json& j) { return j.type_name(); }

template <>
struct FieldIO<bool> {
  static bool TryLoad(const json& j, bool& v) {
    if (!j.is_boolean()) return false;
    v = j.get<bool>();
    return true;
  }
  static void Load(const json& j, bool& v, Reflector& r, const std::string& at) {
    if (!TryLoad(j, v)) r.Fail(at, std::string("expected true or false, found ") + JsonTypeName(j));
  }
  static json Save(const bool& v, LoadContext*) { return v; }
};

template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) struct FieldIO<T> {
  static bool TryLoad(const json& j, T& v) {
    if (!j.is_number_integer()) return false;
    if (j.is_number_unsigned()) {
      const auto u = j.get<uint64_t>();
      if (u > static_cast<uint64_t>(std::numeric_limits<T>::max())) return false;
      v = static_cast<T>(u);
      return true;
    }
    const auto s = j.get<int64_t>();
    if (s < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
        (s > 0 && static_cast<uint64_t>(s) > static_cast<uint64_t>(std::numeric_limits<T>::max())))
      return false;
    v = static_cast<T>(s);
    return true;
  }
  static void Load(const json& j, T& v, Reflector& r, const std::string& at) {
    if (!j.is_number_integer()) r.Fail(at, std::string("expected a whole number, found ") + JsonTypeName(j));
    if (!TryLoad(j, v)) r.Fail(at, "number out of range");
  }
  static json Save(const T& v, LoadContext*) { return v; }
};

template <>
struct FieldIO<float> {
  static bool TryLoad(const json& j, float& v) {
    if (!j.is_number()) return false;
    const double d = j.get<double>();
    if (!std::isfinite(d) || std::abs(d) > 1e30) return false;
    v = static_cast<float>(d);
    return true;
  }
  static void Load(const json& j, float& v, Reflector& r, const std::string& at) {
    if (!j.is_number()) r.Fail(at, std::string("expected a number, found ") + JsonTypeName(j));
    if (!TryLoad(j, v)) r.Fail(at, "number out of range");
  }
  static json Save(const float& v, LoadContext*) { return v; }
};

template <>
struct FieldIO<std::string> {
  static bool TryLoad(const json& j, std::string& v) {
    if (!j.is_string()) return false;
    v = j.get_ref<const std::string&>();
    return true;
  }
  static void Load(const json& j, std::string& v, Reflector& r, const std::string& at) {
    if (!TryLoad(j, v)) r.Fail(at, std::string("expected a string, found ") + JsonTypeName(j));
  }
  static json Save(const std::string& v, LoadContext*) { return v; }
};

template <int N>
struct VecIO {
  template <class V>
  static bool TryLoad(const json& j, V& v) {
    if (!j.is_array() || j.size() != N) return false;
    for (int i = 0; i < N; ++i)
      if (!FieldIO<float>::TryLoad(j[i], v[i])) return false;
    return true;
  }
  template <class V>
  static void Load(const json& j, V& v, Reflector& r, const std::string& at) {
    if (!j.is_array() || j.size() != N)
      r.Fail(at, "expected a list of " + std::to_string(N) + " numbers, found " + JsonTypeName(j));
    for (int i = 0; i < N; ++i)
      if (!FieldIO<float>::TryLoad(j[i], v[i])) FieldIO<float>::Load(j[i], v[i], r, at + "/" + std::to_string(i));
  }
  template <class V>
  static json Save(const V& v) {
    json a = json::array();
    for (int i = 0; i < N; ++i) a.push_back(v[i]);
    return a;
  }
};
template <>
struct FieldIO<glm::vec2> {
  static bool TryLoad(const json& j, glm::vec2& v) { return VecIO<2>::TryLoad(j, v); }
  static void Load(const json& j, glm::vec2& v, Reflector& r, const std::string& at) { VecIO<2>::Load(j, v, r, at); }
  static json Save(const glm::vec2& v, LoadContext*) { return VecIO<2>::Save(v); }
};
template <>
struct FieldIO<glm::vec3> {
  static bool TryLoad(const json& j, glm::vec3& v) { return VecIO<3>::TryLoad(j, v); }
  static void Load(const json& j, glm::vec3& v, Reflector& r, const std::string& at) { VecIO<3>::Load(j, v, r, at); }
  static json Save(const glm::vec3& v, LoadContext*) { return VecIO<3>::Save(v); }
};
// Colours are [r, g, b] or [r, g, b, a], each in 0..1.
template <>
struct FieldIO<glm::vec4> {
  static bool TryLoad(const json& j, glm::vec4& v) {
    if (j.is_array() && j.size() == 3) {
      glm::vec3 c;
      if (!VecIO<3>::TryLoad(j, c)) return false;
      v = glm::vec4(c, 1.0f);
      return true;
    }
    return VecIO<4>::TryLoad(j, v);
  }
  static void Load(const json& j, glm::vec4& v, Reflector& r, const std::string& at) {
    if (j.is_array() && j.size() == 3) {
      glm::vec3 c;
      VecIO<3>::Load(j, c, r, at);
      v = glm::vec4(c, 1.0f);
      return;
    }
    VecIO<4>::Load(j, v, r, at);
  }
  static json Save(const glm::vec4& v, LoadContext*) { return VecIO<4>::Save(v); }
};
// Rotations are written as Euler angles in degrees.
template <>
struct FieldIO<glm::quat> {
  static bool TryLoad(const json& j, glm::quat& q) {
    glm::vec3 e;
    if (!VecIO<3>::TryLoad(j, e)) return false;
    q = QuatFromEuler(e);
    return true;
  }
  static void Load(const json& j, glm::quat& q, Reflector& r, const std::string& at) {
    glm::vec3 e;
    VecIO<3>::Load(j, e, r, at);
    q = QuatFromEuler(e);
  }
  static json Save(const glm::quat& q, LoadContext*) { return VecIO<3>::Save(EulerFromQuat(q)); }
};

template <class E>
requires std::is_enum_v<E>
struct FieldIO<E> {
  static bool TryLoad(const json& j, E& v) {
    int raw = 0;
    if (!FieldIO<int>::TryLoad(j, raw)) return false;
    v = static_cast<E>(raw);
    return true;
  }
  static void Load(const json& j, E& v, Reflector& r, const std::string& at) {
    int raw = 0;
    FieldIO<int>::Load(j, raw, r, at);
    v = static_cast<E>(raw);
  }
  static json Save(const E& v, LoadContext*) { return static_cast<int>(v); }
};

template <>
struct FieldIO<LayerMask> {
  static void Load(const json& j, LayerMask& m, Reflector& r, const std::string& at) {
    if (j.is_number_integer()) {
      int64_t raw = 0;
      FieldIO<int64_t>::Load(j, raw, r, at);
      m.value = static_cast<uint32_t>(raw);
      return;
    }
    if (!j.is_array()) r.Fail(at, std::string("expected a list of layer names, found ") + JsonTypeName(j));
    m.value = 0;
    for (size_t i = 0; i < j.size(); ++i) {
      std::string name;
      FieldIO<std::string>::Load(j[i], name, r, at + "/" + std::to_string(i));
      const int layer = r.context().LayerByName(name);
      if (layer < 0) r.Fail(at + "/" + std::to_string(i), "unknown layer \"" + name + "\"");
      m.value |= 1u << layer;
    }
  }
  static json Save(const LayerMask& m, LoadContext*) { return m.value; }
};

template <>
struct FieldIO<TemplateRef> {
  static void Load(const json& j, TemplateRef& t, Reflector& r, const std::string& at) {
    if (j.is_null()) {
      t = {};
      return;
    }
    const json* path = &j;
    if (j.is_object()) {
      if (!j.contains("template") || j.size() != 1) r.Fail(at, "expected {\"template\": \"path\"}");
      path = &j["template"];
    }
    FieldIO<std::string>::Load(*path, t.path, r, at);
    t.tmpl = r.context().LoadTemplate(t.path, at);
  }
  static json Save(const TemplateRef& t, LoadContext*) {
    return t.path.empty() ? json(nullptr) : json{{"template", t.path}};
  }
};

// Object references: {"ref": "path/to/object"} with an optional "component" type name.
GameObject* ResolveReference(const json& j, Reflector& r, const std::string& at, std::string* componentType,
                             GameObject* scope);

// References resolve once every object of the file exists: `assign` gets the object named. The
// fixups run before the build returns, while the data being read is still there, so they point
// at it rather than copy it.
template <class Assign>
void DeferReference(const json& j, Reflector& r, const std::string& at, Assign assign) {
  r.context().fixups.push_back([ref = &j, where = at, ctx = &r.context(), scope = r.context().scope, assign] {
    Reflector local(*ref, where, *ctx);
    assign(ResolveReference(*ref, local, where, nullptr, scope));
  });
}

template <>
struct FieldIO<Ref<GameObject>> {
  static void Load(const json& j, Ref<GameObject>& v, Reflector& r, const std::string& at) {
    v = nullptr;
    if (!j.is_null()) DeferReference(j, r, at, [slot = &v](GameObject* obj) { slot->Reset(obj); });
  }
  static json Save(const Ref<GameObject>& v, LoadContext* ctx) { return ctx ? ctx->EncodeObject(v.get()) : json(); }
};

template <>
struct FieldIO<Ref<Transform>> {
  static void Load(const json& j, Ref<Transform>& v, Reflector& r, const std::string& at) {
    v = nullptr;
    if (!j.is_null())
      DeferReference(j, r, at, [slot = &v](GameObject* obj) { slot->Reset(obj ? obj->transform() : nullptr); });
  }
  static json Save(const Ref<Transform>& v, LoadContext* ctx) {
    return ctx ? ctx->EncodeObject(v ? v->gameObject() : nullptr) : json();
  }
};

template <class C>
requires std::is_base_of_v<Component, C>
struct FieldIO<Ref<C>> {
  static void Load(const json& j, Ref<C>& v, Reflector& r, const std::string& at) {
    if (j.is_null()) {
      v = nullptr;
      return;
    }
    auto* slot = &v;
    const json* ref = &j;  // see DeferReference
    const std::string where = at;
    r.context().fixups.push_back([slot, ref, where, ctx = &r.context(), scope = r.context().scope] {
      Reflector local(*ref, where, *ctx);
      std::string type;
      GameObject* obj = ResolveReference(*ref, local, where, &type, scope);
      if (!obj) {
        slot->Reset();
        return;
      }
      C* found = nullptr;
      for (C* c : obj->GetComponents<C>())
        if (type.empty() || type == c->TypeName()) {
          found = c;
          break;
        }
      if (!found)
        local.Fail(where, "object \"" + obj->name() + "\" has no component of the referenced type" +
                              (type.empty() ? std::string() : " " + type));
      slot->Reset(found);
    });
  }
  static json Save(const Ref<C>& v, LoadContext* ctx) {
    if (!ctx || !v) return json();
    json j = ctx->EncodeObject(v->gameObject());
    j["component"] = v->TypeName();
    return j;
  }
};

template <class T>
struct FieldIO<std::vector<T>> {
  static void Load(const json& j, std::vector<T>& v, Reflector& r, const std::string& at) {
    if (!j.is_array()) r.Fail(at, std::string("expected a list, found ") + JsonTypeName(j));
    v.clear();
    v.resize(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
      if constexpr (FastField<T>)
        if (FieldIO<T>::TryLoad(j[i], v[i])) continue;
      FieldIO<T>::Load(j[i], v[i], r, at + "/" + std::to_string(i));
    }
  }
  static json Save(const std::vector<T>& v, LoadContext* ctx) {
    json a = json::array();
    for (const auto& e : v) a.push_back(FieldIO<T>::Save(e, ctx));
    return a;
  }
};

// Plain records with their own Reflect (rows of tables).
template <class T>
requires(Reflectable<T> && !std::is_base_of_v<Component, T>) struct FieldIO<T> {
  static void Load(const json& j, T& v, Reflector& r, const std::string& at) {
    if (!j.is_object()) r.Fail(at, std::string("expected an object, found ") + JsonTypeName(j));
    Reflector inner(j, at, r.context());
    v.Reflect(inner);
    inner.RejectUnknown();
  }
  static json Save(const T& v, LoadContext* ctx) {
    json o = json::object();
    Reflector inner(o, ctx);
    const_cast<T&>(v).Reflect(inner);
    return o;
  }
};

// Shared assets (sprites, materials, meshes) load through their own FromJson/ToJson.
template <class T>
concept JsonAsset = requires(const json& j, Reflector& r, const std::string& at, const T& t) {
  { T::FromJson(j, r, at) } -> std::convertible_to<std::shared_ptr<const T>>;
  { t.ToJson() } -> std::convertible_to<json>;
};
template <class T>
requires JsonAsset<T>
struct FieldIO<std::shared_ptr<const T>> {
  static void Load(const json& j, std::shared_ptr<const T>& v, Reflector& r, const std::string& at) {
    v = j.is_null() ? nullptr : T::FromJson(j, r, at);
    if (v && r.context().keepAlive) r.context().keepAlive->push_back(v);
  }
  static json Save(const std::shared_ptr<const T>& v, LoadContext*) { return v ? v->ToJson() : json(); }
};

// ---- Reflector members -----------------------------------------------------------------------

template <class T>
bool Reflector::LoadField(const char* name, T& value) {
  NoteSeen(name);
  auto it = in_->find(name);
  if (it == in_->end()) return false;
  if constexpr (FastField<T>)
    if (FieldIO<T>::TryLoad(*it, value)) return true;
  FieldIO<T>::Load(*it, value, *this, PointerOf(name));
  return true;
}

template <class T>
void Reflector::CheckRange(const char* name, const T& value, const Range& range) const {
  if constexpr (std::is_enum_v<T>) {
    CheckRange(name, static_cast<std::underlying_type_t<T>>(value), range);
  } else if constexpr (std::is_arithmetic_v<T>) {
    if (!range.HoldsStored(value)) FailRange(PointerOf(name), name, static_cast<double>(value), range);
  } else if constexpr (std::is_same_v<T, glm::vec2> || std::is_same_v<T, glm::vec3> || std::is_same_v<T, glm::vec4>) {
    for (int i = 0; i < T::length(); ++i)
      if (!range.HoldsStored(value[i])) FailRange(PointerOf(name) + "/" + std::to_string(i), name, value[i], range);
  } else {
    for (size_t i = 0; i < value.size(); ++i)
      if (!range.HoldsStored(value[i]))
        FailRange(PointerOf(name) + "/" + std::to_string(i), name, static_cast<double>(value[i]), range);
  }
}

template <class T>
Reflector& Reflector::Declare(const char* name, T& value, bool required, std::optional<Range> range) {
  switch (mode_) {
    case Mode::Load: {
      const bool present = LoadField(name, value);
      if (required && !present) Fail(PointerOf(name), std::string("required field \"") + name + "\" is missing");
      if (required && in_->find(name)->is_null())
        Fail(PointerOf(name), std::string("required field \"") + name + "\" is null");
      if constexpr (Rangeable<T>)
        if (present && range) CheckRange(name, value, *range);
      break;
    }
    case Mode::Keep:
      snapshot_->KeepField(value);
      break;
    case Mode::Save:
      (*out_)[name] = FieldIO<T>::Save(value, ctx_);
      break;
    case Mode::Describe:
      described_->push_back(FieldInfo{name, required, range, 0});
      break;
  }
  return *this;
}

template <class T>
Reflector& Reflector::Field(const char* name, T& value) {
  return Declare(name, value, false, std::nullopt);
}
template <Rangeable T>
Reflector& Reflector::Field(const char* name, T& value, Range range) {
  return Declare(name, value, false, range);
}
template <class T>
Reflector& Reflector::Required(const char* name, T& value) {
  return Declare(name, value, true, std::nullopt);
}
template <Rangeable T>
Reflector& Reflector::Required(const char* name, T& value, Range range) {
  return Declare(name, value, true, range);
}

template <class T>
Reflector& Reflector::Table(const char* name, std::vector<T>& value, size_t minSize) {
  Field(name, value);
  if (mode_ == Mode::Describe) described_->back().minEntries = minSize;
  if (mode_ == Mode::Load && value.size() < minSize)
    Fail(PointerOf(name), std::string("\"") + name + "\" needs at least " + std::to_string(minSize) + " entries, has " +
                              std::to_string(value.size()));
  return *this;
}

}  // namespace engine
