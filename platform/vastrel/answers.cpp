// Reading the service's answers, apart from the clients so that the fuzz
// target builds on its own.
#include <algorithm>

#include "common/utf8.h"
#include "vastrel/vastrel.h"

namespace tolva::vastrel {

using ordered_json = nlohmann::ordered_json;

// Makes text from the service fit to show on one line: each line break or tab becomes a space, and
// other control characters and invalid bytes become U+FFFD. "a\tb" turns into "a b", and "\r\n"
// into two spaces.
std::string shown_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto seq = common::decode_utf8(text, i);
    const char32_t c = seq.valid ? seq.code : U'\uFFFD';
    // Tested ahead of the control ranges below, which also contain tab, newline and 0x85.
    const bool breaks = (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
    if (breaks) out += ' ';
    else if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || !seq.valid) common::append_utf8(out, U'\uFFFD');
    else out.append(text.substr(i, seq.length));
    // Invalid input also advances by the decoder's length, so the loop relies on that being at
    // least 1.
    i += seq.length;
  }
  return out;
}

// Negative numbers, fractions and numbers written as text give none.
std::optional<std::uint64_t> count_of(const ordered_json& value) {
  if (!value.is_number_unsigned()) return std::nullopt;
  return value.get<std::uint64_t>();
}

// Accepts any JSON value, so callers needn't check first that an answer is an object.
std::optional<std::string> text_member(const ordered_json& value, const char* key) {
  if (!value.is_object()) return std::nullopt;
  auto it = value.find(key);
  if (it == value.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

Outcome<ordered_json> read_answer(long status, std::string_view body) {
  auto value = ordered_json::parse(body, nullptr, false);
  // A body that isn't JSON becomes null. With status 200 that null is returned as a value, and
  // read_session copes with it.
  if (value.is_discarded()) value = nullptr;
  if (status == 200) return value;
  // A 502 with an HTML page gives status 502, error "server" and an empty message. An "error"
  // member that isn't text gives an empty error instead.
  VastrelError e;
  e.status = static_cast<std::uint16_t>(status);
  if (value.is_object() && value.contains("error"))
    e.error = value["error"].is_string() ? value["error"].get<std::string>() : "";
  else
    e.error = "server";
  e.message = shown_text(text_member(value, "message").value_or(""));
  if (value.is_object()) {
    if (auto it = value.find("retry_in"); it != value.end()) e.retry_in = count_of(*it);
    if (auto it = value.find("attempts_left"); it != value.end()) e.attempts_left = count_of(*it);
  }
  return std::unexpected(std::move(e));
}

SessionAnswer read_session(const ordered_json& answer) {
  SessionAnswer read;
  // The token goes into a header line: one with control characters could add headers of its own.
  read.token = text_member(answer, "token");
  // The cast matters where char is signed: bytes from 0x80 up would be negative and count as
  // control characters.
  if (read.token && std::ranges::any_of(*read.token, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
    read.token.reset();
  // An answer that isn't an object yields no token and a default session.
  if (!answer.is_object()) return read;
  Session& s = read.session;
  s.gamertag = shown_text(text_member(answer, "gamertag").value_or(""));
  // A tag that is present but not a count becomes 0.
  if (auto it = answer.find("tag"); it != answer.end()) s.tag = count_of(*it).value_or(0);
  if (auto it = answer.find("email_verified"); it != answer.end() && it->is_boolean()) s.email_verified = it->get<bool>();
  s.verify_by = text_member(answer, "verify_by");
  return read;
}

}  // namespace tolva::vastrel
