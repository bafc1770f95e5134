/*
 * Makers that fill in the fixed parts of Prop and DefaultTag records, so a table row states what
 * varies; they resolve no names and touch no package.
 */
#include "patch/records.h"

namespace tolva::dlc {

Prop Object(std::string name, std::uint64_t flags, std::string cls) {
  return Prop{std::move(name), "ObjectProperty", flags, {std::move(cls)}, {}};
}

Prop Component(std::string name, std::string cls) {
  return Prop{std::move(name), "ComponentProperty", COMPONENT_FLAGS, {std::move(cls)}, {}};
}

Prop Array(std::string name, std::uint64_t flags, Prop element) {
  return Prop{std::move(name), "ArrayProperty", flags, {}, {std::move(element)}};
}

Prop Local(std::string name, std::string kind, std::string cls) {
  Prop p{std::move(name), std::move(kind), 0, {}, {}};
  // An empty class leaves extra empty, as for a BoolProperty; a StructProperty local gets its
  // struct path as the single entry.
  if (!cls.empty()) p.extra.push_back(std::move(cls));
  return p;
}

DefaultTag Stance(std::string name, std::string animation) {
  DefaultTag slot{DefaultTag::kEnum, "Slot", 0, false, "EBodyStance", "BS_FullBody", {}};
  DefaultTag anim{DefaultTag::kName, "AnimName", 0, false, "", std::move(animation), {}};
  DefaultTag stance{DefaultTag::kStructs, "Stance", 0, false, "", "", {{slot, anim}}};
  // Nested form: a BodyStance struct whose Stance array has one element, made of Slot and
  // AnimName.
  return DefaultTag{DefaultTag::kStruct, std::move(name), 0, false, "BodyStance", "", {{stance}}};
}

}  // namespace tolva::dlc
