#pragma once
// The debug script's commands of the running game: "capture", "pad" and
// "memtrace". Registered once at start-up, before the first script step.

namespace tolva::debug_script {

void RegisterRuntimeCommands();

}  // namespace tolva::debug_script
