/*
 * Carries a launcher update from the first check to the restarted program. The update under way is
 * held in the application's UpdateState, and shortly before the new package is put in place it is
 * also written to a JSON file in the data folder. An install enters the download phase, verifies,
 * writes that file, installs and restarts, in that order. After the restart, resume reads the file
 * and reopens the update window if the record names the running version. Failures and endings
 * empty the state first, then remove the file and bring the main window back.
 */
#include "updater/updater.h"

#include <fstream>
#include <set>
#include <sstream>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "common/files.h"
#include "release_notes/release_notes.h"
#include "shell/host.h"

namespace tolva::updater {
namespace fs = std::filesystem;
using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

namespace {

// Indexed by the numeric value of UpdatePhase, so both lists must keep the same order. The names
// are written to the record file and sent in events, and phase_from maps them back by position.
constexpr std::string_view kPhaseNames[] = {"check", "download", "verify", "install", "restart", "game"};
constexpr std::string_view kFields[] = {"from", "to", "notes", "phase"};

// One item that is not a text rejects the whole list. An empty array is valid and gives an empty
// list, which is different from no result.
std::optional<std::vector<std::string>> texts(const json& v) {
  if (!v.is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& item : v) {
    if (!item.is_string()) return std::nullopt;
    out.push_back(item.get<std::string>());
  }
  return out;
}

// Shared by the array and the object form of the record. The values are tested in a fixed order,
// so the error names the first bad one. Empty texts pass.
std::expected<PendingUpdate, std::string> from_values(const json& from, const json& to, const json& notes,
                                                      const json& phase) {
  if (!from.is_string()) return std::unexpected("\"from\" is not a text");
  if (!to.is_string()) return std::unexpected("\"to\" is not a text");
  auto items = texts(notes);
  if (!items) return std::unexpected("\"notes\" is not a list of texts");
  auto p = phase_from(phase);
  if (!p) return std::unexpected("\"phase\" is not a phase");
  return PendingUpdate{from.get<std::string>(), to.get<std::string>(), std::move(*items), *p};
}

std::string_view running_version(const shell::App& app) { return app.package().version; }

void emit_phase(const shell::App& app, UpdatePhase phase) {
  (void)app.emit("update-phase", ordered_json(phase));  // a failed emission changes nothing
}

// Drops the record, the file and the update window after a failed install.
std::string failed(const shell::App& app, std::string text) {
  // The state is emptied before the window closes. Should closing raise close_requested, the
  // handler's end_check finds nothing held and does no second clean-up.
  app.state<UpdateState>()->set(std::nullopt);
  if (auto file = pending_file(app)) {
    std::error_code ignored;
    fs::remove(*file, ignored);
  }
  close_window(app);
  logger()->warn("The launcher update failed: {}", text);
  return text;
}

}  // namespace

// spdlog refuses to register one name twice, so an existing logger is looked up before a new one
// is made. The once flag keeps two threads from both finding none and both creating it.
std::shared_ptr<spdlog::logger> logger() {
  static std::once_flag once;
  static std::shared_ptr<spdlog::logger> made;
  std::call_once(once, [] {
    made = spdlog::get(std::string(kLogTarget));
    if (!made) made = spdlog::stderr_color_mt(std::string(kLogTarget));
  });
  return made;
}

std::string_view phase_name(UpdatePhase phase) { return kPhaseNames[int(phase)]; }

std::optional<UpdatePhase> phase_from(const json& value) {
  const json* name = &value;
  if (value.is_object()) {
    // The size test has to come first, because an empty object has no first member to look at.
    // {"verify": null} is read as verify, while {"verify": 1} and an object with two keys give
    // none.
    if (value.size() != 1 || !value.begin().value().is_null()) return std::nullopt;
    for (std::size_t i = 0; i < std::size(kPhaseNames); ++i)
      if (value.begin().key() == kPhaseNames[i]) return UpdatePhase(i);
    return std::nullopt;
  }
  if (!name->is_string()) return std::nullopt;
  const auto& text = name->get_ref<const std::string&>();
  for (std::size_t i = 0; i < std::size(kPhaseNames); ++i)
    if (text == kPhaseNames[i]) return UpdatePhase(i);
  return std::nullopt;
}

// Without this overload the JSON library would write the enum as its number. Both the record file
// and the phase event depend on getting the name.
void to_json(ordered_json& j, UpdatePhase phase) { j = std::string(phase_name(phase)); }

void to_json(ordered_json& j, const PendingUpdate& u) {
  j = {{"from", u.from}, {"to", u.to}, {"notes", u.notes}, {"phase", u.phase}};
}

std::string to_text(const PendingUpdate& update) {
  // The strict handler throws on text that is not valid UTF-8 instead of replacing it, so callers
  // have to catch; write_pending does.
  return ordered_json(update).dump(-1, ' ', false, ordered_json::error_handler_t::strict);
}

std::expected<PendingUpdate, std::string> parse_pending(std::string_view text) {
  // A key given twice is an error, at any depth.
  std::vector<std::set<std::string>> seen;
  bool twice = false;
  // The parser alone would accept a repeated key silently, so this callback keeps a stack with one
  // set of keys per open object. In {"from":"1","from":"2"} the second insert finds "from" already
  // there and sets the flag. The same key in two different objects is fine, since each has its own
  // set.
  json::parser_callback_t note = [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) seen.emplace_back();
    else if (event == json::parse_event_t::object_end) seen.pop_back();
    else if (event == json::parse_event_t::key && !seen.empty() && !seen.back().insert(parsed.get<std::string>()).second)
      twice = true;
    // Answering true keeps the parsed value; false would drop it from the document.
    return true;
  };
  json doc;
  try {
    doc = json::parse(text.begin(), text.end(), note);
  } catch (const json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  if (twice) return std::unexpected("a key is given twice");
  if (doc.is_array()) {
    if (doc.size() != 4) return std::unexpected("the record needs exactly four values");
    return from_values(doc[0], doc[1], doc[2], doc[3]);
  }
  if (!doc.is_object()) return std::unexpected("the record is not an object");
  for (auto field : kFields)
    if (!doc.contains(field)) return std::unexpected("missing field \"" + std::string(field) + "\"");
  return from_values(doc["from"], doc["to"], doc["notes"], doc["phase"]);
}

void to_json(ordered_json& j, const UpdateInfo& info) {
  j = {{"version", info.version},
       {"currentVersion", info.current_version},
       {"notes", info.notes ? ordered_json(*info.notes) : ordered_json(nullptr)},
       {"items", info.items}};
}

// The total stays in the event as null while it is unknown, so the key itself is present either
// way.
void to_json(ordered_json& j, const Progress& p) {
  j = {{"downloaded", p.downloaded}, {"total", p.total ? ordered_json(*p.total) : ordered_json(nullptr)}};
}

std::optional<PendingUpdate> UpdateState::get() const {
  std::lock_guard lock(mutex_);
  return update_;
}

void UpdateState::set(std::optional<PendingUpdate> update) {
  std::lock_guard lock(mutex_);
  update_ = std::move(update);
}

// Moving out of an optional leaves it engaged with an emptied value, so the exchange with nullopt
// is what really clears the state.
std::optional<PendingUpdate> UpdateState::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(update_, std::nullopt);
}

// When the window's close handler and the watchdog both come here, the first to get the lock
// empties the state and the other is told false, so the clean-up runs once.
bool UpdateState::take_if_checking() {
  std::lock_guard lock(mutex_);
  if (!update_ || update_->phase != UpdatePhase::check) return false;
  update_.reset();
  return true;
}

shell::WindowOptions update_window() {
  shell::WindowOptions w;
  w.label = std::string(kUpdateWindow);
  w.page = "update.html";
  w.title = "Tolva";
  w.inner = {560, 400};
  w.resizable = false;
  w.maximizable = false;
  w.center = true;
  w.visible = true;
  w.focus = true;
  w.dark_theme = true;
  return w;
}

shell::Result<fs::path> pending_file(const shell::App& app) {
  auto dir = app.app_data_dir();
  if (!dir) return shell::fail(dir.error());
  return *dir / kPendingFile;
}

// The state is stored before the event goes out, so a listener that reads the state on hearing it
// already finds the new phase.
void enter(const shell::App& app, PendingUpdate& update, UpdatePhase phase) {
  update.phase = phase;
  app.state<UpdateState>()->set(update);
  emit_phase(app, phase);
}

shell::Result<> open_window(const shell::App& app) {
  if (auto window = app.window(kUpdateWindow)) {
    window->show();
    window->set_focus();
  } else if (auto made = app.create_window(update_window()); !made) {
    return shell::fail(made.error());
  }
  // Reached only when the update window exists. A failed creation returns earlier and leaves the
  // main window as it was.
  if (auto main = app.window("main")) main->hide();
  return {};
}

void close_window(const shell::App& app) {
  // The main window is brought back before the update window goes, so there is no moment in
  // between with neither on screen.
  if (auto main = app.window("main")) {
    main->show();
    main->unminimize();
    main->set_focus();
  }
  if (auto window = app.window(kUpdateWindow)) window->close();
}

namespace {

// The file and the windows, once the state has been emptied.
void wind_up(const shell::App& app) {
  if (auto file = pending_file(app)) {
    std::error_code ignored;
    fs::remove(*file, ignored);
  }
  close_window(app);
}

}  // namespace

// Ends the update whatever its phase, unlike end_check, which leaves an update past the check
// alone.
std::optional<PendingUpdate> finish(const shell::App& app) {
  auto was = app.state<UpdateState>()->take();
  wind_up(app);
  return was;
}

bool end_check(const shell::App& app) {
  // The test and the emptying are one step, so an update that has just left
  // the check is never ended here.
  if (!app.state<UpdateState>()->take_if_checking()) return false;
  wind_up(app);
  return true;
}

void open_check(const shell::App& app) {
  // An update already held, such as one that resume adopted, keeps its window and phase.
  if (app.state<UpdateState>()->get()) return;
  PendingUpdate check{.from = std::string(running_version(app)), .to = {}, .notes = {}, .phase = UpdatePhase::check};
  enter(app, check, UpdatePhase::check);
  if (auto opened = open_window(app); !opened) {
    logger()->warn("The update window could not open for the start's check: {}", opened.error());
    finish(app);
    return;
  }
  if (auto window = app.window(kUpdateWindow)) {
    // A weak handle: the window's handlers live in the application itself.
    std::weak_ptr<shell::AppCore> weak = app.core().self();
    window->on_window_event([weak](shell::WindowEvent event) {
      // In a later phase end_check answers false, so a close request during a download changes
      // neither the record nor the file through this handler.
      if (event != shell::WindowEvent::close_requested) return;
      if (auto core = weak.lock()) end_check(shell::App(core));
    });
  }
  // The application is passed as a parameter, not captured. A coroutine copies its parameters into
  // its own frame, while captures would stay in this temporary lambda, which is gone long before
  // the sleep ends.
  app.tasks().spawn([](shell::App app) -> asio::awaitable<void> {
    co_await app.tasks().sleep(kCheckWatchdog);
    bool ended = end_check(app);
    if (ended) logger()->warn("The start's update check was never ended: showing the launcher anyway.");
    logger()->debug("the start's check watchdog ran (ended the check: {})", ended);
  }(app));
}

void resume(const shell::App& app) {
  auto file = pending_file(app);
  if (!file) return;
  std::ifstream in(*file, std::ios::binary);
  if (!in) return;
  std::stringstream bytes;
  bytes << in.rdbuf();
  // An empty file does not end here: copying nothing marks only the string stream as failed. The
  // empty text then fails to parse and the file is removed below.
  if (in.bad()) return;
  auto update = parse_pending(bytes.str());
  // With a record to "1.2.0", a program running as "1.2.0" adopts it; one still running as "1.1.0"
  // deletes the file. A record that cannot be parsed is deleted too.
  if (update && update->to == running_version(app)) {
    // The phase is taken from the file as it stands, and no event is sent since enter is not used.
    // The file stays on disk until finish removes it.
    app.state<UpdateState>()->set(*update);
    if (auto opened = open_window(app); !opened) {
      logger()->warn("The update window could not open: {}", opened.error());
      finish(app);
    }
    return;
  }
  std::error_code ignored;
  fs::remove(*file, ignored);
}

std::optional<std::string> write_pending(const shell::App& app, const PendingUpdate& update) {
  // Works on a copy, so the caller's record keeps its own phase while the file says "game", the
  // phase the restarted launcher will show.
  PendingUpdate record = update;
  record.phase = UpdatePhase::game;
  auto file = pending_file(app);
  if (!file) return file.error();
  std::error_code ec;
  fs::create_directories(file->parent_path(), ec);
  if (ec) return file->parent_path().string() + ": " + ec.message();
  std::string text;
  try {
    text = to_text(record);
  } catch (const json::exception& e) {
    return e.what();
  }
  // Through a temporary file, so a cut-off write never leaves half a record.
  auto written = common::write_atomically(*file, text);
  if (!written) {
    const auto& e = written.error();
    // A failure to create the temporary file names that file; a failure at a later step names the
    // record file.
    return (e.step == common::WriteError::Step::create ? e.path : *file).string() + ": " + e.error.message();
  }
  return std::nullopt;
}

std::optional<std::string> restart_into(const shell::App& app, const PendingUpdate& update) {
  if (auto not_written = write_pending(app, update)) return not_written;
  app.restart();
  return std::nullopt;  // only a test's restart handler comes back
}

// Has three outcomes: an error, an empty optional when nothing is offered, or the update's
// details. It touches neither the state nor the windows, and a missing body gives a list read from
// empty text.
shell::Result<std::optional<UpdateInfo>> check(const shell::App& app) {
  auto facility = app.updater();
  if (!facility) return shell::fail(facility.error());
  auto found = facility->check();
  if (!found) return shell::fail(found.error());
  if (!*found) return std::optional<UpdateInfo>();
  const auto& f = **found;
  return std::optional<UpdateInfo>(UpdateInfo{.version = f.version, .current_version = f.current_version,
                                              .notes = f.body,
                                              .items = release_notes::list_items(f.body.value_or(""))});
}

namespace {

std::optional<std::string> run_install(const shell::App& app) {
  const std::string from(running_version(app));
  auto facility = app.updater();
  if (!facility) return failed(app, facility.error());
  // Asks again instead of relying on an earlier answer to the page, so what gets downloaded is
  // what is offered now.
  auto found = facility->check();
  if (!found) return failed(app, found.error());
  if (!*found) return failed(app, std::string(kNoUpdate));
  PendingUpdate update{.from = from, .to = (*found)->version,
                       .notes = release_notes::list_items((*found)->body.value_or("")),
                       .phase = UpdatePhase::download};
  // Entered before the window opens, so a page that asks for the state as soon as it loads finds
  // the update.
  enter(app, update, UpdatePhase::download);
  if (auto opened = open_window(app); !opened) return failed(app, opened.error());
  Progress progress;
  auto package = facility->download([&](std::size_t length, std::optional<std::uint64_t> total) {
    // Each call brings the length of one piece, so the sum is kept here. Pieces of 400 and 600
    // with a total of 1000 are announced as 400 and then 1000 downloaded.
    progress.downloaded += length;
    progress.total = total;
    (void)app.emit("update-progress", ordered_json(progress));
  });
  if (!package) return failed(app, package.error());
  emit_phase(app, UpdatePhase::verify);  // announced only: the record stays in "download"
  if (auto verified = facility->verify(*package); !verified) return failed(app, verified.error());
  enter(app, update, UpdatePhase::install);
  // The record goes first: once the new program is in place, nothing is left that can fail.
  if (auto not_written = write_pending(app, update)) return failed(app, *not_written);
  auto installed = facility->install(*package);
  // The record file already exists at this point; failed removes it, so the next start does not
  // find a record of an update that did not happen.
  if (!installed) return failed(app, installed.error());
  app.set_restart_program(*installed);
  enter(app, update, UpdatePhase::restart);
  app.restart();
  return std::nullopt;
}

}  // namespace

std::optional<std::string> install(const shell::App& app, bool game_running) {
  if (game_running) return std::string(kGameRunning);
  // A second install would race the first for the program's place; it
  // changes nothing of the one under way.
  auto state = app.state<UpdateState>();
  // A refusal returns before the guard below exists, so the second caller cannot clear the flag
  // that belongs to the first.
  if (!state->begin_install()) return std::string(kInstalling);
  // Releases the flag on each way out of run_install, an exception included. It is declared after
  // the state pointer and so is destroyed before it.
  struct Done {
    UpdateState& state;
    ~Done() { state.end_install(); }
  } done{*state};
  return run_install(app);
}

}  // namespace tolva::updater
