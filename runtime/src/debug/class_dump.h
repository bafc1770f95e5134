#pragma once
// The guest class dump: logs how the guest engine laid out the script classes
// asked for (fields with offsets, functions with parameters and locals, on
// request a rough bytecode listing). Runs on a thread of its own with checked
// reads of guest memory, retrying every 5 s until the classes were seen.
#include <cstdint>
#include <string>

namespace tolva::script {

// Once a process: later calls do nothing. `class_names` is a comma list;
// an entry ending in '*' matches names beginning with the text before it.
void StartClassDump(const std::uint8_t* base, std::string class_names, bool with_code);
// While the dump runs, hands it the guest class `cls` once.
void NoteClass(std::uint32_t cls);

}  // namespace tolva::script
