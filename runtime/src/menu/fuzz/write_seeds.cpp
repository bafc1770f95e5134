// Writes the coalesced bundle fuzz target's starting inputs: small bundles the writer makes.
#include <string>

#include "seed_folder.h"

#include "menu/coalesced.h"

using namespace tolva::menu;

int main(int argc, char** argv) {
  const std::filesystem::path dir = tolva::fuzz::SeedFolder(argc, argv);
  // The last key's value is built by hand with empty_marker set, so a string of length 0 is among
  // the inputs.
  Coalesced one{{{CoalescedString::FromAscii("..\\DunGame\\Config\\DunInput.ini"),
                  {{CoalescedString::FromAscii("Engine.PlayerInput"),
                    {{CoalescedString::FromAscii("Bindings"), CoalescedString::FromAscii("(Name=\"A\")")},
                     {CoalescedString::FromAscii("Empty"), CoalescedString{u"", false, true}}}}}}}};
  // Only "Dunmère" has a unit above 127, so this bundle mixes one wide string with narrow ones.
  Coalesced wide{{{CoalescedString::FromUtf8("Menu.int"),
                   {{CoalescedString::FromUtf8("Texts"), {{CoalescedString::FromUtf8("Title"),
                                                             CoalescedString::FromUtf8("Dunmère")}}}}}}};
  int i = 0;
  // The empty bundle is written as a file count of zero, four bytes in all. The files are named
  // bundle0 to bundle2.
  for (const Coalesced& c : {one, wide, Coalesced{}}) {
    const auto bytes = SerializeCoalesced(c);
    tolva::fuzz::WriteSeed(dir / ("bundle" + std::to_string(i++)), bytes);
  }
  return 0;
}
