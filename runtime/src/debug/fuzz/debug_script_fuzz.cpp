// Any text as a line of a debug script: a command with its arguments or an error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "debug/debug_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  std::string name;
  tolva::debug_script::Args args;
  tolva::debug_script::Error error;
  (void)tolva::debug_script::ParseLine(line, 1, name, args, error);
  return 0;
}
