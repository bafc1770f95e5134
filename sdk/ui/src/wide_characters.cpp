#include "rex/ui/wide_characters.h"

#include <atomic>
#include <bitset>
#include <mutex>
#include <unordered_map>

#include "rex/logging.h"

namespace rex::ui {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr std::size_t kStandIns = kLastStandIn - kFirstStandIn + 1;

// `wide` and `of_wide` are inverses and are filled together in Take. `next` only moves down.
struct StandIns {
  std::mutex mutex;
  std::unordered_map<char32_t, char32_t> of_wide;
  char32_t wide[kStandIns] = {};  // by stand-in, 0 when free
  // Private Use characters seen in texts: never taken as stand-ins.
  std::bitset<kStandIns> in_texts;
  char32_t next = kLastStandIn;
};

// Built on first use, so it is ready even for callers that run during static initialisation.
StandIns& Table() {
  static StandIns table;
  return table;
}

char32_t Take(StandIns& t, char32_t wide) {
  if (auto it = t.of_wide.find(wide); it != t.of_wide.end()) return it->second;
  while (t.next >= kFirstStandIn && t.in_texts.test(t.next - kFirstStandIn)) --t.next;
  if (t.next < kFirstStandIn) {
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true))
      rex::log::core()->warn("The dialogs met more than {} characters beyond U+FFFF; the others show as boxes",
                             kStandIns);
    return kReplacement;
  }
  const char32_t stand_in = t.next--;
  t.wide[stand_in - kFirstStandIn] = wide;
  t.of_wide.emplace(wide, stand_in);
  return stand_in;
}

bool Continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

// Writes one to four bytes by size: U+00E9 becomes C3 A9. The value isn't checked, so callers must
// pass a valid code point.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

char32_t StandInFor(char32_t wide) {
  if (wide <= 0xFFFF || wide > 0x10FFFF) return kReplacement;
  StandIns& t = Table();
  std::lock_guard lock(t.mutex);
  return Take(t, wide);
}

char32_t WideCharacterOf(char32_t c) {
  if (c < kFirstStandIn || c > kLastStandIn) return 0;
  StandIns& t = Table();
  std::lock_guard lock(t.mutex);
  return t.wide[c - kFirstStandIn];
}

std::string DrawableText(std::string_view text) {
  // Most texts have neither: no lead byte of a four-byte or Private Use character.
  std::size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0xEE) ++i;
  if (i == text.size()) return std::string(text);
  std::string out(text.substr(0, i));
  out.reserve(text.size());
  StandIns& t = Table();
  // Held for the whole remaining text, as Take and the table accesses below need it.
  std::lock_guard lock(t.mutex);
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    if (lead >= 0xF0 && lead <= 0xF4 && i + 3 < text.size() && Continuation(byte(1)) && Continuation(byte(2)) &&
        Continuation(byte(3))) {
      // F0 9F 98 80 gives 0x1F << 12 | 0x18 << 6 = 0x1F600.
      const char32_t c = (lead & 0x07u) << 18 | (byte(1) & 0x3Fu) << 12 | (byte(2) & 0x3Fu) << 6 | (byte(3) & 0x3Fu);
      // Overlong forms and values beyond Unicode fail this test and are copied as they are.
      if (c > 0xFFFF && c <= 0x10FFFF) {
        AppendUtf8(out, Take(t, c));
        i += 4;
        continue;
      }
    } else if ((lead == 0xEE || lead == 0xEF) && i + 2 < text.size() && Continuation(byte(1)) &&
               Continuation(byte(2))) {
      const char32_t c = (lead & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu);
      if (c >= kFirstStandIn && c <= kLastStandIn) {
        // This slot already draws some wide character, so the text's own character would show as
        // an unrelated glyph.
        if (t.wide[c - kFirstStandIn] != 0) {
          AppendUtf8(out, kReplacement);
        } else {
          // Reserves the slot so that Take passes over it.
          t.in_texts.set(c - kFirstStandIn);
          out.append(text.substr(i, 3));
        }
        i += 3;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

}  // namespace rex::ui
