#include "boats/BoatShapes.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <vector>

#include "platform/io/Reflect.h"
#include "platform/render/Meshes.h"
#include "platform/render/ShapeRegistry.h"

namespace game::shapes {

using namespace engine::meshes;

namespace {
constexpr float kPi = 3.14159265358979f;
}  // namespace

MeshData Hull(const HullParams& p) {
  constexpr int kStations = 14;
  constexpr int kProfile = 8;
  const float thickness = std::min(p.width, p.depth) * 0.08f;
  // Half width along the length: a squared-off stern, full midships, a pointed bow.
  auto halfWidth = [&](float t) {
    const float w = t < 0.55f ? 0.82f + 0.18f * std::sin(t / 0.55f * kPi / 2) : std::cos((t - 0.55f) / 0.45f * kPi / 2);
    return std::max(0.04f, w) * p.width * 0.5f;
  };
  auto sheer = [&](float t) { return 0.12f * p.depth * std::pow(std::max(0.0f, t - 0.5f) * 2, 2.0f); };
  std::vector<Frame> path;
  std::vector<float> widths;
  for (int i = 0; i <= kStations; ++i) {
    const float t = static_cast<float>(i) / kStations;
    path.push_back({{0, sheer(t), (t - 0.5f) * p.length}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    widths.push_back(halfWidth(t));
  }
  MeshData m;
  // Each station has its own width, so sweep station pairs with a per-station profile.
  auto section = [&](float hw, float depth, bool inner) {
    std::vector<glm::vec2> pts;
    for (int k = 0; k <= kProfile; ++k) {
      const float a = kPi * k / kProfile;  // 0 = right gunwale, pi = left gunwale
      pts.push_back({std::cos(a) * hw, -std::sin(a) * depth});
    }
    if (inner) std::reverse(pts.begin(), pts.end());
    return pts;
  };
  auto sweepPairs = [&](bool inner) {
    for (int i = 0; i < kStations; ++i) {
      const float d0 = inner ? p.depth * 0.75f : p.depth, d1 = d0;
      const float in = inner ? thickness : 0.0f;
      const auto s0 =
          section(std::max(0.01f, widths[i] - in), d0 * (0.6f + 0.4f * widths[i] / (p.width * 0.5f)), inner);
      const auto s1 =
          section(std::max(0.01f, widths[i + 1] - in), d1 * (0.6f + 0.4f * widths[i + 1] / (p.width * 0.5f)), inner);
      for (int k = 0; k < kProfile; ++k) {
        const glm::vec3 a = path[i].pos + glm::vec3(s0[k], 0), b = path[i].pos + glm::vec3(s0[k + 1], 0);
        const glm::vec3 c = path[i + 1].pos + glm::vec3(s1[k + 1], 0), d = path[i + 1].pos + glm::vec3(s1[k], 0);
        // Inside, the walls keep the hull colour and the floor between them is the deck.
        const bool deck = inner && k >= 2 && k < kProfile - 2;
        AddQuad(m, a, d, c, b, deck ? 0 : 1);
      }
    }
  };
  sweepPairs(false);
  sweepPairs(true);
  // Rim between outer and inner gunwale, and the flat stern (transom).
  for (int i = 0; i < kStations; ++i)
    for (int side = -1; side <= 1; side += 2) {
      const glm::vec3 o0 = path[i].pos + glm::vec3(side * widths[i], 0, 0);
      const glm::vec3 o1 = path[i + 1].pos + glm::vec3(side * widths[i + 1], 0, 0);
      const glm::vec3 i0 = path[i].pos + glm::vec3(side * std::max(0.01f, widths[i] - thickness), 0, 0);
      const glm::vec3 i1 = path[i + 1].pos + glm::vec3(side * std::max(0.01f, widths[i + 1] - thickness), 0, 0);
      if (side > 0)
        AddQuad(m, o0, i0, i1, o1, 0);
      else
        AddQuad(m, i0, o0, o1, i1, 0);
    }
  const auto stern = section(widths[0], p.depth * (0.6f + 0.4f * widths[0] / (p.width * 0.5f)), false);
  for (int k = 1; k + 1 < static_cast<int>(stern.size()); ++k)
    AddTriangle(m, path[0].pos + glm::vec3(stern[0], 0), path[0].pos + glm::vec3(stern[k], 0),
                path[0].pos + glm::vec3(stern[k + 1], 0), 1);
  // The size morph: every vertex moves away from the origin by `growth` of its offset.
  m.blendShapes.emplace_back();
  for (const glm::vec3& pos : m.positions) m.blendShapes[0].push_back(pos * p.growth);
  return m;
}

MeshData Oar(float length, float bladeWidth) {
  MeshData m;
  const float shaft = length * 0.72f;
  Append(m, Cylinder(0.025f * length / 1.6f + 0.01f, shaft, 8),
         glm::translate(glm::mat4(1), glm::vec3(0, -shaft / 2, 0)), 0);
  const float blade = length - shaft;
  Append(m, Box({bladeWidth * 0.18f, blade, bladeWidth}), glm::translate(glm::mat4(1), {0, -shaft - blade / 2, 0}), 1);
  return m;
}

MeshData Human(float height) {
  // Few segments and rings: dozens of these stand on screen at a time, each only a few pixels
  // tall, and every triangle costs the software rasterisers vertex and setup work.
  MeshData m;
  const float s = height;  // proportions of a 1-unit figure
  auto at = [&](float x, float y, float z) { return glm::translate(glm::mat4(1), glm::vec3(x, y, z) * s); };
  auto limb = [&](float radius, float length, int segments) {
    return RoundBody(radius * s, std::max(0.0f, length * s * 0.5f - radius * s), segments, 4);
  };
  Append(m, limb(0.07f, 0.45f, 6), at(-0.08f, 0.225f, 0), 0);  // legs
  Append(m, limb(0.07f, 0.45f, 6), at(0.08f, 0.225f, 0), 0);
  Append(m, limb(0.15f, 0.42f, 8), at(0, 0.6f, 0), 0);  // body
  for (int side = -1; side <= 1; side += 2) {
    const glm::mat4 arm = glm::rotate(at(side * 0.2f, 0.62f, 0), glm::radians(side * 12.0f), glm::vec3(0, 0, 1));
    Append(m, limb(0.045f, 0.36f, 6), arm, 0);
    Append(m, Sphere(0.05f * s, 6, 2), arm * glm::translate(glm::mat4(1), {0, -0.2f * s, 0}), 1);  // hand
  }
  Append(m, Sphere(0.12f * s, 10, 6), at(0, 0.9f, 0), 1);  // head
  return m;
}

void RegisterBoatShapes() {
  auto& shapes = engine::ShapeRegistry::Get();
  shapes.Add("hull", [](engine::ShapeFields& f) {
    HullParams p;
    f.fields.Field("length", p.length).Field("width", p.width).Field("depth", p.depth).Field("growth", p.growth);
    f.Positive("length", p.length);
    f.Positive("width", p.width);
    f.Positive("depth", p.depth);
    return Hull(p);
  });
  shapes.Add("oar", [](engine::ShapeFields& f) {
    float length = 1.6f, bladeWidth = 0.22f;
    f.fields.Field("length", length).Field("bladeWidth", bladeWidth);
    f.Positive("length", length);
    return Oar(length, bladeWidth);
  });
  shapes.Add("human", [](engine::ShapeFields& f) {
    float height = 1.0f;
    f.fields.Field("height", height);
    f.Positive("height", height);
    return Human(height);
  });
}

}  // namespace game::shapes
