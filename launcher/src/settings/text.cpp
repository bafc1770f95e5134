#include "settings/text.h"

#include <array>
#include <cstdint>

namespace tolva::settings {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct Sequence {
  std::size_t length;  // bytes taken from the input
  bool valid;
  char32_t code;
};

// Decodes the sequence at text[i]. An ill-formed one is reported with the
// length of its maximal ill-formed prefix, which becomes one U+FFFD.
Sequence decode(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[i + k]); };
  const std::uint8_t b0 = byte(0);
  if (b0 < 0x80) return {1, true, b0};

  std::size_t need = 0;
  std::uint8_t lo = 0x80, hi = 0xBF;
  char32_t code = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2, code = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3, code = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4, code = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {1, false, 0};
  }
  for (std::size_t k = 1; k < need; ++k) {
    if (i + k >= text.size()) return {k, false, 0};
    const std::uint8_t b = byte(k);
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return {k, false, 0};
    code = (code << 6) | (b & 0x3F);
  }
  return {need, true, code};
}

bool is_space(char32_t c) {
  constexpr std::array<char32_t, 10> kOthers = {0x20,   0x85,   0xA0,   0x1680, 0x2028,
                                                0x2029, 0x202F, 0x205F, 0x3000, 0x09};
  if (c >= 0x09 && c <= 0x0D) return true;
  if (c >= 0x2000 && c <= 0x200A) return true;
  for (char32_t o : kOthers)
    if (c == o) return true;
  return false;
}

// Start of the code point that ends just before `end`, if it is well formed.
std::size_t last_start(std::string_view text, std::size_t end) {
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80)
    --start;
  return start;
}

}  // namespace

std::string_view trim_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Sequence s = decode(text, begin);
    if (!s.valid || !is_space(s.code)) break;
    begin += s.length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t start = last_start(text, end);
    const Sequence s = decode(text, start);
    if (!s.valid || start + s.length != end || !is_space(s.code)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string toml_string(std::string_view text) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (std::size_t i = 0; i < text.size();) {
    const Sequence s = decode(text, i);
    if (!s.valid) {
      out.append(kReplacement);
    } else if (s.length > 1) {
      out.append(text.substr(i, s.length));
    } else {
      const char c = text[i];
      switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\b': out.append("\\b"); break;
        case '\t': out.append("\\t"); break;
        case '\n': out.append("\\n"); break;
        case '\f': out.append("\\f"); break;
        case '\r': out.append("\\r"); break;
        default:
          if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            out.append("\\u00");
            out.push_back(kHex[(c >> 4) & 0xF]);
            out.push_back(kHex[c & 0xF]);
          } else {
            out.push_back(c);
          }
      }
    }
    i += s.length;
  }
  out.push_back('"');
  return out;
}

}  // namespace tolva::settings
