/*
 * Puts three commands into the debug script's registry and carries them out: saving the guest
 * picture, queueing pad input, and switching or reading the memory trace. Each handler checks its
 * words first and returns an Error, where an empty one means success; captures and memory readings
 * are also added to the run's results as JSON. A memory reading is the one case here where a
 * handler waits for another thread.
 */
#include "debug/runtime_commands.h"

#include <atomic>
#include <filesystem>
#include <future>
#include <memory>

#include <fmt/format.h>

#include "debug/debug_script.h"
#include "debug/debug_state.h"
#include "debug/frame_capture.h"
#include "debug/memory_trace.h"
#include "input/scripted_pad.h"
#include "rex/logging.h"

namespace tolva::debug_script {

std::atomic<std::chrono::milliseconds::rep> detail::g_reading_timeout_ms{10000};

namespace {

namespace fs = std::filesystem;
using detail::g_reading_timeout_ms;

// A capture stays below the run's output folder (subfolders allowed).
bool SafeName(const std::string& name) {
  // The check goes by path parts, not by text: "menus/main" and "a..b" pass, while "a/../b",
  // "/tmp/x" and an empty name are refused.
  fs::path path(name);
  if (path.empty() || path.is_absolute() || path.has_root_name()) return false;
  for (const fs::path& part : path) {
    if (part == "..") return false;
  }
  return true;
}

Error Capture(const Args& args) {
  if (args.positional.empty()) return "capture needs a name";
  const std::string& name = args.positional.front();
  if (!SafeName(name)) return "capture takes a name inside the run's output folder";
  std::string file = (fs::path(OutputDir()) / (name + ".ppm")).string();
  // The result is added only after the capture succeeded, so a failed one leaves just its error.
  if (Error error = hle_gfx::CaptureGuestOutputTo(file); !error.empty()) return error;
  rex::log::core()->info("[Tolva debug script] Captured {}", file);
  AddResult("captures", fmt::format("{{\"name\": \"{}\", \"file\": \"{}\"}}", JsonEscape(name), JsonEscape(file)));
  return {};
}

Error Pad(const Args& args) {
  input::ScriptedPadInput input;
  input.buttons = args.positional;
  input.left_x = static_cast<float>(args.GetNumber("lx", 0));
  input.left_y = static_cast<float>(args.GetNumber("ly", 0));
  input.right_x = static_cast<float>(args.GetNumber("rx", 0));
  input.right_y = static_cast<float>(args.GetNumber("ry", 0));
  input.hold_seconds = args.GetNumber("hold", 0.2);
  // A hold time alone is no input: "pad hold=1" is refused, and so is "pad lx=0".
  if (input.buttons.empty() && input.left_x == 0 && input.left_y == 0 && input.right_x == 0 && input.right_y == 0) {
    return "pad needs a button or a stick";
  }
  return input::QueueScriptedPadInput(input);
}

template <typename Map, typename Format>
std::string JoinEntries(const Map& map, Format format) {
  std::string text;
  for (const auto& [key, value] : map) {
    // The separator goes before an entry and is empty for the first, so no comma trails and an
    // empty map gives an empty text.
    text += format(text.empty() ? "" : ", ", key, value);
  }
  return text;
}

Error MemTrace(const Args& args) {
  std::string verb = args.positional.empty() ? std::string() : args.positional[0];
  if (verb == "on" || verb == "off") {
    FLAGS_kitobj018_storage_() = verb == "on";
    return {};
  }
  if (verb != "now") return "memtrace takes on, off or now";
  if (!MemoryTraceOn()) return "the memory trace is off (memtrace on first)";
  std::string label = args.positional.size() > 1 ? args.positional[1] : std::string();
  // Shared: a frame may serve the request after this handler gave up waiting.
  auto promise = std::make_shared<std::promise<MemoryReading>>();
  std::future<MemoryReading> future = promise->get_future();
  MemoryTraceRequestReading(label, [promise](const MemoryReading& reading) { promise->set_value(reading); });
  // The reading is taken by the presenting thread, so this handler must run on another one; on
  // that thread it would hold up the very frame it waits for.
  if (future.wait_for(std::chrono::milliseconds(g_reading_timeout_ms.load())) != std::future_status::ready) {
    return "no frame was presented in 10 s to take the reading";
  }
  MemoryReading reading = future.get();
  std::string mib = JoinEntries(reading.mib, [](const char* sep, const std::string& key, double value) {
    return fmt::format("{}\"{}\": {:.1f}", sep, key, value);
  });
  std::string count = JoinEntries(reading.count, [](const char* sep, const std::string& key, std::uint64_t value) {
    return fmt::format("{}\"{}\": {}", sep, key, value);
  });
  // Doubled braces are fmt's way to write one literal brace, so "{{{}}}" puts the joined entries
  // inside a JSON object.
  AddResult("readings",
            fmt::format("{{\"label\": \"{}\", \"seconds\": {:.1f}, \"fps\": {:.0f}, \"mib\": {{{}}}, \"count\": {{{}}}}}",
                        JsonEscape(label), reading.seconds, reading.fps, mib, count));
  return {};
}

}  // namespace

void RegisterRuntimeCommands() {
  RegisterCommand("capture", "capture <name>", Capture);
  RegisterCommand("pad", "pad [buttons...] [hold=<s>] [lx= ly= rx= ry= from -1 to 1]", Pad);
  RegisterCommand("memtrace", "memtrace on|off|now [label]", MemTrace);
}

}  // namespace tolva::debug_script
