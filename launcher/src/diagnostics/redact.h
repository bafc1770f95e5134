// Cleaning a text of the player's private data before it goes into a
// diagnostic file: folders, names, gamertags, host names, and whatever looks
// like an e-mail address, a device name, a hardware or network address, a
// room code or a long token.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/folders.h"

namespace tolva::diagnostics {

struct Private {
  std::optional<std::filesystem::path> home;
  std::vector<std::string> users;
  std::vector<std::string> gamertags;
  std::optional<std::filesystem::path> game_folder;
  std::optional<std::filesystem::path> saves_folder;
  std::vector<std::string> hosts;
};

// A compiled expression: UTF-8, Unicode word boundaries and white space,
// leftmost-first alternation.
class Pattern {
 public:
  // `needs`: bytes of which every match holds one; a text without any is not searched.
  Pattern(std::string_view expression, bool case_insensitive, std::string_view needs = {});
  ~Pattern();
  Pattern(Pattern&&) noexcept;
  Pattern& operator=(Pattern&&) noexcept;
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  // The non-overlapping matches from left to right, as (offset, length).
  std::vector<std::pair<std::size_t, std::size_t>> matches(std::string_view text) const;

 private:
  struct Compiled;
  std::unique_ptr<Compiled> compiled_;
};

struct Rule {
  Pattern pattern;
  std::string_view replacement;
};

// The rules for things that look private, in the order they apply.
std::vector<Rule> patterns();

// A private value that matches itself in any case, with "/" and "\" standing
// for each other; a whole word only when `whole_word`.
Pattern literal_pattern(std::string_view text, bool whole_word);

// `text` with every match of `rule` replaced as its replacement asks.
std::string replace(const Rule& rule, std::string_view text);

// The placeholders that the rules put in, all twelve.
inline constexpr std::array<std::string_view, 12> kPlaceholders{
    "<game>", "<saves>", "<home>", "<gamertag>", "<host>", "<user>",
    "<email>", "<device>", "<mac>", "<ip>", "<room>", "<secret>"};

// How far a private value may reach across a cut and still be found whole.
inline constexpr std::size_t kReach = 16'384;

class Redactor {
 public:
  // `keep`: texts that name no person, such as the kit's revision with its
  // build key, which support compares; no rule touches them.
  explicit Redactor(const Private& values, std::vector<std::string> keep = {});
  // Expects UTF-8; ill-formed bytes are left as they are. A placeholder is
  // never rewritten by a later rule, except to fold a gamertag's "#" tag in.
  std::string clean(std::string_view text) const;

  // A place in [`from`, `to`] (the last one when `last`, else the first) at
  // which `text` may be cut: cleaning the two sides apart gives what
  // cleaning them together does, so no private value, nor anything a rule
  // takes for one, lies across it. The check looks `kReach` bytes to each
  // side, so `text` should hold that much beyond both ends where it has it.
  // None when no such place is found among the few it tries.
  std::optional<std::size_t> quiet_cut(std::string_view text, std::size_t from, std::size_t to, bool last) const;
  // Where to cut in [`from`, `to`] when no place is quiet: amid the longest
  // thing the rules match there (a run no rule ever ends), at its middle.
  std::size_t forced_cut(std::string_view text, std::size_t from, std::size_t to) const;

 private:
  // The places in and around [`from`, `to`] that some rule matches, merged
  // where they overlap, in order.
  std::vector<std::pair<std::size_t, std::size_t>> covered(std::string_view text, std::size_t from,
                                                          std::size_t to) const;
  std::string apply(const Rule& rule, std::string_view text) const;

  std::vector<Rule> literals_;
  std::vector<Rule> patterns_;
  std::vector<std::string> keep_;
};

// Sorted, distinct host names of this machine from COMPUTERNAME, the
// kernel's host name file and the "hostname" program, each also without its
// domain; never "localhost" or a name shorter than 2 bytes.
struct HostSources {
  std::filesystem::path hostname_file = "/proc/sys/kernel/hostname";
  std::string hostname_program = "hostname";
};
std::vector<std::string> host_names(const settings::Env& env, const HostSources& sources = {});

// The home folder (HOME, else USERPROFILE) and the sorted, distinct user
// names (USER, USERNAME, LOGNAME and the home folder's last component).
struct HomeAndUsers {
  std::optional<std::filesystem::path> home;
  std::vector<std::string> users;
};
HomeAndUsers home_and_users(const settings::Env& env);

}  // namespace tolva::diagnostics
