#pragma once
// What the script hooks offer the rest of the game program.
#include <cstdint>
#include <string>

#include "rex/cvar.h"

// Options of the script hooks (their values are read at the moment of use).
REX_DECLARE_FLAG(bool, script_trace);
REX_DECLARE_FLAG(std::string, script_trace_args);
REX_DECLARE_FLAG(std::string, script_dump_classes);
REX_DECLARE_FLAG(bool, script_dump_code);
REX_DECLARE_FLAG(bool, online_idle_kick);
REX_DECLARE_FLAG(bool, kitobj059);  // the game's own host migration
REX_DECLARE_FLAG(std::string, vastrel_join_code);
REX_DECLARE_FLAG(std::string, startup_party);

namespace tolva::script {

// Which of the port's controls menus a handler opens.
enum class ControlsMenu : int { kKeyboardMouse = 0, kController = 1 };

// The guest class dump of the debug tools. The first call starts the dump
// once for the run (`class_names` names the classes, `with_code` adds their
// bytecode); later calls do nothing.
void StartClassDump(const std::uint8_t* base, std::string class_names, bool with_code);
// While the dump runs, records the guest class `cls` once for it; otherwise nothing.
void NoteClass(std::uint32_t cls);

}  // namespace tolva::script
