// libFuzzer target: the input is a compiled script. Whatever the bytes, the
// reader answers with a runtime error or statements that assemble back into
// exactly those bytes.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "patch/bytecode.h"

using namespace tolva::dlc::bytecode;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes bytes(data, data + size);
  try {
    const DiscCode disc(bytes);
    if (Assemble(disc.Edited({})).bytes != bytes) std::abort();
    for (std::size_t n = 0; n < disc.size(); ++n) {
      try {
        disc.Condition(n);
      } catch (const std::runtime_error&) {
      }
    }
    // Every statement edited at once still reads back as a script.
    std::map<std::uint64_t, DiscCode::Edit> edits;
    for (std::size_t n = 0; n < disc.size(); ++n) {
      DiscCode::Edit& edit = edits[n];
      edit.kind = n % 2 ? DiscCode::Edit::kBefore : DiscCode::Edit::kReplace;
      edit.code = Code{JumpIfNot("x", TrueConst()), Jump(disc.LabelOf(0)), Label("x")};
    }
    const DiscCode again(Assemble(disc.Edited(edits)).bytes);
    if (again.size() != disc.size() + 2 * disc.size() - (disc.size() + 1) / 2) std::abort();
  } catch (const std::runtime_error&) {
  }
  return 0;
}
