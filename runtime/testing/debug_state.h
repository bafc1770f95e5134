#pragma once
// The debug tools' state read and put back by their tests and by the tests
// of their callers.
#include <chrono>
#include <cstdint>
#include <string>

namespace tolva::debug_script::testing {

// Forgets every registered command (the built-ins stay) and the world seen.
void ClearRegistry();
// For tests of the callers: Active() answers `active` while no run is on.
void SetActive(bool active);
// The world NoteWorld was last told of.
std::uint64_t LastWorldSerial();
std::string LastWorldLevel();
// How long "memtrace now" waits for a presented frame (10 s unless set).
void SetReadingTimeout(std::chrono::milliseconds timeout);

}  // namespace tolva::debug_script::testing

namespace tolva::script::testing {

// Up to `attempts` attempts of a dump of `class_names` on this thread, without
// the pauses between them (noted classes are taken as the thread takes them):
// true when it finished.
bool RunClassDumpAttempts(const std::uint8_t* base, const std::string& class_names, bool with_code, int attempts);
// Whether notes are taken now, as while a dump runs.
void SetNoting(bool noting);
// Waits until a started dump's thread has ended, then allows a new start.
void ResetClassDump();

}  // namespace tolva::script::testing

namespace tolva::testing {

// Forgets the first frame, the schedule and any waiting request of the memory trace.
void ResetMemoryTrace();

}  // namespace tolva::testing
