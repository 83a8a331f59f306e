/*
 * Turns a rival's tuning into a shared read-only record and back to JSON. FromJson leaves the
 * choice between an inline object and a resource path to LoadAssetField, with ParseAiCapability
 * building the record; Reflect lists the fields once for both reading and writing.
 */
#include "boats/AiCapability.h"

#include "platform/anim/AssetCache.h"

namespace game {

void AiCapability::Reflect(Reflector& r) {
  r.Field("BehindPickUpItemChance", BehindPickUpItemChance)
      .Field("FrontPickUpItemChance", FrontPickUpItemChance)
      .Field("SpeedUpPercentage", SpeedUpPercentage)
      .Field("speedUpMinDistance", speedUpMinDistance)
      .Field("SpeedDownPercentage", SpeedDownPercentage)
      .Field("speedDownMinDistance", speedDownMinDistance);
}

namespace {
std::shared_ptr<const AiCapability> ParseAiCapability(const json& j, Reflector& r, const std::string& at,
                                                      const std::string& path) {
  if (!j.is_object()) r.Fail(at, std::string("expected an object, found ") + j.type_name());
  auto record = std::make_shared<AiCapability>();
  Reflector inner(j, at, r.context());
  record->Reflect(inner);
  // Runs after Reflect has named the known fields, so a misspelt key is refused rather than
  // ignored.
  inner.RejectUnknown();
  record->path = path;
  return record;
}
}  // namespace

std::shared_ptr<const AiCapability> AiCapability::FromJson(const json& j, Reflector& r, const std::string& at) {
  return LoadAssetField<AiCapability>(j, r, at, "AI tuning", &ParseAiCapability);
}

json AiCapability::ToJson() const {
  // A shared record is written back as its path, keeping the link to the file.
  if (!path.empty()) return path;
  json o = json::object();
  Reflector out(o, nullptr);
  const_cast<AiCapability*>(this)->Reflect(out);
  return o;
}

}  // namespace game
