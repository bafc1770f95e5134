#pragma once
// The debug tools' own state, shared by their sources and read or put back
// by their tests (runtime/testing/debug_state.h). Not an interface: the
// tools' headers are.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "debug/debug_script.h"
#include "debug/memory_trace.h"

namespace tolva::debug_script::detail {

struct Entry {
  std::string usage;
  CommandHandler command;  // one of the two is set
  GameActionHandler action;
};

// Every command and game action by name.
extern std::mutex g_registry_mutex;
extern std::map<std::string, Entry, std::less<>> g_registry;
// Puts the runtime's own commands ("wait", "wait_loaded") into the table.
void RegisterBuiltIns();

// The world the game is in and the travel the script waits for.
struct WorldSeen {
  std::uint64_t serial = 0;
  std::string level;
  bool travel_pending = false;
  std::string expected_level;  // lower case
  std::uint64_t serial_at_travel = 0;
};

// g_world and g_started are under g_mutex, as is the rest of the run.
extern std::mutex g_mutex;
extern WorldSeen g_world;
extern std::chrono::steady_clock::time_point g_started;
extern std::atomic<bool> g_active;

// How long "memtrace now" waits for a presented frame.
extern std::atomic<std::chrono::milliseconds::rep> g_reading_timeout_ms;

}  // namespace tolva::debug_script::detail

namespace tolva::script::detail {

// Classes handed to a running dump, not yet taken by its thread.
struct DumpNotes {
  std::set<std::uint32_t> noted;
  std::vector<std::uint32_t> pending;
};

// Notes are taken while a dump is active; g_dump_ended tells when its thread ended.
extern std::atomic<bool> g_dump_active;
extern std::atomic<bool> g_dump_started;
extern std::mutex g_dump_end_mutex;
extern std::condition_variable g_dump_ended;
extern std::mutex g_dump_notes_mutex;
extern DumpNotes g_dump_notes;

// Up to `attempts` attempts of a dump of `class_names` on this thread, with
// `pause` (when set) between two: true when one finished.
bool DumpClasses(const std::uint8_t* base, std::string class_names, bool with_code, int attempts,
                 const std::function<void()>& pause);

}  // namespace tolva::script::detail

namespace tolva::detail {

// The presenting thread's schedule of readings.
struct MemoryTraceSchedule {
  bool started = false;
  std::chrono::steady_clock::time_point start{};
  std::chrono::steady_clock::time_point last_frame{};
  std::chrono::steady_clock::time_point last_reading{};
  std::uint64_t frames_since_reading = 0;
};
extern MemoryTraceSchedule g_trace;

// The reading a caller asked for, under g_request_mutex, once g_reading_requested is set.
struct MemoryTraceRequest {
  std::string label;
  std::function<void(const MemoryReading&)> done;
};
extern std::atomic<bool> g_reading_requested;
extern std::mutex g_request_mutex;
extern MemoryTraceRequest g_request;

}  // namespace tolva::detail
