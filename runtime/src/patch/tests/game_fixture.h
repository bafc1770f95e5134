#pragma once
// A small script package and engine package built in memory, shaped like the
// game's: a pawn class with a property, a function, an enum, a struct and a
// default object, and the engine imports a patch refers to.
#include <string>
#include <vector>

#include "dlc/ue3.h"
#include "package_builder.h"

namespace tolva::dlc::testing {

using ue3::Bytes;
using ue3::Writer;

inline constexpr std::int32_t kNetCount = 500;

struct ClassBlob {
  std::int32_t super = 0;
  std::int32_t children = 0;
  std::uint32_t probe_mask = 0;
  std::uint32_t state_flags = 0;
  std::uint32_t class_flags = 0;
  std::int32_t within = 0;
  ue3::Name config{0, 0};
  std::vector<std::pair<ue3::Name, std::int32_t>> components;
  std::int32_t default_object = 0;
};

Bytes ClassData(const ClassBlob& c, std::int32_t none);
// A field: net index, no properties, next, array dimension 1, flags, then refs.
Bytes FieldData(std::int32_t none, std::int32_t next, std::uint64_t flags,
                std::vector<std::int32_t> refs = {});
// A function or struct: its header, first child, script and trailer.
Bytes StructData(std::int32_t none, std::int32_t first_child, const Bytes& script,
                 const Bytes& trailer);
Bytes EnumData(std::int32_t none, const std::vector<std::int32_t>& names);

// Object numbers of the game package below.
struct Game {
  ue3::testing::PackageBuilder b;
  std::int32_t none = 0;
  // imports
  std::int32_t core = 0, int_prop = 0, float_prop = 0, bool_prop = 0, object_prop = 0,
               array_prop = 0, struct_prop = 0, class_prop = 0, component_prop = 0,
               name_prop = 0, function = 0, state = 0, enum_cls = 0, script_struct = 0,
               engine = 0, actor = 0, default_actor = 0, mesh_cls = 0, mesh0 = 0;
  // exports
  std::int32_t pawn = 0, default_pawn = 0, health = 0, fire = 0, amount = 0, temp = 0,
               stance_enum = 0, body_stance = 0, stance_array = 0, stance_inner = 0, plain = 0,
               hero = 0;
  std::int32_t fire_flags_at = 0;

  Game();
  Bytes Build() const { return b.Build(); }
};

// The engine package: Actor with its default object and component.
Bytes EnginePackage();

// The patch file read back, for round trips.
using ReadPatch = ue3::Patch;
inline ReadPatch Read(const Bytes& patch) { return ue3::Patch::Read(patch); }

}  // namespace tolva::dlc::testing
