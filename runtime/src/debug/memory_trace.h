#pragma once
// The memory trace: while kitobj018 is on, one log line of the game's memory
// use every kitobj018_interval seconds, after a pause in presentation, and
// when a caller asks for a labelled reading. Driven once per presented frame.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "rex/cvar.h"

REX_DECLARE_FLAG(bool, kitobj018);
REX_DECLARE_FLAG(std::int32_t, kitobj018_interval);

namespace tolva {

struct MemoryReading {
  std::string label;  // empty for periodic readings
  double seconds = 0;  // since the first frame the trace saw
  double fps = 0;      // presented frames a second since the previous reading
  std::map<std::string, double> mib;
  std::map<std::string, std::uint64_t> count;
};

bool MemoryTraceOn();
// Presenting thread, once per presented frame (at `now`, the frame's time).
void MemoryTraceOnFrame();
void MemoryTraceOnFrame(std::chrono::steady_clock::time_point now);
// Any thread: the reading is taken on a later presented frame and handed to
// `done` there. A request not yet served is replaced (its callback dropped).
void MemoryTraceRequestReading(std::string label, std::function<void(const MemoryReading&)> done);
// The overlay's drawing thread, each time it draws.
void MemoryTraceNoteUi();

}  // namespace tolva
