/*
 * Describes a patch as data: new classes, members, functions, states and enum values, plus edits
 * to existing scripts and defaults, gathered in Tables. Script bodies are held as callables that
 * take a Builder, so their bytecode is made with the object references of the package being
 * patched. Edits are keyed by statement number and travel with a statement count for the script
 * they belong to. The tables fill these records by position, so the order of the fields is part of
 * their use.
 */
#pragma once
// The plain records the patch tables are written in: names, numbers and
// code makers only; the builder resolves the names when the patch is built.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "patch/bytecode.h"

namespace tolva::dlc {

class Builder;

namespace bytecode {
class DiscCode;
}

using Fields = std::map<std::string, std::int32_t>;
using ScriptBody = std::function<bytecode::Code(Builder&, const Fields&)>;
using StateScript = std::function<bytecode::Code(Builder&)>;

struct Prop {
  std::string name;
  std::string kind;
  std::uint64_t flags = 0;
  // Object and Component put one class path here; a ClassProperty row carries two, Core.Class and
  // the base class its values must have.
  std::vector<std::string> extra;
  // A vector lets Prop contain its own type; Array stores its one element here.
  std::vector<Prop> inner;
};

struct Param {
  std::string name;
  std::string kind;
  std::string cls;
  // CPF_PARM marks a parameter; the tables list plain locals in the same vector with 0.
  std::uint64_t flags = 0;
};

// kBefore and kReplace take their code from make; kSwap leaves make null and uses the two byte
// strings.
struct EditShape {
  enum Kind : std::int32_t { kBefore = 0, kReplace = 1, kSwap = 2 };
  Kind kind = kBefore;
  std::function<bytecode::Code(Builder&, const Fields&, const bytecode::DiscCode&)> make;
  ue3::Bytes old_bytes;
  ue3::Bytes new_bytes;
};

using Edits = std::map<std::uint64_t, EditShape>;

// The kind decides which fields count: replace for kCopy, script for kScript, statements and edits
// for kCopyEdit, none for kEmpty.
struct Body {
  enum Kind : std::int32_t { kEmpty = 0, kCopy = 1, kScript = 2, kCopyEdit = 3 };
  Kind kind = kEmpty;
  std::vector<std::pair<std::string, std::string>> replace;
  ScriptBody script;
  std::uint64_t statements = 0;
  Edits edits;
};

struct FunctionShape {
  std::string owner;
  std::string name;
  std::string like;
  std::vector<Param> params;
  Body body;
  std::string params_from;
};

// The kind picks the field that holds the value: number, flag, value or structs; type names the
// struct or enum.
struct DefaultTag {
  enum Kind : std::int32_t { kFloat = 0, kBool = 1, kStruct = 2, kEnum = 3, kName = 4, kStructs = 5, kStr = 6 };
  Kind kind = kFloat;
  std::string name;
  float number = 0;
  bool flag = false;
  std::string type;
  std::string value;
  // The outer vector has one entry per struct, the inner one that struct's tags; a kStruct tag, as
  // Stance builds it, has a single entry.
  std::vector<std::vector<DefaultTag>> structs;
};

struct ClassShape {
  std::string name;
  std::string parent;
  std::vector<Prop> properties;
  std::string within;
  std::vector<FunctionShape> functions;
  std::vector<std::pair<std::string, StateScript>> states;
  std::vector<DefaultTag> defaults;
  bool late = false;
};

struct EnumShape {
  std::string owner;
  std::string name;
  std::string before;
  std::vector<std::string> added;
};

// A row gives either a whole new script or a set of edits with the statement count.
struct ScriptShape {
  std::string path;
  std::vector<Prop> locals;
  ScriptBody script;
  std::uint64_t statements = 0;
  Edits edits;
};

struct StateShape {
  std::string owner;
  std::string name;
  std::vector<FunctionShape> functions;
};

struct DefaultEdit {
  std::string owner;
  std::vector<std::pair<std::string, std::vector<std::string>>> arrays;
};

inline constexpr std::uint64_t EDIT = 1;
inline constexpr std::uint64_t TRANSIENT = 0x2000;
inline constexpr std::uint64_t COMPONENT_FLAGS = 0x4080009;
inline constexpr std::uint64_t CPF_PARM = 0x80;
inline constexpr std::uint64_t CPF_NEED_CTOR_LINK = 0x400000;
inline constexpr std::uint32_t FUNC_FINAL = 1;
inline constexpr std::uint32_t FUNC_NATIVE = 0x400;

inline constexpr std::uint64_t RF_PUBLIC_LOADED = 0x7000400000000;
inline constexpr std::uint64_t RF_STANDALONE = 0x8000000000000;
inline constexpr std::uint64_t RF_CLASS_DEFAULT_OBJECT = 0x200;

Prop Object(std::string name, std::uint64_t flags, std::string cls);
Prop Component(std::string name, std::string cls);
Prop Array(std::string name, std::uint64_t flags, Prop element);
Prop Local(std::string name, std::string kind, std::string cls);
DefaultTag Stance(std::string name, std::string animation);

// Every table the driver applies, in one place so a build can be given others.
struct Tables {
  std::vector<ClassShape> classes;
  std::vector<std::pair<std::string, Prop>> members;
  std::vector<FunctionShape> functions;
  std::vector<StateShape> states;
  std::vector<EnumShape> enums;
  std::vector<ScriptShape> scripts;
  std::vector<DefaultEdit> default_edits;
  std::vector<std::pair<std::string, Prop>> engine_members;
  std::vector<ScriptShape> engine_scripts;
};

// The add-on's tables.
const Tables& AshenVeilTables();

// The last values of the two character enumerations, before which the
// add-on's characters go.
inline constexpr const char* kHumanCharacterMax = "RUVA_MAX";
inline constexpr const char* kEnemyCharacterMax = "DAVI_MAX";

}  // namespace tolva::dlc
