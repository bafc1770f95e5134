#include "diagnostics/redact.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "host_env/command.h"
#include "settings/text.h"

namespace tolva::diagnostics {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDevice = "<device>";
constexpr std::string_view kEmail = "<email>";
constexpr std::string_view kSecret = "<secret>";
constexpr std::string_view kIp = "<ip>";

struct PatternRow {
  std::string_view expression;
  std::string_view replacement;
  bool case_insensitive;
  std::string_view needs = {};  // no match without one of these bytes
};

// In the order they apply; the e-mail and device rows run before the
// private values, the rest after them.
// Texts in logs come JSON- or URL-escaped too: "@" as "%40" or "\u0040",
// "/" as "\/".
constexpr std::array<PatternRow, 11> kPatterns{{
    {R"(<gamertag>#[0-9]{1,4}\b)", "<gamertag>", true, "#"},
    // An address written right behind another, whose domain took this one's
    // name for its own, is found from where the other ended (`\G`).
    {R"((?:[a-z0-9._%+-]+|\G)(?:@|%40|\\u0040)[a-z0-9.-]+\.[a-z]{2,})", kEmail, true, "@%\\"},
    {R"((?:audio endpoint|audio device|output device|input device) '[^'\n]*')", kDevice, true, "'"},
    {R"((?:\\?/Users\\?/|\\?/home\\?/|\\?/var\\?/home\\?/|[a-z]:[/\\]+Users[/\\]+)[^/\\\s'\x22:]+)", "<home>",
     true, "/\\"},
    {R"([^\s#@'\x22/\\()\[\]{},;:<>]{1,24}#[0-9]{1,4}\b)", "<gamertag>", true, "#"},
    {R"(\b[0-9a-f]{2}(?:[:-][0-9a-f]{2}){5}\b)", "<mac>", true, ":-"},
    {R"(\b(?:[0-9a-f]{1,4}:){7}[0-9a-f]{1,4}\b|(?:\b[0-9a-f]{1,4})?(?::[0-9a-f]{1,4}){0,6}::(?:[0-9a-f]{1,4}(?::[0-9a-f]{1,4}){0,6})?(?:%[a-z0-9]+)?)",
     kIp, true, ":"},
    {R"(\b(?:(?:25[0-5]|2[0-4][0-9]|1[0-9]{2}|[1-9]?[0-9])\.){3}(?:25[0-5]|2[0-4][0-9]|1[0-9]{2}|[1-9]?[0-9])\b)",
     kIp, true, "."},
    {R"(\b[A-Z0-9]{4}-[A-Z0-9]{4}\b)", "<room>", false, "-"},
    // A JSON web token whole: its middle part alone may be short.
    {R"(\beyJ[a-z0-9_-]+\.[a-z0-9_-]+\.[a-z0-9_-]*)", kSecret, true, "."},
    // A key written right behind an address may have lost its first letters
    // to the address's last part.
    {R"((?:[a-z0-9+/_-]{32,}|(?<=<email>)[a-z0-9+/_-]{16,})={0,2})", kSecret, true},
}};

// The windows of a search that the whole text was too much for.
constexpr std::size_t kFirstWindow = 1 << 20;
constexpr std::size_t kSmallestWindow = 4096;

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool has_digit(std::string_view s) { return std::ranges::any_of(s, is_ascii_digit); }
bool has_letter(std::string_view s) { return std::ranges::any_of(s, is_ascii_letter); }

// Base64 may hold "/", but so do folder paths: a run with one is a secret
// only with digits and letters of both cases, as a random token has.
bool looks_secret(std::string_view s) {
  if (s.find('/') == std::string_view::npos) return has_digit(s) && has_letter(s);
  return has_digit(s) && std::ranges::any_of(s, [](char c) { return c >= 'a' && c <= 'z'; }) &&
         std::ranges::any_of(s, [](char c) { return c >= 'A' && c <= 'Z'; });
}

// A run that is a folder path keeps its folders, but not a key among them.
std::string secret_parts(std::string_view run) {
  std::string out;
  for (std::size_t at = 0; at <= run.size();) {
    const std::size_t end = std::min(run.find('/', at), run.size());
    const auto part = run.substr(at, end - at);
    if (part.size() >= 32 && has_digit(part) && has_letter(part)) out += kSecret;
    else out += part;
    if (end < run.size()) out += '/';
    at = end + 1;
  }
  return out;
}

std::size_t utf8_length_at(std::string_view text, std::size_t at) {
  const auto c = static_cast<unsigned char>(text[at]);
  std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  return std::min(n, text.size() - at);
}

// A folder as text without trailing separators; none when 2 bytes or less remain.
std::optional<std::string> folder_text(const std::optional<fs::path>& folder) {
  if (!folder) return std::nullopt;
  std::string text = settings::lossy_utf8(folder->string());
  while (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.pop_back();
  if (text.size() <= 2) return std::nullopt;
  return text;
}

bool is_user_word(std::string_view s) {
  return s.size() == 4 && std::equal(s.begin(), s.end(), "user", [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
         });
}

std::optional<std::string> read_text_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return s.str();
}

void sort_unique(std::vector<std::string>& names) {
  std::ranges::sort(names);
  names.erase(std::unique(names.begin(), names.end()), names.end());
}

}  // namespace

struct Pattern::Compiled {
  pcre2_code* code = nullptr;
  std::string needs;
  ~Compiled() { pcre2_code_free(code); }
};

Pattern::Pattern(std::string_view expression, bool case_insensitive, std::string_view needs)
    : compiled_(std::make_unique<Compiled>()) {
  compiled_->needs = needs;
  // `$` only at the very end, as `^` only at the very start.
  std::uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF | PCRE2_DOLLAR_ENDONLY;
  if (case_insensitive) options |= PCRE2_CASELESS;
  int error = 0;
  PCRE2_SIZE at = 0;
  compiled_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.data()), expression.size(), options,
                                  &error, &at, nullptr);
  if (!compiled_->code) {
    std::array<PCRE2_UCHAR, 256> message{};
    pcre2_get_error_message(error, message.data(), message.size());
    throw std::invalid_argument("bad expression at " + std::to_string(at) + ": " +
                                reinterpret_cast<const char*>(message.data()));
  }
  (void)pcre2_jit_compile(compiled_->code, PCRE2_JIT_COMPLETE);  // the interpreter serves where JIT cannot
}

Pattern::~Pattern() = default;
Pattern::Pattern(Pattern&&) noexcept = default;
Pattern& Pattern::operator=(Pattern&&) noexcept = default;

std::vector<std::pair<std::size_t, std::size_t>> Pattern::matches(std::string_view text) const {
  std::vector<std::pair<std::size_t, std::size_t>> found;
  // A long text without the one byte a rule needs is not searched for it.
  if (!compiled_->needs.empty() && std::ranges::none_of(compiled_->needs, [&](char c) {
        return std::memchr(text.data(), c, text.size()) != nullptr;
      }))
    return found;
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
      pcre2_match_data_create_from_pattern(compiled_->code, nullptr), &pcre2_match_data_free);
  const auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  auto search = [&](std::size_t end, std::size_t from) {
    int rc = pcre2_match(compiled_->code, subject, end, from, 0, data.get(), nullptr);
    // The interpreter keeps its backtracking on the heap where the JIT's stack runs short.
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT)
      rc = pcre2_match(compiled_->code, subject, end, from, PCRE2_NO_JIT, data.get(), nullptr);
    return rc;
  };
  // 0 while the whole rest of the text is searched at once. A text on which
  // the engine runs out of steps (a long run that a rule backtracks over) is
  // searched in windows from then on, each overlapping the next by a quarter,
  // smaller until one goes through.
  std::size_t window = 0;
  std::size_t from = 0;
  while (from <= text.size()) {
    std::size_t end = text.size();
    if (window) {
      end = std::min(text.size(), from + window);
      while (end > from + 1 && end < text.size() && continuation(text[end])) --end;
    }
    const int rc = search(end, from);
    if (rc == PCRE2_ERROR_NOMATCH) {
      if (end == text.size()) break;
      std::size_t next = end - (end - from) / 4;
      while (next > from + 1 && continuation(text[next])) --next;
      from = next;
      continue;
    }
    if (rc < 0) {
      if (window == 0 || window > kSmallestWindow) {
        window = window == 0 ? kFirstWindow : window / 4;
        continue;
      }
      // Not even this little goes through: it counts as one match, so the
      // rule's placeholder stands for it rather than a text nobody scanned.
      found.emplace_back(from, end - from);
      from = end;
      continue;
    }
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    const std::size_t start = ovector[0], stop = ovector[1];
    if (stop == start) {
      if (start >= text.size()) break;
      from = start + utf8_length_at(text, start);
      continue;
    }
    found.emplace_back(start, stop - start);
    from = stop;
  }
  return found;
}

std::vector<Rule> patterns() {
  std::vector<Rule> rules;
  rules.reserve(kPatterns.size());
  for (const auto& row : kPatterns)
    rules.push_back({Pattern(row.expression, row.case_insensitive, row.needs), row.replacement});
  return rules;
}

Pattern literal_pattern(std::string_view text, bool whole_word) {
  std::string expression;
  for (char c : text) {
    if (c == '/' || c == '\\') {
      expression += R"(\\?[/\\])";  // "\/" is a JSON-escaped "/"
    } else if (static_cast<unsigned char>(c) >= 0x80 || (c >= '0' && c <= '9') || is_ascii_letter(c)) {
      expression += c;
    } else if (c == '\0') {
      expression += R"(\x{0})";
    } else {
      expression += '\\';
      expression += c;
    }
  }
  if (whole_word) expression = R"((?:^|\b))" + expression + R"((?:\b|$))";
  return Pattern(expression, true);
}

namespace {

struct Span {
  std::size_t from, to;
  bool keep;  // a kept text: untouchable even by a match around it
};

// Where the placeholders and the kept texts stand in `text`, in order.
std::vector<Span> protected_spans(std::string_view text, const std::vector<std::string>& keep) {
  std::vector<Span> spans;
  for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1))
    for (auto p : kPlaceholders)
      if (text.substr(at, p.size()) == p) spans.push_back({at, at + p.size(), false});
  for (const auto& k : keep)
    for (std::size_t at = text.find(k); !k.empty() && at != std::string_view::npos; at = text.find(k, at + k.size()))
      spans.push_back({at, at + k.size(), true});
  std::ranges::sort(spans, {}, &Span::from);
  return spans;
}

// Whether a match would cut into a placeholder or a kept text. A match that
// holds whole placeholders ("/home/<user>") may replace them.
bool clashes(const std::vector<Span>& spans, std::size_t from, std::size_t to) {
  for (const auto& s : spans) {
    if (s.from >= to) break;
    if (s.to <= from) continue;
    if (s.keep || s.from < from || s.to > to) return true;
  }
  return false;
}

std::string replace_matches(const Rule& rule, std::string_view text, const std::vector<Span>* spans) {
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  for (auto [at, length] : rule.pattern.matches(text)) {
    if (spans && clashes(*spans, at, at + length)) continue;
    out.append(text.substr(copied, at - copied));
    const std::string_view m = text.substr(at, length);
    if (rule.replacement == kSecret) {
      if (looks_secret(m)) out += kSecret;
      else out += secret_parts(m);
    } else if (rule.replacement == kIp) {
      if (m.find(':') == std::string_view::npos || has_digit(m)) out += kIp;
      else out += m;
    } else if (rule.replacement == kDevice) {
      out += m.substr(0, m.find('\''));
      out += kDevice;
    } else {
      out += rule.replacement;
    }
    copied = at + length;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace

std::string replace(const Rule& rule, std::string_view text) { return replace_matches(rule, text, nullptr); }

Redactor::Redactor(const Private& values, std::vector<std::string> keep)
    : patterns_(patterns()), keep_(std::move(keep)) {
  struct Literal {
    std::string text;
    std::string_view replacement;
    bool whole_word;
  };
  std::vector<Literal> literals;
  for (auto [folder, replacement] : {std::pair{&values.game_folder, "<game>"}, {&values.saves_folder, "<saves>"},
                                     {&values.home, "<home>"}})
    if (auto text = folder_text(*folder)) literals.push_back({*text, replacement, false});
  for (const auto& tag : values.gamertags) {
    auto t = settings::trim_space(tag);
    if (t.size() > 2 && !is_user_word(t)) literals.push_back({std::string(t), "<gamertag>", true});
  }
  for (auto [names, replacement] : {std::pair{&values.hosts, "<host>"}, {&values.users, "<user>"}})
    for (const auto& name : *names) {
      auto t = settings::trim_space(name);
      if (t.size() >= 2) literals.push_back({std::string(t), replacement, true});
    }
  std::ranges::stable_sort(literals, std::greater{}, [](const Literal& l) { return l.text.size(); });
  for (const auto& l : literals) literals_.push_back({literal_pattern(l.text, l.whole_word), l.replacement});
}

std::string Redactor::apply(const Rule& rule, std::string_view text) const {
  // The gamertag rule that folds a "#" tag into its placeholder must see it.
  if (rule.replacement == "<gamertag>" && &rule == &patterns_.front()) return replace(rule, text);
  const auto spans = protected_spans(text, keep_);
  return replace_matches(rule, text, &spans);
}

std::string Redactor::clean(std::string_view text) const {
  auto early = [](const Rule& r) { return r.replacement == kDevice || r.replacement == kEmail; };
  std::string work(text);
  for (const auto& rule : patterns_)
    if (early(rule)) work = apply(rule, work);
  for (const auto& rule : literals_) work = apply(rule, work);
  for (const auto& rule : patterns_)
    if (!early(rule)) work = apply(rule, work);
  return work;
}

std::vector<std::pair<std::size_t, std::size_t>> Redactor::covered(std::string_view text, std::size_t from,
                                                                   std::size_t to) const {
  // Matches that reach into [from, to] from up to `kReach` away count too.
  const std::size_t lo = from - std::min(from, kReach), hi = std::min(text.size(), to + kReach);
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  for (const auto* rules : {&patterns_, &literals_})
    for (const auto& rule : *rules)
      for (auto [at, length] : rule.pattern.matches(text.substr(lo, hi - lo)))
        spans.emplace_back(lo + at, lo + at + length);
  std::ranges::sort(spans);
  // Spans that merely touch stay apart: the place between them is open.
  std::vector<std::pair<std::size_t, std::size_t>> merged;
  for (auto [a, b] : spans) {
    if (!merged.empty() && a < merged.back().second) merged.back().second = std::max(merged.back().second, b);
    else merged.emplace_back(a, b);
  }
  return merged;
}

std::optional<std::size_t> Redactor::quiet_cut(std::string_view text, std::size_t from, std::size_t to,
                                              bool last) const {
  to = std::min(to, text.size());
  if (from > to) return std::nullopt;
  auto quiet = [&](std::size_t at) {
    if (at == 0 || at == text.size()) return true;
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) return false;
    const std::size_t lo = at - std::min(at, kReach), hi = std::min(text.size(), at + kReach);
    return clean(text.substr(lo, at - lo)) + clean(text.substr(at, hi - at)) == clean(text.substr(lo, hi - lo));
  };
  // Band by band from the wanted end: behind white space first, where nearly
  // no rule goes on; then, for texts without any, between the things the
  // rules match (values written one against the other), nearest the end
  // first; then at the band's own edge.
  constexpr std::size_t kBand = 4096;
  constexpr int kSpacesPerBand = 4, kOpenPerBand = 4, kBands = 24;
  auto space = [&](std::size_t at) { return at > 0 && (text[at - 1] == ' ' || text[at - 1] == '\t'); };
  struct Around {
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    std::vector<std::size_t> open;  // the places between them, nearest the wanted end first
  };
  std::optional<Around> around;  // found when first needed
  auto look_around = [&] {
    const std::size_t reach = std::min<std::size_t>(to - from, kBands * kBand);
    const std::size_t lo = last ? to - reach : from, hi = last ? to : from + reach;
    Around a{covered(text, lo, hi), {}};
    // Each open stretch by its end nearest the wanted one.
    std::size_t gap_from = lo;
    for (std::size_t i = 0; i <= a.spans.size(); ++i) {
      const std::size_t gap_to = i < a.spans.size() ? std::min(a.spans[i].first, hi) : hi;
      if (gap_from <= gap_to && gap_to >= lo && gap_from <= hi) a.open.push_back(last ? gap_to : gap_from);
      if (i < a.spans.size()) gap_from = std::max(gap_from, a.spans[i].second);
      if (gap_from > hi) break;
    }
    if (last) std::ranges::reverse(a.open);
    return a;
  };
  // Deep inside one match, a cut changes what the match covers on both sides.
  auto deep = [&](std::size_t at) {
    return std::ranges::any_of(around->spans, [&](auto span) {
      return span.first + kReach <= at && at + kReach <= span.second;
    });
  };
  for (int band = 0; band < kBands; ++band) {
    const std::size_t offset = band * kBand;
    if (offset > to - from) break;
    const std::size_t edge = last ? to - offset : from + offset;
    const std::size_t width = std::min(kBand, to - from - offset + 1);
    int spaces = 0;
    for (std::size_t i = 0; i < width && spaces < kSpacesPerBand; ++i) {
      const std::size_t at = last ? edge - i : edge + i;
      if (space(at) && (++spaces, quiet(at))) return at;
    }
    if (!around) around = look_around();
    int tried = 0;
    for (std::size_t at : around->open) {
      const bool inside = last ? at <= edge && edge - at < width : at >= edge && at - edge < width;
      if (inside && tried++ < kOpenPerBand && quiet(at)) return at;
    }
    std::size_t at = edge;
    while (at > from && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    if (!deep(at) && quiet(at)) return at;
  }
  return std::nullopt;
}

std::size_t Redactor::forced_cut(std::string_view text, std::size_t from, std::size_t to) const {
  to = std::min(to, text.size());
  if (from >= to) return to;
  // Deepest inside whatever the rules match there, so that both sides keep
  // as much of it as they can and each is still taken for what it is.
  std::size_t best = to, depth = 0;
  for (auto [a, b] : covered(text, from, to)) {
    const std::size_t mid = std::clamp(a + (b - a) / 2, from, to);
    const std::size_t d = std::min(mid - std::min(mid, a), b - std::min(b, mid));
    if (d > depth) depth = d, best = mid;
  }
  while (best > from && continuation(text[best])) --best;
  return best;
}

std::vector<std::string> host_names(const settings::Env& env, const HostSources& sources) {
  std::vector<std::string> names;
  if (auto value = env("COMPUTERNAME"); value && settings::is_utf8(*value)) names.push_back(*value);
  if (auto file = read_text_file(sources.hostname_file); file && settings::is_utf8(*file))
    names.emplace_back(settings::trim_space(*file));
  auto child = os::Command(sources.hostname_program)
                   .stdin_to(os::Stdio::null)
                   .stdout_to(os::Stdio::pipe)
                   .stderr_to(os::Stdio::null)
                   .spawn();
  if (child) {
    auto out = child->wait_with_output(std::chrono::seconds(5));
    if (out && out->status.success() && !out->timed_out) {
      auto text = settings::lossy_utf8(out->out);
      auto trimmed = settings::trim_space(text);
      if (!trimmed.empty()) names.emplace_back(trimmed);
    }
  }
  const std::size_t gathered = names.size();
  for (std::size_t i = 0; i < gathered; ++i) names.push_back(names[i].substr(0, names[i].find('.')));
  std::erase_if(names, [](const std::string& n) { return n.size() < 2 || n == "localhost"; });
  sort_unique(names);
  return names;
}

HomeAndUsers home_and_users(const settings::Env& env) {
  HomeAndUsers found;
  if (auto home = env("HOME")) found.home = fs::path(*home);
  else if (auto profile = env("USERPROFILE")) found.home = fs::path(*profile);
  for (auto name : {"USER", "USERNAME", "LOGNAME"})
    if (auto value = env(name); value && settings::is_utf8(*value)) found.users.push_back(*value);
  if (found.home) {
    std::string text = found.home->string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    auto last = fs::path(text).filename();
    if (!last.empty() && last != ".." && last != "/" && last != ".")
      found.users.push_back(settings::lossy_utf8(last.string()));
  }
  sort_unique(found.users);
  return found;
}

}  // namespace tolva::diagnostics
