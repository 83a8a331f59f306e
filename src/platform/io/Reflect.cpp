/*
 * Holds the parts of field reflection that need the engine or report faults: looking up layers,
 * templates and objects named in data, wording range errors, and refusing unknown fields. Lookups
 * go through a LoadContext, while a Reflector carries the JSON position that each fault is
 * reported at.
 */
#include "platform/io/Reflect.h"

#include <algorithm>
#include <cstdio>

#include "platform/core/Current.h"
#include "platform/io/Project.h"
#include "platform/io/Resources.h"

namespace engine {

// No object becomes JSON null; otherwise the "id" form is written, one of the two that
// ResolveReference accepts.
json LoadContext::EncodeObject(const GameObject* obj) const {
  if (!obj) return json();
  return json{{"id", obj->id()}};
}

int LoadContext::LayerByName(const std::string& name) const { return CurrentProject().NameToLayer(name); }

std::shared_ptr<const Template> LoadContext::LoadTemplate(const std::string& path, const std::string& pointer) const {
  Resources* resources = Current<Resources>::Get();
  if (!resources) throw DataError(file, pointer, "templates need a running engine");
  auto tmpl = resources->LoadTemplate(path);
  if (!tmpl) throw DataError(file, pointer, "no template at \"" + path + "\"");
  return tmpl;
}

namespace {
// %g keeps six significant digits and drops trailing zeros, so -1000 prints as "-1000" and 0.1 as
// "0.1".
std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}
}  // namespace

std::string Range::Describe() const { return "from " + Number(min) + " to " + Number(max); }

void Reflector::FailRange(const std::string& at, const char* name, double found, const Range& range) const {
  Fail(at, std::string("\"") + name + "\" must be " + range.Describe() + ", found " + Number(found));
}

// The component's own Reflect picks what is kept, so a field it does not visit is not part of the
// snapshot.
void FieldSnapshot::Keep(Component& component) {
  Reflector r(*this);
  component.Reflect(r);
}

// Names sit in seen_ up to seenCount_ and in seenMore_; later slots of seen_ are not searched.
// Text is compared, not pointers.
bool Reflector::Seen(const std::string& key) const {
  const auto end = seen_.begin() + static_cast<std::ptrdiff_t>(seenCount_);
  auto same = [&](const char* name) { return key == name; };
  return std::any_of(seen_.begin(), end, same) || std::any_of(seenMore_.begin(), seenMore_.end(), same);
}

// Belongs after the fields have been visited, because a key not yet seen counts as unknown unless
// the caller allows it. Does nothing outside Load mode.
void Reflector::RejectUnknown(std::initializer_list<const char*> alsoAllowed) const {
  if (mode_ != Mode::Load || !in_->is_object()) return;
  for (auto it = in_->begin(); it != in_->end(); ++it) {
    const std::string& key = it.key();
    const bool known =
        Seen(key) || std::any_of(alsoAllowed.begin(), alsoAllowed.end(), [&](const char* a) { return key == a; });
    if (!known) Fail(pointer_ + "/" + key, "unknown field \"" + key + "\"");
  }
}

// The steps rely on Fail not returning: each later read assumes the earlier check held. A null
// componentType means the caller wants no component name.
GameObject* ResolveReference(const json& j, Reflector& r, const std::string& at, std::string* componentType,
                             GameObject* scope) {
  if (!j.is_object()) r.Fail(at, std::string("expected a reference {\"ref\": \"path\"}, found ") + j.type_name());
  for (auto it = j.begin(); it != j.end(); ++it)
    if (it.key() != "ref" && it.key() != "id" && it.key() != "component")
      r.Fail(at + "/" + it.key(), "unknown key \"" + it.key() + "\" in a reference");
  if (componentType) {
    // Cleared first, so a reference without "component" leaves an empty name and not the caller's
    // old text.
    componentType->clear();
    if (auto c = j.find("component"); c != j.end()) {
      if (!c->is_string()) r.Fail(at + "/component", "expected a component type name");
      *componentType = c->get<std::string>();
    }
  }
  if (!j.contains("ref") && !j.contains("id")) r.Fail(at, "a reference needs \"ref\"");
  if (j.contains("ref") && !j["ref"].is_string()) r.Fail(at + "/ref", "expected a path string");
  GameObject* obj = r.context().ResolveObject(j, scope);
  if (!obj) {
    // Indexing a const json needs the key to exist, hence the contains test; "ref" is named in
    // preference to "id".
    const std::string what = j.contains("ref") ? "\"" + j["ref"].get<std::string>() + "\"" : j["id"].dump();
    r.Fail(at, "reference " + what + " names no object");
  }
  return obj;
}

}  // namespace engine
