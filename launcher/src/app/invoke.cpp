// tolva-invoke: calls one launcher command through the real dispatcher in a
// shell without windows, and prints what a page would see as JSON lines:
// each dialog the command opens, each event sent to the pages and the answer.
#include <clocale>
#include <cstdio>
#include <deque>
#include <fstream>
#include <future>
#include <iostream>
#include <map>
#include <set>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>


#include "app/context.h"
#include "app/launcher.h"
#include "gamepad/pad_reader.h"
#include "shell/headless.h"
#include "shell/host.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;
using namespace tolva;

constexpr const char* kUsage =
    "usage: tolva-invoke [options] NAME [JSON] [--then NAME [JSON]]...\n"
    "  Calls the launcher command NAME with the arguments object JSON (default {})\n"
    "  and prints each dialog, event and the answer as one JSON line; each --then\n"
    "  calls one more command in the same launcher once the one before is done.\n"
    "options:\n"
    "  --dialog ANSWER    the next dialog's answer: cancel, path:PATH, uri:URI or error:TEXT\n"
    "                     (repeatable, in order; dialogs past the last are cancelled)\n"
    "  --versions FILE    the known game versions from this versions.toml, not the built-in ones\n"
    "  --until EVENT      after the answer of the command before (or the first), wait for this\n"
    "                     event before going on, unless the answer is an error; the Nth --until\n"
    "                     of one event waits for its Nth time in the run; --until EVENT=JSON\n"
    "                     waits for that payload\n"
    "  --timeout SECONDS  how long to wait for the answer and the event (default 60)\n"
    "The launcher's data folder is found as the launcher finds it (XDG_DATA_HOME, HOME).\n"
    "Exit status: 0 for values, 1 for an error value (the last one answered), 2 when nothing\n"
    "answered or an awaited event did not come.\n";

// Keeps each JSON line whole when print is called from more than one thread.
std::mutex out_mutex;

void print(const ordered_json& line) {
  std::lock_guard lock(out_mutex);
  // Indent -1 keeps the value on one line. Invalid UTF-8 is replaced, where dump's default handler
  // would throw, and the flush lets a reader on a pipe see each line as it comes.
  std::cout << line.dump(-1, ' ', false, json::error_handler_t::replace) << '\n' << std::flush;
}

const char* kind_name(shell::DialogKind kind) {
  switch (kind) {
    case shell::DialogKind::pick_file: return "pick_file";
    case shell::DialogKind::pick_folder: return "pick_folder";
    case shell::DialogKind::save_file: return "save_file";
  }
  return "";
}

// Plays the user: file dialogs take the --dialog answers first in, first out, while message
// dialogs take none and are accepted at once. Each dialog is printed before it is answered.
class ScriptedDialogs final : public shell::DialogProvider {
 public:
  explicit ScriptedDialogs(std::deque<std::string> answers) : answers_(std::move(answers)) {}

  shell::DialogAnswer file(shell::DialogKind kind, const shell::DialogOptions& o) override {
    ordered_json filters = ordered_json::array();
    for (const auto& f : o.filters) filters.push_back({{"name", f.name}, {"extensions", f.extensions}});
    ordered_json line = {{"dialog", kind_name(kind)}, {"filters", filters}};
    if (o.file_name) line["fileName"] = *o.file_name;
    print(line);
    std::string answer;
    {
      // The lock covers only the queue. The print above has its own mutex, so the two are not held
      // together.
      std::lock_guard lock(mutex_);
      if (!answers_.empty()) {
        answer = std::move(answers_.front());
        answers_.pop_front();
      }
    }
    // The prefix is cut off by its length: "path:/tmp/a" gives the path "/tmp/a". The word
    // "cancel", an empty queue and a text with no known prefix all fall through to the empty
    // optional, which stands for a cancelled dialog.
    if (answer.starts_with("path:")) return shell::FileItem::path(answer.substr(5));
    if (answer.starts_with("uri:")) return shell::FileItem::uri(answer.substr(4));
    if (answer.starts_with("error:")) return shell::fail(answer.substr(6));
    return std::optional<shell::FileItem>();
  }
  shell::Result<bool> message(const std::string& text, const shell::MessageOptions&) override {
    print({{"dialog", "message"}, {"text", text}});
    return true;
  }

 private:
  std::mutex mutex_;
  std::deque<std::string> answers_;
};

// Both failures name the file, because main shows the text to the user as it is, through usage().
shell::Result<versions::Registry> read_versions(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return shell::fail("cannot read " + file.string());
  std::stringstream text;
  text << in.rdbuf();
  auto registry = versions::Registry::parse(text.str());
  if (!registry) return shell::fail(file.string() + ": " + registry.error());
  return *registry;
}

// One command of the run and the event that ends it.
struct Step {
  std::string name;
  std::optional<json> args;
  // One for each command: a second --until before the next --then replaces the first.
  std::optional<std::string> until;  // "EVENT" or "EVENT=JSON"
};

// Splits at the first '=' only, so the payload may hold more of them: `done={"a":"x=y"}` compares
// the event with "done" and the payload with {"a":"x=y"}. Converting the payload to json sorts its
// keys, so their order does not matter. Text that does not parse gives a discarded value, which
// equals no real payload.
bool matches(const std::string& until, const std::string& event, const ordered_json& payload) {
  auto eq = until.find('=');
  if (eq == std::string::npos) return event == until;
  return event == until.substr(0, eq) && json(payload) == json::parse(until.substr(eq + 1), nullptr, false);
}

// The pad reader is joined first: no thread of ours runs on while the process ends.
[[noreturn]] void end(int status) {
  // _Exit runs no destructors or exit handlers and need not flush stdio, so output still in the
  // buffer has to go out here.
  std::fflush(stdout);
  gamepad::pad_reader::stop();
  std::_Exit(status);
}

// Returns the status 2 so that main can write `return usage(...)`. With an empty problem only the
// help text is printed.
int usage(const std::string& problem) {
  if (!problem.empty()) std::cerr << "tolva-invoke: " << problem << '\n';
  std::cerr << kUsage;
  return 2;
}

}  // namespace

// Reads the whole command line before anything starts, so a usage error has no effect on the
// launcher's data. The steps then run one after another in one headless shell and share its state.
// Once the shell exists, the function leaves through end(), not by returning.
int main(int argc, char** argv) {
  gamepad::pad_reader::prepare();  // before any thread
  std::deque<std::string> dialogs;
  std::optional<fs::path> versions_file;
  std::chrono::seconds timeout{60};
  // Starts with one empty step and --then adds the next, so names, arguments and --until go to
  // steps.back(). An empty name there means that a command is still expected, which is why it is
  // checked at --then and again after the loop.
  std::vector<Step> steps(1);
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument and moves i past it, so the loop does not read an option's value as
    // a command name.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (a == "--then") {
      if (steps.back().name.empty()) return usage("--then before a command name");
      steps.emplace_back();
    } else if (a == "--dialog" || a == "--versions" || a == "--until" || a == "--timeout") {
      auto v = value();
      if (!v) return usage(a + " needs a value");
      if (a == "--dialog") dialogs.push_back(*v);
      else if (a == "--versions") versions_file = *v;
      else if (a == "--until") steps.back().until = *v;
      else {
        try {
          timeout = std::chrono::seconds(std::stoul(*v));
        } catch (const std::exception&) {
          return usage("--timeout needs a number of seconds");
        }
      }
    } else if (a.starts_with("-")) {
      return usage("unknown option " + a);
    } else if (steps.back().name.empty()) {
      steps.back().name = a;
    } else if (!steps.back().args) {
      // Parsing with exceptions off gives a discarded value for bad JSON. The optional is set from
      // here on, which makes one more plain word "too many arguments".
      steps.back().args = json::parse(a, nullptr, false);
      if (steps.back().args->is_discarded()) return usage("the arguments are not JSON: " + a);
    } else {
      return usage("too many arguments");
    }
  }
  if (steps.back().name.empty()) return usage("no command name");

  // The player's locale, as the window's toolkit takes it; numbers in files never follow it.
  std::setlocale(LC_ALL, "");
  // Has to follow the LC_ALL call, which sets LC_NUMERIC as well. Under a locale with a decimal
  // comma, the C library would otherwise print 1.5 as "1,5".
  std::setlocale(LC_NUMERIC, "C");
  commands::Services services;
  if (versions_file) {
    auto registry = read_versions(*versions_file);
    if (!registry) return usage(registry.error());
    // The lambda owns a copy of the registry and returns a fresh copy on each call, so it does not
    // depend on the local variable.
    services.known_versions = [r = *registry] { return r; };
  }
  auto context = app::build_context();
  if (!context) return usage(context.error());

  // With self_update off, set_up still makes its repairs but neither resumes an update nor opens
  // the check for one.
  shell::Builder builder = app::assemble(services, {}, {.self_update = false});
  builder.dialog_provider(std::make_shared<ScriptedDialogs>(std::move(dialogs)));
  shell::HeadlessShell shell(std::move(builder), std::move(*context));
  if (!shell.setup_result()) {
    std::cerr << "tolva-invoke: the set-up failed: " << shell.setup_result().error() << '\n';
    end(2);
  }

  // The Nth --until of an event waits for its Nth time in the run, whichever command it followed.
  std::size_t shown = 0;
  // Both are keyed by the full --until text: wanted counts the steps that have waited for it, seen
  // the times it came. With `--until done` on two steps the second needs seen to reach 2; if both
  // events came during the first step, it goes on without waiting.
  std::map<std::string, int> wanted, seen;
  std::set<std::string> awaited;
  for (const auto& step : steps)
    if (step.until) awaited.insert(*step.until);
  // shell.events() is read as the full list so far, and shown marks how much of it has been
  // handled, so an event is printed and counted once. Events are counted even before a step waits
  // for them, so one that comes ahead of the answer is not missed.
  auto show_events = [&] {
    auto events = shell.events();
    for (; shown < events.size(); ++shown) {
      print({{"event", events[shown].first}, {"payload", events[shown].second}});
      for (const auto& event : awaited)
        if (matches(event, events[shown].first, events[shown].second)) ++seen[event];
    }
  };
  bool ok = true;
  for (const auto& step : steps) {
    // Called as the page of "main" would call it; the answer keeps its key order.
    auto answered = std::make_shared<std::promise<std::pair<bool, std::string>>>();
    auto future = answered->get_future();
    // The callback shares ownership of the promise, so an answer from another thread still finds
    // it alive, even after the wait below has given up. A step without arguments sends an empty
    // object.
    shell.app().core().handle_call(step.name, step.args.value_or(json::object()),
                                   shell::Caller{"main", "main", std::string(shell::kOriginPrefix) + "index.html", true},
                                   [answered](bool ok, std::string text) { answered->set_value({ok, std::move(text)}); });
    const bool in_time = future.wait_for(timeout) == std::future_status::ready;
    // Events recorded by now are printed ahead of the answer, and also when no answer came.
    show_events();
    if (!in_time) {
      std::cerr << "tolva-invoke: " << step.name << " did not answer in time\n";
      end(2);
    }
    auto [step_ok, text] = future.get();
    // An error answer does not stop the run: later steps are still called, and the exit status
    // follows the last answer alone.
    ok = step_ok;
    print({{"ok", ok}, {"value", ordered_json::parse(text, nullptr, false)}});
    // A refused command started nothing whose event could come.
    if (step.until && ok) {
      const int want = ++wanted[*step.until];
      // The event gets a deadline of its own, counted from the answer, so one step can take up to
      // twice the timeout: 120 seconds with the default of 60.
      auto deadline = std::chrono::steady_clock::now() + timeout;
      while (seen[*step.until] < want && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        show_events();
      }
      if (seen[*step.until] < want) {
        std::cerr << "tolva-invoke: no " << *step.until << " event in time\n";
        end(2);
      }
    }
  }
  end(ok ? 0 : 1);
}
