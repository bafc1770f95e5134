#pragma once
// The game area every overlay over the game lays itself out in: the largest
// 16:9 rectangle centred in the display; one unit is its height / 720.
#include <imgui.h>

#include <algorithm>

namespace tolva {

struct GameArea {
  ImVec2 min;
  ImVec2 size;
  float unit = 1;
};

inline GameArea GameAreaOf(ImVec2 display) {
  GameArea area;
  const float height = std::min(display.x * 9.0f / 16.0f, display.y);
  area.size = ImVec2(height * 16.0f / 9.0f, height);
  area.min = ImVec2((display.x - area.size.x) / 2, (display.y - area.size.y) / 2);
  area.unit = height / 720.0f;
  return area;
}

}  // namespace tolva
