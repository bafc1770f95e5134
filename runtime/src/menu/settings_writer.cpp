#include "menu/settings_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <thread>

#include <toml++/toml.h>

#include "common/files.h"
#include "menu/option_texts.h"
#include "menu/options_state.h"
#include "rex/cvar.h"
#include "rex/flag_defaults.h"
#include "rex/logging.h"

namespace tolva::menu {
namespace detail {

std::mutex& Mutex() {
  static std::mutex mutex;
  return mutex;
}

OptionState& State() {
  static OptionState state;
  return state;
}

std::filesystem::path ConfigPath() {
  std::lock_guard lock(Mutex());
  return State().config_path;
}

std::filesystem::path DefaultsPath() { return ConfigPath().parent_path() / "tolva.default.toml"; }

// So that two stores made at once both land.
std::mutex& SettingsFileMutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<void()> g_before_settings_write;

}  // namespace detail

namespace {

std::atomic<bool> g_write_failed{false};
// Why the last save was refused, logged once until a save succeeds again.
std::string g_refusal_logged;  // guarded by SettingsFileMutex

std::expected<toml::table, std::string> ParseToml(std::string_view text) {
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& e) {
    return std::unexpected(fmt::format("line {}, column {}: {}", e.source().begin.line, e.source().begin.column,
                                       e.description()));
  }
}

// Values equal as a reader of the file sees them (NaN equals NaN, so a
// hand-written nan elsewhere does not stop every save).
bool Same(const toml::node& a, const toml::node& b) {
  if (a.type() != b.type()) return false;
  if (const toml::table* x = a.as_table()) {
    const toml::table& y = *b.as_table();
    if (x->size() != y.size()) return false;
    for (auto&& [key, node] : *x) {
      const toml::node* other = y.get(key.str());
      if (!other || !Same(node, *other)) return false;
    }
    return true;
  }
  if (const toml::array* x = a.as_array()) {
    const toml::array& y = *b.as_array();
    if (x->size() != y.size()) return false;
    for (std::size_t i = 0; i < x->size(); ++i) {
      if (!Same((*x)[i], y[i])) return false;
    }
    return true;
  }
  if (const auto* x = a.as_floating_point()) {
    const double p = x->get(), q = b.as_floating_point()->get();
    return p == q || (std::isnan(p) && std::isnan(q));
  }
  if (const auto* x = a.as_string()) return x->get() == b.as_string()->get();
  if (const auto* x = a.as_integer()) return x->get() == b.as_integer()->get();
  if (const auto* x = a.as_boolean()) return x->get() == b.as_boolean()->get();
  if (const auto* x = a.as_date()) return x->get() == b.as_date()->get();
  if (const auto* x = a.as_time()) return x->get() == b.as_time()->get();
  if (const auto* x = a.as_date_time()) return x->get() == b.as_date_time()->get();
  return false;
}

// Byte offsets of the file's lines, and of the parser's positions in them.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {
    // The parser counts a byte order mark as no column.
    starts_.push_back(text.starts_with("\xEF\xBB\xBF") ? 3 : 0);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') starts_.push_back(i + 1);
    }
  }
  std::size_t count() const { return starts_.size(); }
  std::size_t start(std::size_t line) const { return line <= starts_.size() ? starts_[line - 1] : text_.size(); }
  std::string_view line(std::size_t line) const {
    const std::size_t begin = start(line);
    const std::size_t end = line < starts_.size() ? starts_[line] : text_.size();
    return text_.substr(begin, end - begin);
  }
  // Columns count characters, not bytes.
  std::size_t offset(const toml::source_position& at) const {
    std::size_t i = start(at.line);
    for (std::size_t column = 1; column < at.column && i < text_.size(); ++column) {
      ++i;
      while (i < text_.size() && (static_cast<unsigned char>(text_[i]) & 0xC0) == 0x80) ++i;
    }
    return i;
  }
  // The first text on the line after blanks, or 0 for a blank line.
  char first(std::size_t number) const {
    for (char c : line(number)) {
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return c;
    }
    return 0;
  }

 private:
  std::string_view text_;
  std::vector<std::size_t> starts_;
};

// A table header's key starts on its "[" line; a dotted key's does not.
bool IsHeader(const Lines& lines, const toml::key& key) { return lines.first(key.source().begin.line) == '['; }

std::size_t LastLineOf(const toml::node& node) {
  const toml::table* table = node.as_table();
  if (!table || table->is_inline()) return node.source().end.line;
  std::size_t last = 0;  // a dotted key's table: its values
  for (auto&& [key, child] : *table) last = std::max(last, LastLineOf(child));
  return last;
}

bool IsBareKey(std::string_view key) {
  return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

// The text a flag takes from a value; arrays, inline tables and times as written.
std::string NodeText(const toml::node& node, std::string_view text) {
  if (const auto* v = node.as_string()) return v->get();
  if (const auto* v = node.as_boolean()) return v->get() ? "true" : "false";
  if (const auto* v = node.as_integer()) return std::to_string(v->get());
  if (const auto* v = node.as_floating_point()) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, v->get());
    if (error == std::errc()) return std::string(buffer, end);
  }
  const Lines lines(text);
  const std::size_t begin = lines.offset(node.source().begin), end = lines.offset(node.source().end);
  return std::string(text.substr(begin, end - begin));
}

enum class ReadResult { kRead, kMissing, kFailed };

// `error`: the system's error of a failed read.
ReadResult ReadFile(const std::filesystem::path& path, std::string& text, int& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  error = errno;
  if (fd < 0) return errno == ENOENT ? ReadResult::kMissing : ReadResult::kFailed;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      ::close(fd);
      return ReadResult::kFailed;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ReadResult::kRead;
}

// Logs why the file was not saved, once for the same reason.
void Refuse(const std::filesystem::path& path, const std::string& why) {
  const std::string message = fmt::format("[Tolva options] Cannot save {}: {}; the change holds until the game closes",
                                          path.string(), why);
  if (message == g_refusal_logged) return;
  g_refusal_logged = message;
  Error("{}", message);
}

struct Edit {
  std::string key, value;
};

// Reads the file once, applies the edits in order and writes it once. An
// edit the file cannot take is logged and left out; the others still land.
// `unsaved`: none of the edits reached the disk.
bool WriteKeys(const std::filesystem::path& path, const std::vector<Edit>& edits, bool& unsaved) {
  unsaved = false;
  std::string text;
  int read_error = 0;
  if (ReadFile(path, text, read_error) == ReadResult::kFailed) {
    unsaved = true;
    // Writing now would replace every other setting with this one line.
    Error("[Tolva options] Cannot write {}: {}", path.string(), std::strerror(read_error));
    return false;
  }
  bool all = true;
  std::string edited = text;
  for (const Edit& edit : edits) {
    auto next = SetTomlKey(edited, edit.key, edit.value);
    if (!next) {
      Refuse(path, next.error());
      all = false;
      continue;
    }
    edited = std::move(*next);
  }
  if (edited == text) return all;  // nothing changes on disk
  if (detail::g_before_settings_write) detail::g_before_settings_write();
  // Flushed before the rename, so a crash never leaves a short file in place.
  // A linked file (a dotfile manager's) is replaced where the link leads.
  auto written = common::write_atomically(path, edited, {.through_link = true});
  if (!written) {
    unsaved = true;
    // Named as the player named it, not by the temporary file beside it.
    std::error_code ec;
    const auto link = std::filesystem::read_symlink(path, ec);
    const std::string named = ec ? path.string() : fmt::format("{} (a link to {})", path.string(), link.string());
    if (written.error().step == common::WriteError::Step::replace)
      Error("[Tolva options] Cannot save {}: {}", named, written.error().error.message());
    else
      Error("[Tolva options] Cannot write {}: {}", named, written.error().error.message());
    return false;
  }
  if (all) g_refusal_logged.clear();
  return all;
}

// Saves on a thread of its own what the menus change, so that the thread
// that draws them never waits for the disk. Changes queued while a write is
// under way go into the next one together.
class Saver {
 public:
  ~Saver() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void Save(const std::filesystem::path& path, const std::string& key, const std::string& value) {
    {
      std::lock_guard lock(mutex_);
      if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
      auto& edits = pending_[path];
      auto same = std::find_if(edits.begin(), edits.end(), [&](const Edit& e) { return e.key == key; });
      if (same != edits.end()) {
        same->value = value;  // the latest step of a slider is the one that counts
      } else {
        edits.push_back({key, value});
      }
    }
    wake_.notify_all();
  }

  void Flush() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return pending_.empty() && !busy_; });
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || !pending_.empty(); });
      if (pending_.empty()) return;  // stopping, with everything saved
      std::map<std::filesystem::path, std::vector<Edit>> batch;
      batch.swap(pending_);
      // What a failed write could not save goes with the next one, under newer values of its keys.
      for (auto& [path, kept] : unsaved_) {
        auto& edits = batch[path];
        for (auto& edit : kept)
          if (std::none_of(edits.begin(), edits.end(), [&](const Edit& e) { return e.key == edit.key; }))
            edits.push_back(std::move(edit));
      }
      unsaved_.clear();
      busy_ = true;
      lock.unlock();
      for (const auto& [path, edits] : batch) {
        std::lock_guard file_lock(detail::SettingsFileMutex());
        bool unsaved = false;
        g_write_failed = !WriteKeys(path, edits, unsaved);
        // Kept for the next write, so that a later good one does not drop them unseen.
        if (unsaved) {
          std::lock_guard keep(mutex_);
          unsaved_[path] = edits;
        }
      }
      lock.lock();
      busy_ = false;
      idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::map<std::filesystem::path, std::vector<Edit>> pending_;
  std::map<std::filesystem::path, std::vector<Edit>> unsaved_;  // of failed writes, for the next one
  bool busy_ = false;
  bool stop_ = false;
  std::thread thread_;
};

Saver& TheSaver() {
  detail::SettingsFileMutex();  // made first, so it outlives the saver's last write at exit
  static Saver saver;
  return saver;
}

}  // namespace

std::string TomlQuoted(std::string_view text) { return rex::cvar::TomlString(text); }

std::expected<std::string, std::string> SetTomlKey(std::string_view text, const std::string& key,
                                                   const std::string& value) {
  auto before = ParseToml(text);
  if (!before) return std::unexpected("it is not valid TOML (" + before.error() + ")");
  auto wanted = ParseToml("v = " + value + "\n");
  const toml::node* new_value = wanted ? wanted->get("v") : nullptr;
  if (!new_value || wanted->size() != 1 || (new_value->is_table() && !new_value->as_table()->is_inline()))
    return std::unexpected(fmt::format("{} is not one TOML value for {}", value, key));

  const Lines lines(text);
  // New lines end as the file's first line does.
  const std::size_t first_feed = text.find('\n');
  const std::string_view eol = first_feed != std::string_view::npos && first_feed > 0 && text[first_feed - 1] == '\r'
                                   ? std::string_view("\r\n")
                                   : std::string_view("\n");
  std::string out;
  if (auto found = before->find(key); found != before->end()) {
    const toml::node& old = found->second;
    const toml::table* table = old.as_table();
    if (IsHeader(lines, found->first) || (table && !table->is_inline()))
      return std::unexpected(fmt::format("{} is a table there, not a setting", key));
    const std::size_t begin = lines.offset(old.source().begin), end = lines.offset(old.source().end);
    if (begin > end || end > text.size()) return std::unexpected(fmt::format("the value of {} was not found", key));
    out.append(text.substr(0, begin)).append(value).append(text.substr(end));
  } else {
    // Keys after the first table header belong to that table.
    std::size_t first_header = lines.count() + 1;
    for (auto&& [name, node] : *before) {
      if (IsHeader(lines, name)) first_header = std::min<std::size_t>(first_header, name.source().begin.line);
    }
    std::size_t last_value = 0;
    for (auto&& [name, node] : *before) {
      if (name.source().begin.line < first_header) last_value = std::max(last_value, LastLineOf(node));
    }
    std::size_t line = last_value + 1;
    if (last_value == 0) {  // no top-level value: after the leading comments
      line = 1;
      while (line < first_header && line <= lines.count() && (lines.first(line) == 0 || lines.first(line) == '#')) ++line;
      if (line > lines.count()) line = lines.count() + 1;
    }
    const std::size_t at = line <= lines.count() ? lines.start(line) : text.size();
    out.append(text.substr(0, at));
    if (!out.empty() && out.back() != '\n') out.append(eol);
    out.append(IsBareKey(key) ? key : TomlQuoted(key)).append(" = ").append(value).append(eol);
    out.append(text.substr(at));
  }

  // What reaches the file is read back: the key as written, the rest as before.
  auto after = ParseToml(out);
  if (!after) return std::unexpected("the edited text would not be valid TOML (" + after.error() + ")");
  const toml::node* read_back = after->get(key);
  bool kept = read_back && Same(*read_back, *new_value) &&
              after->size() == before->size() + (before->contains(key) ? 0 : 1);
  for (auto&& [name, node] : *before) {
    if (!kept) break;
    if (name.str() == key) continue;
    const toml::node* now = after->get(name.str());
    kept = now && Same(node, *now);
  }
  if (!kept) return std::unexpected(fmt::format("setting {} would change other values of the file", key));
  return out;
}

bool LastSettingsWriteFailed() { return g_write_failed.load(); }

bool UpsertTomlKey(const std::filesystem::path& path, const std::string& key, const std::string& value) {
  std::lock_guard file_lock(detail::SettingsFileMutex());
  bool unsaved = false;
  const bool written = WriteKeys(path, {{key, value}}, unsaved);
  g_write_failed = !written;
  return written;
}

std::string TomlValueText(std::string_view text, const std::string& key) {
  auto table = ParseToml(text);
  if (!table) return {};
  auto found = table->find(key);
  if (found == table->end()) return {};
  const toml::table* as_table = found->second.as_table();
  if (as_table && !as_table->is_inline()) return {};
  return NodeText(found->second, text);
}

std::string ReadTomlValue(const std::filesystem::path& path, const std::string& key) {
  std::string text;
  int error = 0;
  if (ReadFile(path, text, error) != ReadResult::kRead) return {};
  return TomlValueText(text, key);
}

void SetPcOptionsConfigPath(std::filesystem::path path) {
  std::lock_guard lock(detail::Mutex());
  detail::State().config_path = std::move(path);
}

void StoreControlsSetting(const std::string& name, const std::string& value, bool quoted) {
  rex::cvar::SetFlagByName(name, value);
  Info("[Tolva controls] {} = {}", name, value);
  const std::filesystem::path path = detail::ConfigPath();
  if (path.empty()) return;
  SaveSettingLater(path, name, quoted ? TomlQuoted(value) : value);
}

void SaveSettingLater(const std::filesystem::path& path, const std::string& key, const std::string& value) {
  TheSaver().Save(path, key, value);
}

void FlushSettings() { TheSaver().Flush(); }

std::string ControlsSettingDefault(const std::string& name) { return ReadTomlValue(detail::DefaultsPath(), name); }

GameControlsTexts ControlsTextsFromGame() {
  const std::string language = PlayerLanguage();
  std::lock_guard lock(detail::Mutex());
  const auto& texts = detail::State().controls_texts;
  if (auto it = texts.find(language); it != texts.end()) return it->second;
  if (auto it = texts.find("int"); it != texts.end()) return it->second;
  if (!texts.empty()) return texts.begin()->second;
  return {};
}

void SetControlsTexts(const std::string& language, GameControlsTexts texts) {
  std::lock_guard lock(detail::Mutex());
  detail::State().controls_texts[language] = std::move(texts);
}

}  // namespace tolva::menu
