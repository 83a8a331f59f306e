/*
 * Lists the component's fields for the reflector and maps layer names to numbers from -1 to 2, so
 * that comparing the numbers gives the draw order.
 */
#include "platform/render/SpriteRenderer.h"

#include "platform/io/Reflect.h"

namespace engine {

void SpriteRenderer::Reflect(Reflector& r) {
  r.Field("sprite", sprite).Field("color", color).Field("sortingLayerName", sortingLayerName);
  r.Field("sortingOrder", sortingOrder).Field("billboard", billboard);
}

int SpriteRenderer::SortingLayerValue(const std::string& name) {
  if (name == "Background") return -1;
  if (name == "Foreground") return 1;
  if (name == "UI") return 2;
  return 0;
}

}  // namespace engine
