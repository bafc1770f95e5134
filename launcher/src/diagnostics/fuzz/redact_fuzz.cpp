// Any text through the redactor, with private values the input also gives:
// "<home>\n<game folder>\n<saves folder>\n<user>\n<gamertag>\n<host>\n<kept>\n"
// then the text. The cleaned text must hold none of the values it was given
// to hide: no folder in any case with either slash, and no name as a whole
// word, except inside the placeholders the redactor puts in and the texts it
// was told to keep (and a name a placeholder beside it cut out of a longer
// word).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/redact.h"

namespace {

namespace d = tolva::diagnostics;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool Alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Bytes past ASCII may be letters: counted as word characters, so that no
// occurrence is called a whole word that the expression would not see as one.
bool WordByte(char c) { return Alnum(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80; }

// Names the fuzzer may give: letters and digits at both ends, and dots,
// hyphens and underscores between; folders: "/" and such names.
std::string Name(std::string_view raw) {
  std::string out;
  for (char c : raw)
    if (Alnum(c) || c == '.' || c == '-' || c == '_') out += c;
  while (!out.empty() && !Alnum(out.front())) out.erase(0, 1);
  while (!out.empty() && !Alnum(out.back())) out.pop_back();
  return out;
}

std::string Folder(std::string_view raw) {
  std::string out;
  for (char c : raw)
    if (Alnum(c) || c == '.' || c == '-' || c == '_' || c == '/') out += c;
  while (!out.empty() && out.back() == '/') out.pop_back();
  return out.empty() || out.front() != '/' ? std::string() : out;
}

// Where `value` stands in `text`: any case, "/" also as "\" or "\/".
std::vector<std::pair<std::size_t, std::size_t>> Find(std::string_view text, std::string_view value) {
  std::vector<std::pair<std::size_t, std::size_t>> found;
  for (std::size_t at = 0; at < text.size(); ++at) {
    std::size_t i = at, k = 0;
    for (; k < value.size() && i < text.size(); ++k) {
      if (value[k] == '/') {
        if (text[i] == '/') ++i;
        else if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '/') i += 2;
        else if (text[i] == '\\') ++i;
        else break;
      } else if (Lower(text[i]) == Lower(value[k])) {
        ++i;
      } else {
        break;
      }
    }
    if (k == value.size()) found.push_back({at, i});
  }
  return found;
}

bool Inside(const std::vector<std::pair<std::size_t, std::size_t>>& spans, std::size_t from, std::size_t to) {
  for (auto [a, b] : spans)
    if (from < b && a < to) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view fields[7];
  for (auto& field : fields) {
    const auto nl = input.find('\n');
    if (nl == std::string_view::npos) return 0;
    field = input.substr(0, nl);
    input.remove_prefix(nl + 1);
  }
  d::Private values;
  const std::string home = Folder(fields[0]), game = Folder(fields[1]), saves = Folder(fields[2]);
  if (!home.empty()) values.home = home;
  if (!game.empty()) values.game_folder = game;
  if (!saves.empty()) values.saves_folder = saves;
  const std::string user = Name(fields[3]), gamertag = Name(fields[4]), host = Name(fields[5]);
  if (!user.empty()) values.users.push_back(user);
  if (!gamertag.empty()) values.gamertags.push_back(gamertag);
  if (!host.empty()) values.hosts.push_back(host);
  std::vector<std::string> keep;
  if (!fields[6].empty()) keep.emplace_back(fields[6]);

  const d::Redactor redactor(values, keep);
  std::string out;
  try {
    out = redactor.clean(input);
  } catch (const std::runtime_error&) {
    return 0;  // a text no rule can scan: the bundle says so and holds nothing of it
  }

  std::vector<std::pair<std::size_t, std::size_t>> spared;
  for (auto p : d::kPlaceholders)
    for (auto at = out.find(p); at != std::string::npos; at = out.find(p, at + 1)) spared.push_back({at, at + p.size()});
  for (const auto& k : keep)
    for (auto at = out.find(k); !k.empty() && at != std::string::npos; at = out.find(k, at + 1))
      spared.push_back({at, at + k.size()});

  auto check = [&](const std::string& value, bool whole_word, std::size_t shortest) {
    if (value.size() < shortest) return;
    for (auto [from, to] : Find(out, value)) {
      if (Inside(spared, from, to)) continue;
      // A placeholder right beside it may have made the word boundary, taking
      // the rest of a longer word ("bob:\Users\x" leaves "bo<home>").
      if (whole_word && (Inside(spared, from - (from > 0), from) || Inside(spared, to, to + 1))) continue;
      if (whole_word && ((from > 0 && WordByte(out[from - 1])) || (to < out.size() && WordByte(out[to])))) continue;
      std::fprintf(stderr, "\"%s\" is left at byte %zu of the cleaned text:\n%s\n", value.c_str(), from, out.c_str());
      std::abort();
    }
  };
  for (const auto& folder : {home, game, saves}) check(folder, false, 3);
  // The word "user" as a gamertag stands for no one.
  if (!(gamertag.size() == 4 && Find(gamertag, "user").size() == 1)) check(gamertag, true, 3);
  check(user, true, 2);
  check(host, true, 2);
  return 0;
}
