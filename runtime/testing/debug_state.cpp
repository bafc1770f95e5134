/*
 * Resets, reads and forces the shared state of the debug tools directly through the variables in
 * their detail namespaces; nothing here keeps state of its own.
 */
#include "testing/debug_state.h"

#include "debug/debug_state.h"

namespace tolva::debug_script::testing {

void ClearRegistry() {
  {
    // This lock ends with the block, so RegisterBuiltIns runs without it.
    std::lock_guard lock(detail::g_registry_mutex);
    detail::g_registry.clear();
  }
  detail::RegisterBuiltIns();
  std::lock_guard lock(detail::g_mutex);
  detail::g_world = {};
  detail::g_started = {};
}

void SetActive(bool active) { detail::g_active.store(active); }

std::uint64_t LastWorldSerial() {
  std::lock_guard lock(detail::g_mutex);
  return detail::g_world.serial;
}

std::string LastWorldLevel() {
  std::lock_guard lock(detail::g_mutex);
  return detail::g_world.level;
}

void SetReadingTimeout(std::chrono::milliseconds timeout) { detail::g_reading_timeout_ms.store(timeout.count()); }

}  // namespace tolva::debug_script::testing

namespace tolva::script::testing {

bool RunClassDumpAttempts(const std::uint8_t* base, const std::string& class_names, bool with_code, int attempts) {
  return detail::DumpClasses(base, class_names, with_code, attempts, {});
}

void SetNoting(bool noting) { detail::g_dump_active.store(noting); }

void ResetClassDump() {
  std::unique_lock lock(detail::g_dump_end_mutex);
  // The wait ends only once g_dump_active is false, so a test that called SetNoting(true) must
  // call SetNoting(false) first. g_dump_started is cleared after it, so no new start is allowed
  // while the old thread still runs.
  detail::g_dump_ended.wait(lock, [] { return !detail::g_dump_active.load(); });
  detail::g_dump_started.store(false);
  std::lock_guard notes(detail::g_dump_notes_mutex);
  detail::g_dump_notes = {};
}

}  // namespace tolva::script::testing

namespace tolva::testing {

void ResetMemoryTrace() {
  detail::g_trace = {};
  detail::g_reading_requested.store(false);
  std::lock_guard lock(detail::g_request_mutex);
  detail::g_request = {};
}

}  // namespace tolva::testing
