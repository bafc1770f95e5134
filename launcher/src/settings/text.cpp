/*
 * Turns any text into a quoted TOML literal in one pass, decoding one UTF-8 sequence at a time.
 * Ill-formed sequences are replaced, longer ones copied whole, and single bytes escaped where TOML
 * requires it.
 */
#include "settings/text.h"

namespace tolva::settings {
namespace {

using common::Utf8Sequence;
using common::decode_utf8;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

std::string toml_string(std::string_view text) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Sequence s = decode_utf8(text, i);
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
    // Ill-formed sequences advance by their length too, so the loop relies on decode_utf8
    // reporting at least 1.
    i += s.length;
  }
  out.push_back('"');
  return out;
}

}  // namespace tolva::settings
