#pragma once
// The debug script's commands of the running game: "capture", "pad" and
// "memtrace". Registered once at start-up, before the first script step.
#include <chrono>

namespace tolva::debug_script {

void RegisterRuntimeCommands();

namespace testing {
// How long "memtrace now" waits for a presented frame (10 s unless set).
void SetReadingTimeout(std::chrono::milliseconds timeout);
}  // namespace testing

}  // namespace tolva::debug_script
