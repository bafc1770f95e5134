// Writes the script fuzz target's starting inputs: scripts made with the
// builder, one for each kind of statement and one with all of them.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "patch/bytecode.h"

namespace fs = std::filesystem;
using namespace tolva::dlc::bytecode;

// Takes one argument, the folder to fill, and returns 2 when the count is wrong. The ten pieces
// become script0 to script9, and their concatenation becomes the file named all.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " <corpus folder>\n";
    return 2;
  }
  const fs::path dir = argv[1];
  // An ofstream does not create folders, so the folder has to exist before the first write; one
  // that already exists is fine.
  fs::create_directories(dir);
  const Code pieces[] = {
      Let(Local(3), IntConst(-7)),
      LetBool(BoolVariable(Instance(4)), AndAlso(TrueConst(), OrElse(FalseConst(), NoObject()))),
      Context(Self(), CallFinal(9, {EmptyParm(), LocalOut(3)}), 5, false),
      Let(StructMember(5, 6, Local(3), true), ArrayLength(Instance(4))),
      Let(ArrayElement(IntZero(), Instance(4)), Cast(2, New(2))),
      Call(6, {NameConst(5), RotatorConst(1, 2, 3), FloatConst(2.0f), ByteConst(1)}),
      NativeExt(280, {PrimitiveCast(58, IntConstByte(1))}),
      ArrayRemove(Instance(4), IntZero(), IntConstByte(1)),
      Code{Label("top"), JumpIfNot("out", TrueConst()), Jump("top"), Label("out")},
      Code{Return(ObjectConst(2)), ReturnNothing(5), Return(), Stop()},
  };
  int n = 0;
  Code all;
  for (const Code& c : pieces) {
    // The piece is joined without its End, which is added only to the assembled copies. The
    // combined script therefore has a single End after the last piece, not one in the middle that
    // would cut it short.
    all = {all, c};
    std::ofstream(dir / ("script" + std::to_string(n++)), std::ios::binary)
        .write(reinterpret_cast<const char*>(Assemble(Code{c, End()}).bytes.data()),
               static_cast<std::streamsize>(Assemble(Code{c, End()}).bytes.size()));
  }
  const Bytes whole = Assemble(Code{all, End()}).bytes;
  std::ofstream(dir / "all", std::ios::binary)
      .write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(whole.size()));
  return 0;
}
