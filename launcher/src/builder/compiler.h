// The compiler a build uses. Compiler discovery fills it; the builder only
// reads it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolva::toolchain {

struct Compiler {
  std::vector<std::string> command;  // words that start the compiler
  std::string label;                 // "clang 19.1.7"
  std::uint32_t major = 0;
};

}  // namespace tolva::toolchain
