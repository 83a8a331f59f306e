#pragma once
// Lists the live objects inside this object's trigger volume, in the order they came in. Sits on the
// object that carries the trigger collider. `tags` (empty: any) and `layers` filter what counts.
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/io/Reflect.h"

namespace engine {

class TriggerSensor : public Behaviour {
  ENGINE_COMPONENT(TriggerSensor)
 public:
  TriggerSensor();

  std::vector<std::string> tags;
  LayerMask layers{0xFFFFFFFFu};

  // Objects inside now, first entered first; destroyed (or being destroyed) objects are left out.
  const std::vector<GameObject*>& DetectedObjects();
  bool IsDetected(const GameObject* obj);

  void Reflect(Reflector& r) override;
  void OnTriggerEnter(Collider& other) override;
  void OnTriggerExit(Collider& other) override;
  void OnDisable() override;

 private:
  bool Accepts(const GameObject& obj) const;
  void Prune();

  struct Entry {
    Ref<GameObject> object;
    int colliders;  // an object with several colliders inside counts once
  };
  std::vector<Entry> entries_;
  std::vector<GameObject*> view_;
};

}  // namespace engine
