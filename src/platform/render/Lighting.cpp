/*
 * Hands each Light and RenderSettings field to the Reflector under the name used in the data, so
 * changing a name here changes the format.
 */
#include "platform/render/Lighting.h"

#include "platform/io/Reflect.h"

namespace engine {

void Light::Reflect(Reflector& r) { r.Field("color", color).Field("intensity", intensity); }

void RenderSettings::Reflect(Reflector& r) {
  r.Field("ambientColor", ambientColor).Field("fog", fog).Field("fogColor", fogColor);
  r.Field("fogStart", fogStart).Field("fogEnd", fogEnd).Field("skyTop", skyTop).Field("skyHorizon", skyHorizon);
  r.Field("clearColor", clearColor).Field("sky", sky);
}

}  // namespace engine
