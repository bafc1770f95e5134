/*
 * Wraps the body of a script call in log lines and turns guest frames into readable text.
 * RunTraced runs the body exactly once on each path; a function gets one event line at its first
 * traced call, and a listed function also a line before and after the body. DescribeCall makes the
 * text of those two by walking the function's field chain and formatting each parameter by its
 * property class. The set of functions already seen is shared between threads under a mutex.
 */
#include "script/trace.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include <fmt/format.h>

#include "rex/logging.h"
#include "rex/memory/endian.h"
#include "script/calls.h"
#include "script/reflection.h"
#include "script/script.h"

namespace tolva::script {
namespace {

constexpr std::uint32_t kMaxShownChars = 200;

std::mutex g_seen_mutex;
// Holds guest addresses, not names, so two functions of the same name get an event line each.
std::unordered_set<std::uint32_t> g_seen;

// Null also when info is filtered out, so callers skip the guest reads and the formatting for a
// line that would be dropped.
spdlog::logger* InfoLogger() {
  spdlog::logger* logger = rex::log::core();
  return logger != nullptr && logger->should_log(spdlog::level::info) ? logger : nullptr;
}

std::string ShownString(const std::uint8_t* base, std::uint32_t at) {
  std::uint32_t chars = LoadU32(base, at);
  std::uint32_t count = LoadU32(base, at + 4);
  std::string text = "\"";
  // The count includes the terminator, so 2 is the least with a character to show; the check also
  // keeps count - 1 from wrapping at 0.
  if (chars != 0 && count >= 2) {
    std::uint32_t n = std::min(count - 1, kMaxShownChars);
    for (std::uint32_t i = 0; i < n; ++i) {
      std::uint16_t unit = rex::memory::Load<std::uint16_t>(base, chars + 2 * i);
      text.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    }
  }
  text.push_back('"');
  return text;
}

std::string ValueText(const std::uint8_t* base, const std::string& type, std::uint32_t at) {
  std::uint32_t word = LoadU32(base, at);
  if (type == "IntProperty") return fmt::format("{}", static_cast<std::int32_t>(word));
  if (type == "ByteProperty") return fmt::format("{}", rex::memory::Load<std::uint8_t>(base, at));
  if (type == "BoolProperty") return word != 0 ? "true" : "false";
  if (type == "FloatProperty") return fmt::format("{:f}", LoadF32(base, at));
  if (type == "NameProperty") return "'" + NameText(base, word) + "'";
  if (type == "ObjectProperty" || type == "ClassProperty") {
    return word == 0 ? "None" : ObjectName(base, word);
  }
  if (type == "StrProperty") return ShownString(base, at);
  return fmt::format("0x{:08X}", word);
}

}  // namespace

std::string QualifiedName(const std::uint8_t* base, std::uint32_t function) {
  if (function == 0) return ".";
  return ObjectName(base, LoadU32(base, function + kObjectOuter)) + "." + ObjectName(base, function);
}

std::string DescribeCall(const std::uint8_t* base, std::uint32_t frame, std::uint32_t result) {
  std::uint32_t function = LoadU32(base, frame + kFrameFunction);
  std::uint32_t locals = LoadU32(base, frame + kFrameLocals);
  std::string text = QualifiedName(base, function) + "(";
  bool first = true;
  for (std::uint32_t field = function == 0 ? 0 : LoadU32(base, function + kStructChildren);
       field != 0; field = LoadU32(base, field + kFieldNext)) {
    std::uint64_t flags = rex::memory::Load<std::uint64_t>(base, field + kPropertyFlags);
    // Parameters head the chain, so the first field without the flag ends them.
    if ((flags & kParameterFlag) == 0) break;
    std::string type = ObjectName(base, LoadU32(base, field + kObjectClass));
    std::string name = ObjectName(base, field);
    // Before the body has run, result is 0 and ReturnValue shows what its slot in the locals
    // holds.
    std::uint32_t at = result != 0 && name == "ReturnValue"
                           ? result
                           : locals + LoadU32(base, field + kPropertyOffset);
    if (!first) text += ", ";
    first = false;
    text += name + "=" + ValueText(base, type, at);
  }
  return text + ")";
}

bool FirstTrace(std::uint32_t function) {
  std::lock_guard lock(g_seen_mutex);
  return g_seen.insert(function).second;
}

void RunTraced(PPCContext& ctx, std::uint8_t* base) {
  if (!FLAGS_script_trace_storage_()) {
    __imp__sub_822DF9E0(ctx, base);
    return;
  }
  std::uint32_t frame = ctx.r4.u32;
  std::uint32_t function = LoadU32(base, frame + kFrameFunction);
  if (function == 0) {
    __imp__sub_822DF9E0(ctx, base);
    return;
  }
  // Marks the function even when info is off, so raising the log level later brings no event line
  // for it.
  if (FirstTrace(function)) {
    if (spdlog::logger* log = InfoLogger()) {
      log->info("[Tolva script] {} (event)", QualifiedName(base, function));
    }
  }
  if (!InList(FLAGS_script_trace_args_storage_(), ObjectName(base, function))) {
    __imp__sub_822DF9E0(ctx, base);
    return;
  }
  if (spdlog::logger* log = InfoLogger()) log->info("[Tolva script] call {}", DescribeCall(base, frame, 0));
  // Taken before the body runs, because the body may change r5.
  std::uint32_t result = ctx.r5.u32;
  __imp__sub_822DF9E0(ctx, base);
  // The logger is asked for anew, since its level may have changed while the body ran. Traced
  // calls made by the body log between the two lines.
  if (spdlog::logger* log = InfoLogger()) {
    log->info("[Tolva script] return {}", DescribeCall(base, frame, result));
  }
}

}  // namespace tolva::script
