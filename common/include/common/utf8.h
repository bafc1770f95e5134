// Names, paths and program output are bytes; the pages and logs need UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolva::common {

struct Utf8Sequence {
  std::size_t length;  // bytes taken from the input
  bool valid;
  char32_t code;
};

// Decodes the sequence at text[i]. An ill-formed one is reported with the
// length of its maximal ill-formed prefix, which becomes one U+FFFD.
Utf8Sequence decode_utf8(std::string_view text, std::size_t i);

// `text` without Unicode white space at either end.
std::string_view trim_space(std::string_view text);

bool is_utf8(std::string_view bytes);

// Appends one code point (up to U+10FFFF) in its UTF-8 form.
void append_utf8(std::string& out, char32_t code_point);

// Copies valid UTF-8 unchanged and replaces each maximal invalid sequence
// (the Unicode standard's "maximal subpart") with one U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// Text from outside (a service's answer, a file's content, a name) as it may
// stand in a log line: on one line and with no control character left to
// act on a terminal. Control characters (C0, DEL, C1) become "\n", "\r",
// "\t" or "\xNN" ("\u{NN}" for C1), bytes that are not UTF-8 "\xNN";
// everything else, backslashes included, is kept, so escaping twice changes
// nothing.
std::string log_text(std::string_view bytes);

}  // namespace tolva::common
