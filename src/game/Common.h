#pragma once
// What every game behaviour sees of the engine layer.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Instance.h"
#include "platform/core/Log.h"
#include "platform/core/Methods.h"
#include "platform/core/Random.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/io/Instantiate.h"
#include "platform/io/ObjectPool.h"
#include "platform/io/Reflect.h"
#include "platform/io/Registry.h"
#include "platform/io/Validator.h"
#include "platform/runtime/Engine.h"
#include "platform/sequence/Sequence.h"
#include "platform/tween/Tween.h"

namespace game {
using namespace engine;
}  // namespace game
