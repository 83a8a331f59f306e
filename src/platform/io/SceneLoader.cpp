/*
 * Turns JSON object data into live scene objects and back. Expansion comes first: an object naming
 * a template is replaced by a copy of the template's data with its own changes merged in, and the
 * tree's size and depth are checked before and after. Building then creates the objects parent
 * first, fills their components, runs the postponed fixups once the last root exists, and
 * validates the whole set; a fault along the way discards what was created. One build context per
 * build carries the file name, finished roots, old ids and current template scope.
 */
#include "platform/io/SceneLoader.h"

#include <functional>
#include <map>

#include "platform/core/Current.h"
#include "platform/core/Scene.h"
#include "platform/io/Project.h"
#include "platform/io/Reflect.h"
#include "platform/io/Registry.h"
#include "platform/io/Resources.h"
#include "platform/io/Template.h"
#include "platform/io/Validator.h"

namespace engine {

namespace {

// A template object loses its "template" and "overrides" keys when it is expanded, so neither is
// listed: data still holding one is refused by BuildOne as an unknown field. "_id" is written by
// SaveOne and "_template" by ExpandInPlace.
const char* const kObjectKeys[] = {"name",       "tag",      "layer", "active",   "transform",
                                   "components", "children", "_id",   "_template"};

// Resolves references by path within the objects one file creates (or, with a leading "/", in
// the scene they are built into), and by id for copies of live objects.
class BuildContext : public LoadContext {
 public:
  BuildContext(Scene& scene, std::string fileName) : scene_(scene) { file = std::move(fileName); }

  // In file order. A root is added only after its whole subtree is built, so a look-up made during
  // that build does not find it here.
  std::vector<GameObject*> roots;
  // The "_id" in the data against the object now made from it, which lets references between
  // copied objects lead to the copies and not to the originals.
  std::map<uint64_t, GameObject*> byOldId;

  // Tries an id first, then a scene path, a path under `scope`, a path starting with a root's
  // name, and last a path under the first root; null when none matches. Without an "id", `ref`
  // must hold a string under "ref".
  GameObject* ResolveObject(const json& ref, GameObject* scope) override {
    if (auto id = ref.find("id"); id != ref.end()) {
      if (!id->is_number_unsigned()) return nullptr;
      const auto old = id->get<uint64_t>();
      if (auto it = byOldId.find(old); it != byOldId.end()) return it->second;
      return scene_.FindById(old);  // a reference out of the copied subtree stays as it was
    }
    const std::string path = ref["ref"].get<std::string>();
    if (!path.empty() && path[0] == '/') return scene_.Find(std::string_view(path).substr(1));
    if (scope) {
      if (path.empty() || path == ".") return scope;
      if (Transform* t = scope->transform()->Find(path)) return t->gameObject();
    }
    if (roots.empty()) return nullptr;
    if (path.empty() || path == ".") return roots.front();
    // For "Body/Head", `slash` is 4 and `first` is "Body"; a root of that name is then searched
    // for "Head". If roots share the name, one lacking the rest of the path is passed over and the
    // next is tried.
    const size_t slash = path.find('/');
    const std::string first = path.substr(0, slash);
    for (GameObject* root : roots)
      if (root->name() == first) {
        if (slash == std::string::npos) return root;
        if (Transform* t = root->transform()->Find(std::string_view(path).substr(slash + 1))) return t->gameObject();
      }
    // Inside a template, paths are relative to its root object.
    if (Transform* t = roots.front()->transform()->Find(path)) return t->gameObject();
    return nullptr;
  }

 private:
  Scene& scene_;
};

// Throws on every call, so callers use the value they have just checked without an else branch.
void Fail(const std::string& file, const std::string& at, const std::string& msg) { throw DataError(file, at, msg); }

// An absent key gives `fallback`. A present one is first tried without a Reflector, which is then
// set up only for a value that did not load.
template <class T>
T Get(const json& obj, const char* key, const std::string& file, const std::string& at, T fallback) {
  auto it = obj.find(key);
  if (it == obj.end()) return fallback;
  T value = fallback;
  if (FieldIO<T>::TryLoad(*it, value)) return value;
  // A fault: the full read names the file and the field.
  struct Ctx : LoadContext {
    // The context is here for the file name in messages; plain values such as names, flags and
    // numbers have no object to look up.
    GameObject* ResolveObject(const json&, GameObject*) override { return nullptr; }
  } ctx;
  ctx.file = file;
  Reflector r(obj, at, ctx);
  FieldIO<T>::Load(*it, value, r, at + "/" + key);
  return value;
}

// An object's place, declared like a component's fields.
struct TransformData {
  // The defaults are the identity: origin, no turn (the quaternion's w comes first) and unit
  // scale.
  glm::vec3 position{0.0f};
  glm::quat rotation{1, 0, 0, 0};
  glm::vec3 scale{1.0f};
  void Reflect(Reflector& r) {
    r.Field("position", position, kPlaceRange).Field("rotation", rotation).Field("scale", scale, kScaleRange);
  }
};

// Without a "transform" the object keeps the place it was created with. Otherwise the fields are
// read into a separate struct, and the object is moved only after unknown keys have been refused.
void ApplyTransform(GameObject& obj, const json& data, const std::string& at, LoadContext& ctx) {
  auto it = data.find("transform");
  if (it == data.end()) return;
  if (!it->is_object()) Fail(ctx.file, at + "/transform", "expected an object");
  TransformData place;
  Reflector r(*it, at + "/transform", ctx);
  place.Reflect(r);
  r.RejectUnknown();
  Transform* t = obj.transform();
  t->SetLocalPosition(place.position);
  t->SetLocalRotation(place.rotation);
  t->SetLocalScale(place.scale);
}

// Accepts a layer name known to the current project or a number. 31 is the highest number
// accepted, 32 is refused, and an absent key means layer 0.
int LayerOf(const json& data, const std::string& file, const std::string& at) {
  auto it = data.find("layer");
  if (it == data.end()) return 0;
  if (it->is_string()) {
    const int layer = CurrentProject().NameToLayer(it->get<std::string>());
    if (layer < 0) Fail(file, at + "/layer", "unknown layer \"" + it->get<std::string>() + "\"");
    return layer;
  }
  const int layer = Get<int>(data, "layer", file, at, 0);
  if (layer < 0 || layer > 31) Fail(file, at + "/layer", "layer must be 0 to 31");
  return layer;
}

// Creates one object, then its components, then its children by recursion. `at` is the JSON
// pointer of `data` and grows with each step down, so a fault deep in the tree is named exactly.
// The recursion is as deep as the data, which is why nesting is limited beforehand.
GameObject* BuildOne(Scene& scene, const json& data, const std::string& at, Transform* parent, BuildContext& ctx,
                     std::vector<GameObject*>& created) {
  const std::string& file = ctx.file;
  if (!data.is_object()) Fail(file, at, std::string("expected an object, found ") + data.type_name());
  for (auto k = data.begin(); k != data.end(); ++k)
    if (std::find(std::begin(kObjectKeys), std::end(kObjectKeys), k.key()) == std::end(kObjectKeys))
      Fail(file, at + "/" + k.key(), "unknown field \"" + k.key() + "\"");

  GameObject* obj = scene.CreateObject(Get<std::string>(data, "name", file, at, "GameObject"), parent);
  // Recorded at once, before anything below can throw, so BuildList can discard a half-built
  // object. It also puts parents before their children in `created`.
  created.push_back(obj);
  if (auto id = data.find("_id"); id != data.end() && id->is_number_unsigned()) ctx.byOldId[id->get<uint64_t>()] = obj;
  obj->SetTag(Get<std::string>(data, "tag", file, at, "Untagged"));
  obj->SetLayer(LayerOf(data, file, at));
  obj->SetActive(Get<bool>(data, "active", file, at, true));
  ApplyTransform(*obj, data, at, ctx);
  // References written inside a template are relative to the template's instance.
  GameObject* const outerScope = ctx.scope;
  // Holds for this object's components and its whole subtree, until a nested template instance
  // sets its own scope; the outer scope is put back at the end.
  if (data.contains("_template")) ctx.scope = obj;

  if (auto comps = data.find("components"); comps != data.end()) {
    if (!comps->is_array()) Fail(file, at + "/components", "expected a list");
    for (size_t i = 0; i < comps->size(); ++i) {
      const json& entry = (*comps)[i];
      const std::string cp = at + "/components/" + std::to_string(i);
      if (!entry.is_object() || !entry.contains("type") || !entry["type"].is_string())
        Fail(file, cp, "a component needs a \"type\"");
      const std::string type = entry["type"].get<std::string>();
      auto component = ComponentRegistry::Get().Create(type);
      if (!component) Fail(file, cp + "/type", "unknown component type \"" + type + "\"");
      // Kept as a raw pointer because the next line hands ownership to the object.
      Component* c = component.get();
      obj->AttachComponent(std::move(component));
      Reflector r(entry, cp, ctx);
      c->Reflect(r);
      // "type" and "enabled" are read by this function and not by the component, so they have to
      // be excepted from the unknown field check.
      r.RejectUnknown({"type", "enabled"});
      // Read for every component, so a malformed value is refused even where it has no effect
      // because the component is not a behaviour.
      const bool enabled = Get<bool>(entry, "enabled", file, cp, true);
      if (c->IsBehaviour()) static_cast<Behaviour*>(c)->SetEnabled(enabled);
    }
  }
  if (auto children = data.find("children"); children != data.end()) {
    if (!children->is_array()) Fail(file, at + "/children", "expected a list");
    for (size_t i = 0; i < children->size(); ++i)
      BuildOne(scene, (*children)[i], at + "/children/" + std::to_string(i), obj->transform(), ctx, created);
  }
  ctx.scope = outerScope;
  return obj;
}

// Walks the object tree of `root` without recursing (so no depth of data can exhaust the stack):
// refuses objects nested deeper than kMaxObjectDepth, and counts them into `count`, refusing more
// than kMaxObjects. Each object costs one entry (its parent and place), so the walk's memory is
// linear in the data; a pointer is spelled out only for the message.
void CheckObjectTree(const json& root, const std::string& file, const std::string& pointer, size_t& count) {
  // Entries refer to each other by index, since `visited` grows during the walk and pointers into
  // it would go stale.
  struct Visit {
    const json* node;
    size_t parent;  // index into `visited`, or npos for the root
    size_t index;   // place among the parent's children
    size_t depth;
  };
  std::vector<Visit> visited;
  std::vector<size_t> pending{0};
  visited.push_back({&root, std::string::npos, 0, 1});
  // Climbs from an entry to the root collecting places, then writes them in reverse. With
  // `pointer` "/objects/2", the first child of the second child collects 0, 1 and gives
  // "/objects/2/children/1/children/0".
  auto pointerOf = [&](size_t v) {
    std::vector<size_t> places;
    for (; visited[v].parent != std::string::npos; v = visited[v].parent) places.push_back(visited[v].index);
    std::string at = pointer;
    for (auto it = places.rbegin(); it != places.rend(); ++it) at += "/children/" + std::to_string(*it);
    return at;
  };
  while (!pending.empty()) {
    const size_t v = pending.back();
    pending.pop_back();
    // `count` carries on from the caller's earlier trees, so the limit covers a file's roots
    // together. Object number 20000 passes and the next one is refused.
    if (++count > kMaxObjects)
      Fail(file, pointerOf(v),
           "more than " + std::to_string(kMaxObjects) + " objects (the most one scene or object file may hold)");
    // The root has depth 1, so 64 levels pass and an object on level 65 is refused before its
    // children are looked at.
    if (visited[v].depth > kMaxObjectDepth)
      Fail(file, pointerOf(v),
           "objects nest deeper than " + std::to_string(kMaxObjectDepth) + " levels (children and templates)");
    const json& node = *visited[v].node;
    if (!node.is_object()) continue;
    auto children = node.find("children");
    if (children == node.end() || !children->is_array()) continue;
    // Pushed last to first, because `pending` is taken from the back: the children are then
    // visited in file order.
    for (size_t i = children->size(); i-- > 0;) {
      pending.push_back(visited.size());
      visited.push_back({&(*children)[i], v, i, visited[v].depth + 1});
    }
  }
}

json ExpandChecked(json&& objectData, const std::string& file, const std::string& pointer, size_t& count);

// `paths` must run parallel to `created`: paths[i] is the JSON pointer of created[i]. The
// Validator keeps a reference to `created` and a pointer to `paths`, so both must outlive it.
void ValidateAll(const std::vector<GameObject*>& created, const std::string& file,
                 const std::vector<std::string>& paths, const Scene& scene) {
  const Scene* active = Current<Scene>::Get();
  (void)scene;
  Validator v(file, created, active, &paths);  // the objects being built first, then the running scene
  for (size_t i = 0; i < created.size(); ++i) {
    const auto& comps = created[i]->components();
    for (size_t k = 0; k < comps.size(); ++k) {
      v.SetPointer(paths[i] + "/components/" + std::to_string(k));
      comps[k]->Validate(v);
    }
  }
}

// Pointers of the created objects, in creation (pre-)order, for messages.
void CollectPointers(const json& data, const std::string& at, std::vector<std::string>& out) {
  // Added before the children's pointers, the same order in which BuildOne fills `created`;
  // changing one order without the other would make messages name the wrong object.
  out.push_back(at);
  if (auto children = data.find("children"); children != data.end() && children->is_array())
    for (size_t i = 0; i < children->size(); ++i)
      CollectPointers((*children)[i], at + "/children/" + std::to_string(i), out);
}

// Builds all roots with one context, so they can refer to each other. `rootPointers` needs one
// entry per root. The result holds every created object, children included, and not just the
// roots.
std::vector<GameObject*> BuildList(Scene& scene, const std::vector<const json*>& roots,
                                   const std::vector<std::string>& rootPointers, const std::string& file,
                                   Transform* parent, std::vector<std::shared_ptr<const void>>* keepAlive = nullptr) {
  BuildContext ctx(scene, file);
  ctx.keepAlive = keepAlive;
  std::vector<GameObject*> created;
  std::vector<std::string> pointers;
  try {
    for (size_t i = 0; i < roots.size(); ++i) {
      ctx.roots.push_back(BuildOne(scene, *roots[i], rootPointers[i], parent, ctx, created));
      CollectPointers(*roots[i], rootPointers[i], pointers);
    }
    // Run only now, when `roots` and `byOldId` are complete, so a reference may point to an object
    // that comes later in the file.
    for (auto& fix : ctx.fixups) fix();
    // Comes after the fixups, so that rules about references see them resolved.
    ValidateAll(created, file, pointers, scene);
  } catch (...) {
    scene.DiscardObjects(created);  // pre-order: parents go first, taking their children
    throw;
  }
  return created;
}

}  // namespace

std::vector<GameObject*> BuildObjects(Scene& scene, const json& objectData, const std::string& file,
                                      Transform* parent) {
  return BuildList(scene, {&objectData}, {""}, file, parent);
}

// Accepts "objects" as the only key. Each root is checked, copied and expanded in turn, so `roots`
// and `pointers` stay parallel.
SceneData ExpandScene(const json& sceneData, const std::string& file) {
  if (!sceneData.is_object()) Fail(file, "", "a scene file holds an object with \"objects\"");
  for (auto k = sceneData.begin(); k != sceneData.end(); ++k)
    if (k.key() != "objects") Fail(file, "/" + k.key(), "unknown field \"" + k.key() + "\"");
  auto objects = sceneData.find("objects");
  if (objects == sceneData.end() || !objects->is_array()) Fail(file, "/objects", "expected a list of objects");
  SceneData out;
  out.file = file;
  out.roots.reserve(objects->size());
  size_t written = 0, expanded = 0;  // objects in the file, and once templates are expanded
  for (size_t i = 0; i < objects->size(); ++i) {
    out.pointers.push_back("/objects/" + std::to_string(i));
    // Must come before the copy in the next line, which recurses as deep as the data goes. The two
    // counters are separate so that an object is not counted twice against the limit.
    CheckObjectTree((*objects)[i], file, out.pointers.back(), written);
    out.roots.push_back(ExpandChecked(json((*objects)[i]), file, out.pointers.back(), expanded));
  }
  return out;
}

std::vector<GameObject*> BuildScene(Scene& scene, const SceneData& data) {
  // Points into `data`, so the expanded JSON is built from without being copied.
  std::vector<const json*> roots;
  roots.reserve(data.roots.size());
  for (const json& root : data.roots) roots.push_back(&root);
  scene.BeginLoad();
  return BuildList(scene, roots, data.pointers, data.file, nullptr);
}

std::vector<GameObject*> PopulateScene(Scene& scene, const json& sceneData, const std::string& file) {
  // The temporary SceneData lives until BuildScene returns, which is as long as the pointers into
  // it are used.
  return BuildScene(scene, ExpandScene(sceneData, file));
}

namespace {

// An empty path gives `obj` itself. "Arm/Hand" first takes the child "Arm", then continues at
// index 4 with "Hand". Among children of the same name the first wins; null when a part is not
// found.
json* FindChildByPath(json& obj, const std::string& path) {
  json* current = &obj;
  size_t start = 0;
  while (start < path.size()) {
    const size_t slash = path.find('/', start);
    const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    auto children = current->find("children");
    if (children == current->end()) return nullptr;
    json* next = nullptr;
    for (auto& child : *children)
      if (child.value("name", std::string()) == part) {
        next = &child;
        break;
      }
    if (!next) return nullptr;
    current = next;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return current;
}

// Changes the first component of the given type on the object at "path", or on the root when there
// is no path.
void ApplyOverride(json& root, const json& ov, const std::string& file, const std::string& at) {
  if (!ov.is_object() || !ov.contains("type") || !ov["type"].is_string())
    Fail(file, at, "an override needs a component \"type\" (and an optional \"path\")");
  const std::string path = ov.value("path", std::string());
  json* target = FindChildByPath(root, path);
  if (!target) Fail(file, at + "/path", "no child \"" + path + "\" in the template");
  const std::string type = ov["type"].get<std::string>();
  auto comps = target->find("components");
  if (comps != target->end())
    for (auto& c : *comps)
      if (c.value("type", std::string()) == type) {
        // Each field replaces the old value whole, and fields not mentioned keep the template's
        // value. A field the component does not know is copied too, and refused when BuildOne
        // reads the component.
        for (auto it = ov.begin(); it != ov.end(); ++it)
          if (it.key() != "type" && it.key() != "path") c[it.key()] = it.value();
        return;
      }
  Fail(file, at + "/type", "the template's object \"" + path + "\" has no component " + type);
}

}  // namespace

namespace {

// Replaces a {"template": ...} object by the template's data with the object's changes applied,
// then does the same below it. Works on `node` itself, so no subtree is copied more than once.
void ExpandInPlace(json& node, const std::string& file, const std::string& pointer) {
  // The recursion follows only the nesting written in this file, whose depth was checked before;
  // children brought by a template are skipped.
  if (!node.is_object()) Fail(file, pointer, std::string("expected an object, found ") + node.type_name());
  size_t firstOwnChild = 0;  // the children before it came with the template, already expanded
  if (auto tmplKey = node.find("template"); tmplKey != node.end()) {
    if (!tmplKey->is_string()) Fail(file, pointer + "/template", "expected a template path");
    // Copied out, because `tmplKey` points into `node`, which is emptied and overwritten below.
    const std::string path = tmplKey->get<std::string>();
    Resources* resources = Current<Resources>::Get();
    if (!resources) Fail(file, pointer + "/template", "templates need a running engine");
    auto tmpl = resources->LoadTemplate(path);
    if (!tmpl) Fail(file, pointer + "/template", "no template at \"" + path + "\"");
    json own = std::move(node);
    // A copy, so the changes below do not reach the cached template that other instances share.
    node = tmpl->root();
    // Marks the instance's root, where BuildOne starts a new reference scope.
    node["_template"] = path;
    if (auto children = node.find("children"); children != node.end() && children->is_array())
      firstOwnChild = children->size();
    // The JSON object yields its keys in sorted order, so "children" and "components" are appended
    // before "overrides" is applied. Override paths still meet the template's children first, as
    // those stand earlier in the list.
    for (auto it = own.begin(); it != own.end(); ++it) {
      const std::string& key = it.key();
      if (key == "template") continue;
      if (key == "overrides") {
        if (!it->is_array()) Fail(file, pointer + "/overrides", "expected a list");
        for (size_t i = 0; i < it->size(); ++i)
          ApplyOverride(node, (*it)[i], file, pointer + "/overrides/" + std::to_string(i));
      } else if (key == "components" || key == "children") {
        if (!it->is_array()) Fail(file, pointer + "/" + key, "expected a list");
        // If the template has no such list, the first push_back makes one.
        for (auto& e : *it) node[key].push_back(std::move(e));
      } else {
        // Replaces the template's value whole: an own "transform" with only a position drops the
        // template's rotation and scale.
        node[key] = std::move(it.value());
      }
    }
  }
  // If the template brought 2 children and the object adds 1, only index 2 is expanded here.
  // Without a template, it starts at 0.
  if (auto children = node.find("children"); children != node.end() && children->is_array())
    for (size_t i = firstOwnChild; i < children->size(); ++i)
      ExpandInPlace((*children)[i], file, pointer + "/children/" + std::to_string(i));
}

// Expands data whose own nesting was checked, then checks what the templates brought in, adding
// the objects to `count`.
json ExpandChecked(json&& objectData, const std::string& file, const std::string& pointer, size_t& count) {
  json result = std::move(objectData);
  ExpandInPlace(result, file, pointer);
  // Needed again after expansion, since a small file can name large templates, or place a deep one
  // far down its own tree.
  CheckObjectTree(result, file, pointer, count);
  return result;
}

}  // namespace

json ExpandTemplates(const json& objectData, const std::string& file, const std::string& pointer) {
  size_t written = 0, expanded = 0;
  CheckObjectTree(objectData, file, pointer, written);  // before the copy, which recurses
  return ExpandChecked(json(objectData), file, pointer, expanded);
}

// Takes over the caller's data, sparing the copy that the other overload makes.
json ExpandTemplates(json&& objectData, const std::string& file, const std::string& pointer) {
  size_t written = 0, expanded = 0;
  CheckObjectTree(objectData, file, pointer, written);
  return ExpandChecked(std::move(objectData), file, pointer, expanded);
}

void CheckProjectScenes(Resources& resources, const Project& project) {
  for (size_t i = 0; i < project.scenes.size(); ++i) {
    const auto data = resources.LoadScene(project.scenes[i]);
    // A fresh scene for each entry, so objects of one scene cannot satisfy references or rules of
    // the next.
    Scene scratch("check", static_cast<int>(i));
    BuildScene(scratch, *data);
  }
}

void CheckObjectData(const json& objectData, const std::string& file,
                     std::vector<std::shared_ptr<const void>>* keepAlive) {
  Scene scratch("check", -1);
  scratch.BeginLoad();
  // The scratch scene ends with this function; assets that should outlast it have to be in
  // `keepAlive`.
  BuildList(scratch, {&objectData}, {""}, file, nullptr, keepAlive);
}

namespace {
// Writes the keys BuildOne reads, so the result can be built again as it stands. Components no
// longer alive and children being destroyed are left out.
json SaveOne(const GameObject& obj, LoadContext& ctx) {
  json o;
  o["_id"] = obj.id();
  o["name"] = obj.name();
  o["tag"] = obj.tag();
  o["layer"] = obj.layer();
  o["active"] = obj.activeSelf();
  const Transform* t = obj.transform();
  o["transform"] = {{"position", FieldIO<glm::vec3>::Save(t->localPosition(), nullptr)},
                    {"rotation", FieldIO<glm::quat>::Save(t->localRotation(), nullptr)},
                    {"scale", FieldIO<glm::vec3>::Save(t->localScale(), nullptr)}};
  // Starts as an empty list and not as null, because BuildOne refuses a "components" value that is
  // not a list; the same goes for "children" below.
  json comps = json::array();
  for (const auto& c : obj.components()) {
    if (!c->IsAlive()) continue;
    json entry = json::object();
    Reflector r(entry, &ctx);
    c->Reflect(r);
    entry["type"] = c->TypeName();
    if (c->IsBehaviour()) entry["enabled"] = static_cast<const Behaviour*>(c.get())->enabled();
    comps.push_back(std::move(entry));
  }
  o["components"] = std::move(comps);
  json children = json::array();
  for (const Transform* child : t->children())
    if (!child->gameObject()->IsDestroying()) children.push_back(SaveOne(*child->gameObject(), ctx));
  o["children"] = std::move(children);
  return o;
}
// Saving turns objects into data and has no references to look up, so this only fills in the
// function LoadContext asks for.
struct SaveCtx : LoadContext {
  GameObject* ResolveObject(const json&, GameObject*) override { return nullptr; }
};
}  // namespace

json SaveObject(const GameObject& obj) {
  SaveCtx ctx;
  ctx.file = obj.name();
  return SaveOne(obj, ctx);
}

}  // namespace engine
