/*
 * Converts text between UTF-8 and UTF-16 without ever refusing input: what is malformed becomes
 * U+FFFD and the reading goes on. to_utf16 decodes the bytes itself and passes each code point to
 * AppendUtf16, while to_utf8 joins surrogate pairs and leaves the encoding to append_utf8. Neither
 * keeps state between calls.
 */
#include "rex/string.h"

#include <cstdint>

#include "common/utf8.h"

namespace rex::string {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    // U+1F600 less 0x10000 is 0xF600: its top ten bits give 0xD83D and its low ten 0xDE00.
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 | (cp >> 10));
    out += static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
  }
}

}  // namespace

// Well-formed sequences as the Unicode standard's table 3-7 gives them; each
// maximal ill-formed prefix is replaced by one U+FFFD.
std::u16string to_utf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    auto b0 = static_cast<std::uint8_t>(utf8[i]);
    if (b0 < 0x80) {
      out += static_cast<char16_t>(b0);
      ++i;
      continue;
    }
    int length;
    std::uint8_t lo = 0x80, hi = 0xBF;  // range of the second byte
    char32_t cp;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      length = 2, cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      length = 3, cp = b0 & 0x0F;
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;  // no encoded surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      length = 4, cp = b0 & 0x07;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
      out += static_cast<char16_t>(kReplacement);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    for (int k = 1; k < length; ++k, ++j) {
      if (j >= utf8.size()) break;
      auto b = static_cast<std::uint8_t>(utf8[j]);
      if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) break;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (j - i == static_cast<std::size_t>(length)) {
      AppendUtf16(out, cp);
    } else {
      out += static_cast<char16_t>(kReplacement);
    }
    // j stopped at the first byte that did not fit, so that byte is read again as a start: E2 82
    // 41 gives one U+FFFD and then the letter A.
    i = j;
  }
  return out;
}

std::string to_utf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t u = utf16[i];
    // A high surrogate counts only with a low one right after it; alone, either half becomes
    // U+FFFD.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      tolva::common::append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      tolva::common::append_utf8(out, kReplacement);
    } else {
      tolva::common::append_utf8(out, u);
    }
  }
  return out;
}

}  // namespace rex::string
