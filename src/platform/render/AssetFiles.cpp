/*
 * Turns a resource path into a checked file path, and runs a caller's field reader over one JSON
 * object, reporting each problem through the caller's reflector under the field name `at`.
 */
#include "platform/render/AssetFiles.h"

#include "platform/core/Current.h"
#include "platform/io/Resources.h"

namespace engine {

std::filesystem::path LocateAsset(const std::string& resourcePath, const char* extension, Reflector& r,
                                  const std::string& at, bool mustExist) {
  Resources* resources = Current<Resources>::Get();
  // Fail must not return: the pointer, and `file` below, are dereferenced straight after their
  // checks.
  if (!resources) r.Fail(at, "\"" + resourcePath + "\" names an asset file, but no engine is running to find it");
  const auto file = resources->Locate(resourcePath, extension);
  if (!file) r.Fail(at, "\"" + resourcePath + "\" is not a valid path under assets/");
  if (mustExist && !std::filesystem::exists(*file))
    r.Fail(at, "no asset file " + file->string() + " for \"" + resourcePath + "\"");
  return *file;
}

void ReadStrict(const json& desc, Reflector& r, const std::string& at, const std::function<void(Reflector&)>& read) {
  if (!desc.is_object()) r.Fail(at, std::string("expected an object, found ") + desc.type_name());
  Reflector inner(desc, at, r.context());
  read(inner);
  // Has to follow `read`: only then is it known which keys were asked for, and a leftover one is
  // an error.
  inner.RejectUnknown();
}

}  // namespace engine
