/*
 * Writes object payloads value by value and strings them into two packages held in memory. The
 * payload functions return raw bytes with no field labels, so the order and width of the writes
 * are the format. The Game constructor makes names and imports first, because payloads refer to
 * them by number, then adds exports in the order of the numbers it has set for them. EnginePackage
 * does the same on a smaller scale, with its numbers written in place.
 */
#include "game_fixture.h"

namespace tolva::dlc::testing {

// Values that ClassBlob does not carry are written as constants, and they must stay because
// everything after them is found by position. The component list is a count followed by name and
// object pairs.
Bytes ClassData(const ClassBlob& c, std::int32_t none) {
  Writer w;
  w.I32(1);
  w.I32(0);
  w.I32(c.super);
  w.I32(c.children);
  w.I32(0);
  w.I32(0);
  w.U32(c.probe_mask);
  w.U16(0xFFFF);
  w.U32(c.state_flags);
  w.I32(0);
  w.U32(c.class_flags);
  w.I32(c.within);
  w.WriteName(c.config);
  w.I32(static_cast<std::int32_t>(c.components.size()));
  for (const auto& [name, obj] : c.components) {
    w.WriteName(name);
    w.I32(obj);
  }
  w.I32(0);
  w.WriteName({none, 0});
  w.I32(c.default_object);
  return std::move(w.b);
}

Bytes FieldData(std::int32_t none, std::int32_t next, std::uint64_t flags,
                std::vector<std::int32_t> refs) {
  Writer w;
  w.I32(7);
  w.WriteName({none, 0});
  w.I32(next);
  w.I32(1);
  w.U64(flags);
  for (std::int32_t r : refs) w.I32(r);
  return std::move(w.b);
}

Bytes StructData(std::int32_t none, std::int32_t first_child, const Bytes& script,
                 const Bytes& trailer) {
  Writer w;
  w.I32(8);
  w.WriteName({none, 0});
  w.I32(0);
  w.I32(0);
  w.I32(first_child);
  // The length goes in twice. The second copy lands at offset 28 and the script starts at 32, the
  // offsets the add-on patch test in maker_test.cpp reads from its own package.
  w.U32(static_cast<std::uint32_t>(script.size()));
  w.U32(static_cast<std::uint32_t>(script.size()));
  w.Raw(script);
  w.Raw(trailer);
  return std::move(w.b);
}

Bytes EnumData(std::int32_t none, const std::vector<std::int32_t>& names) {
  Writer w;
  w.I32(9);
  w.WriteName({none, 0});
  w.I32(0);
  w.U32(static_cast<std::uint32_t>(names.size()));
  // An enumerator's value is its place in this list, so the order of names matters.
  for (std::int32_t n : names) w.WriteName({n, 0});
  return std::move(w.b);
}

Game::Game() {
  b.generations = {{1, 1, kNetCount}};
  // This name ends the property lists in the payloads, so its index is passed to the functions
  // above.
  none = b.N("None");
  // An import names its class's package, its class, its outer object and itself. An outer has to
  // be imported before the objects inside it, since its number is an argument of theirs.
  core = b.Import("Core", "Package", 0, "Core");
  int_prop = b.Import("Core", "Class", core, "IntProperty");
  float_prop = b.Import("Core", "Class", core, "FloatProperty");
  bool_prop = b.Import("Core", "Class", core, "BoolProperty");
  object_prop = b.Import("Core", "Class", core, "ObjectProperty");
  array_prop = b.Import("Core", "Class", core, "ArrayProperty");
  struct_prop = b.Import("Core", "Class", core, "StructProperty");
  class_prop = b.Import("Core", "Class", core, "ClassProperty");
  component_prop = b.Import("Core", "Class", core, "ComponentProperty");
  name_prop = b.Import("Core", "Class", core, "NameProperty");
  function = b.Import("Core", "Class", core, "Function");
  state = b.Import("Core", "Class", core, "State");
  enum_cls = b.Import("Core", "Class", core, "Enum");
  script_struct = b.Import("Core", "Class", core, "ScriptStruct");
  engine = b.Import("Core", "Package", 0, "Engine");
  actor = b.Import("Core", "Class", engine, "Actor");
  default_actor = b.Import("Engine", "Actor", engine, "Default__Actor");
  mesh_cls = b.Import("Core", "Class", engine, "StaticMeshComponent");
  mesh0 = b.Import("Engine", "StaticMeshComponent", default_actor, "Mesh0");

  // Export numbers are fixed here so the data can refer forward.
  pawn = 1;
  // The twelve b.Export calls below must keep this order. Moving one, or putting a new one between
  // them, shifts the later objects away from their numbers. Further exports go after DunHero, as
  // the maker test's setup does.
  default_pawn = 2;
  health = 3;
  fire = 4;
  amount = 5;
  temp = 6;
  stance_enum = 7;
  body_stance = 8;
  stance_array = 9;
  stance_inner = 10;
  plain = 11;
  hero = 12;

  ClassBlob pc;
  pc.super = actor;
  pc.children = health;
  pc.probe_mask = 0xAABBCCDD;
  pc.state_flags = 3;
  pc.class_flags = 0x80000081;
  pc.within = actor;
  pc.config = {b.N("Game"), 0};
  pc.default_object = default_pawn;
  b.Export(0, 0, "DunPawn", ClassData(pc, none));
  // The parent is recorded in the export table as well as in the payload, and the two must agree.
  b.exports.back().super = actor;

  // Default__DunPawn: Weapons (3 objects), Health, then None and a trailer.
  Writer d;
  d.I32(42);
  d.WriteName({b.N("Weapons"), 0});
  d.WriteName({b.N("ArrayProperty"), 0});
  // The size counts the value alone: a four-byte count plus three four-byte references makes 16.
  // The zero after it is the array index and is not counted.
  d.I32(16);
  d.I32(0);
  d.I32(3);
  d.I32(health);
  d.I32(fire);
  d.I32(pawn);
  d.WriteName({b.N("Health"), 0});
  d.WriteName({b.N("IntProperty"), 0});
  d.I32(4);
  d.I32(0);
  d.I32(100);
  d.WriteName({none, 0});
  d.U32(0xFEEDF00D);
  b.Export(pawn, 0, "Default__DunPawn", std::move(d.b));

  // Next is 0, so the pawn's child chain holds Health alone. The other members belong to the pawn
  // through their outer.
  b.Export(int_prop, pawn, "Health", FieldData(none, 0, 1));
  // Fire(int Amount) with a local Temp; native and final; its code names Health twice.
  const Bytes script{0x01, 0, 0, 0, static_cast<std::uint8_t>(health), 0x01, 0, 0, 0,
                     static_cast<std::uint8_t>(health), 0x04, 0x0B, 0x53};
  const Bytes trailer{0x12, 0x34, 0x05, 0x00, 0x00, 0x04, 0x03, 0xCA, 0xFE};
  b.Export(function, pawn, "Fire", StructData(none, amount, script, trailer));
  // Fire's chain runs from Amount to Temp and ends there. The 0x80 flag marks Amount as a
  // parameter; Temp lacks it and so is a local.
  b.Export(int_prop, fire, "Amount", FieldData(none, temp, 0x80));
  b.Export(int_prop, fire, "Temp", FieldData(none, 0, 0));
  b.Export(enum_cls, pawn, "EStance", EnumData(none, {b.N("A"), b.N("B"), b.N("M")}));
  b.Export(script_struct, pawn, "BodyStance", StructData(none, stance_array, {}, {}));
  // The array and its element property are both named Stance, and the element has the array as its
  // outer. Both are needed to describe an array field.
  b.Export(array_prop, body_stance, "Stance", FieldData(none, 0, 0, {stance_inner}));
  b.Export(int_prop, stance_array, "Stance", FieldData(none, 0, 0));
  // A first child of 0 and an empty script give a struct with no members.
  b.Export(script_struct, pawn, "Plain", StructData(none, 0, {}, {}));
  // A game class extending the engine's Actor directly, for engine parents.
  ClassBlob hc;
  hc.super = actor;
  hc.class_flags = 0x1;
  hc.within = actor;
  b.Export(0, 0, "DunHero", ClassData(hc, none));
  b.exports.back().super = actor;
}

Bytes EnginePackage() {
  ue3::testing::PackageBuilder e;
  const std::int32_t none = e.N("None");
  const std::int32_t core = e.Import("Core", "Package", 0, "Core");
  const std::int32_t cls = e.Import("Core", "Class", core, "StaticMeshComponent");
  ClassBlob ac;
  const std::int32_t actor = 1;
  ac.default_object = 2;
  // The component entry points forward to export 3, Mesh0, which is added last.
  ac.components = {{ue3::Name{e.N("Mesh0"), 0}, 3}};
  e.Export(0, 0, "Actor", ClassData(ac, none));
  Writer d;
  d.I32(1);
  d.WriteName({e.N("StaticMesh"), 0});
  d.WriteName({e.N("ComponentProperty"), 0});
  d.I32(4);
  d.I32(0);
  d.I32(3);
  d.WriteName({e.N("Components"), 0});
  d.WriteName({e.N("ArrayProperty"), 0});
  // A count and two references: 4 + 2 * 4 = 12. The entries are Mesh0 and then the Actor class
  // itself, so one of them is not a component.
  d.I32(12);
  d.I32(0);
  d.I32(2);
  d.I32(3);
  d.I32(actor);
  d.WriteName({none, 0});
  e.Export(actor, 0, "Default__Actor", std::move(d.b));
  Writer m;
  m.I32(5);
  m.WriteName({none, 0});
  // Its outer is export 2, the default object, which matches the path under which the game package
  // imports Mesh0.
  e.Export(cls, 2, "Mesh0", std::move(m.b));
  return e.Build();
}

}  // namespace tolva::dlc::testing
