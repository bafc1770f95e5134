#include <string>
#include <vector>

#include "rex/input/input_system.h"
#include "rex/sdk_flags.h"

namespace rex::input {
namespace {

constexpr std::string_view kControlNames[16] = {"A",  "B",  "X",    "Y",     "LB", "RB",   "LT",   "RT",
                                                "LS", "RS", "Back", "Start", "Up", "Down", "Left", "Right"};

}  // namespace

PadLayout IdentityPadLayout() {
  PadLayout layout{};
  for (std::size_t i = 0; i < layout.size(); ++i) layout[i] = static_cast<PadControl>(i);
  return layout;
}

PadLayout CurrentPadLayout() {
  if (!FLAGS_pad_custom_storage_()) return IdentityPadLayout();
  return ParsePadLayout(cvar::GetFlagByName("pad_remap"));
}

std::string FormatPadLayout(const PadLayout& layout) {
  std::string text;
  for (std::size_t i = 0; i < layout.size(); ++i) {
    if (i != 0) text += ',';
    const auto c = static_cast<std::size_t>(layout[i]);
    text += c < 16 ? kControlNames[c] : std::string_view("?");
  }
  return text;
}

PadLayout ParsePadLayout(std::string_view text) {
  PadLayout layout{};
  std::size_t start = 0;
  for (std::size_t i = 0; i < layout.size(); ++i) {
    const std::size_t end = text.find(',', start);
    if ((end == std::string_view::npos) != (i + 1 == layout.size())) return IdentityPadLayout();
    const std::string_view name = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
    std::size_t c = 0;
    while (c < 16 && kControlNames[c] != name) ++c;
    if (c == 16) return IdentityPadLayout();
    layout[i] = static_cast<PadControl>(c);
    start = end + 1;
  }
  return layout;
}

}  // namespace rex::input
