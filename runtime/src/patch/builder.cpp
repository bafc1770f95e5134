/*
 * Turns tables of classes, members, functions, states, enums, scripts and default values into one
 * patch for an Unreal script package. Steps that make objects add an export to patch_ and put its
 * bytes in blobs_ at the same position. References are 1-based and count on past the package's own
 * exports, so an object has to be added before its path can be looked up. Finish pairs the exports
 * with their bytes and writes the patch.
 */
#include "patch/builder.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace tolva::dlc {
namespace {

using ue3::Reader;
using ue3::Writer;

// The high word is stored first. Both halves pass through uint32_t because LoadI32 is signed: a
// low word of 0xFFFFFFFF would otherwise widen to -1 and set all 64 bits.
std::uint64_t LoadU64(const Bytes& b, std::size_t offset) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(LoadI32(b, offset))) << 32) |
         static_cast<std::uint32_t>(LoadI32(b, offset + 4));
}

void StoreU64(Bytes& b, std::size_t offset, std::uint64_t v) {
  StoreI32(b, offset, static_cast<std::int32_t>(v >> 32));
  StoreI32(b, offset + 4, static_cast<std::int32_t>(v & 0xFFFFFFFFu));
}

const std::string& Extra(const Prop& prop, std::size_t i) {
  if (i >= prop.extra.size())
    throw FormatError{"property " + prop.name + " (" + prop.kind + ") names too few classes"};
  return prop.extra[i];
}

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

bytecode::Assembled AssembleOrFail(const bytecode::Code& code, const std::string& what) {
  try {
    return bytecode::Assemble(code);
  } catch (const std::runtime_error& e) {
    throw FormatError{what + ": " + e.what()};
  }
}

// A serialized function: its header fields, script and trailer.
struct FunctionData {
  std::uint32_t memory_size = 0;
  Bytes script;
  Bytes trailer;
};

// Reads the layout that Function writes: six 32-bit words, the memory size, the byte count, the
// script, and a trailer that runs to the end of the data.
FunctionData ReadFunction(const Bytes& data) {
  Reader r(data, 0);
  r.Skip(24);
  FunctionData f;
  f.memory_size = r.U32();
  f.script = r.Take(r.U32());
  f.trailer = Bytes(data.begin() + static_cast<std::ptrdiff_t>(r.pos()), data.end());
  return f;
}

// Runs a fix's code maker; its failure names the function being made.
template <typename F>
auto Generating(const std::string& what, F&& make) {
  try {
    return make();
  } catch (const FormatError& e) {
    throw FormatError{what + ": " + e.what};
  } catch (const std::runtime_error& e) {
    throw FormatError{what + ": " + e.what()};
  }
}

// Edits are keyed by statement number. If the count differs, the script is not the one the numbers
// were made for, and an edit would land on another statement.
void CheckStatements(const bytecode::DiscCode& disc, const std::string& path,
                     std::uint64_t statements) {
  if (disc.size() != statements)
    throw FormatError{path + " has " + std::to_string(disc.size()) + " statements, not " +
                      std::to_string(statements)};
}

bytecode::Code EditedOrFail(const bytecode::DiscCode& disc,
                            const std::map<std::uint64_t, bytecode::DiscCode::Edit>& edits,
                            const std::string& path) {
  try {
    return disc.Edited(edits);
  } catch (const std::runtime_error& e) {
    throw FormatError{path + ": " + e.what()};
  }
}

}  // namespace

std::int32_t Field(const Fields& fields, const std::string& name) {
  auto it = fields.find(name);
  if (it == fields.end()) throw FormatError{"the code needs a field " + name};
  return it->second;
}

bytecode::DiscCode Builder::ReadDiscCode(const Bytes& script, const std::string& path) const {
  try {
    return bytecode::DiscCode(script);
  } catch (const std::runtime_error& e) {
    throw FormatError{path + ": " + e.what()};
  }
}

std::map<std::uint64_t, bytecode::DiscCode::Edit> Builder::MakeEdits(const Edits& edits,
                                                                     const Fields& fields,
                                                                     const bytecode::DiscCode& disc) {
  std::map<std::uint64_t, bytecode::DiscCode::Edit> out;
  for (const auto& [n, row] : edits) {
    bytecode::DiscCode::Edit e;
    // The cast goes by number, so both Kind enums must give their values the same numbers.
    e.kind = static_cast<bytecode::DiscCode::Edit::Kind>(row.kind);
    if (row.make) e.code = row.make(*this, fields, disc);
    e.old_bytes = row.old_bytes;
    e.new_bytes = row.new_bytes;
    out.emplace(n, std::move(e));
  }
  return out;
}

// Reads big-endian. Testing the offset first keeps the subtraction from wrapping, and subtracting
// avoids an overflow in offset + 4: with 10 bytes, offset 6 passes and 7 throws.
std::int32_t LoadI32(const Bytes& bytes, std::size_t offset) {
  if (offset > bytes.size() || bytes.size() - offset < 4) throw FormatError{"data ends early"};
  return static_cast<std::int32_t>((std::uint32_t{bytes[offset]} << 24) |
                                   (std::uint32_t{bytes[offset + 1]} << 16) |
                                   (std::uint32_t{bytes[offset + 2]} << 8) | bytes[offset + 3]);
}

void StoreI32(Bytes& bytes, std::size_t offset, std::int32_t value) {
  if (offset > bytes.size() || bytes.size() - offset < 4) throw FormatError{"data ends early"};
  const auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

Builder::Builder(const Package& pkg, const Package& engine, std::string package)
    : pkg_(pkg), engine_(engine), package_(std::move(package)) {
  next_net_index_ = pkg_.net_object_count();
  none_ = pkg_.NameIndex("None");
  patch_.package = package_;
  if (none_ < 0) throw FormatError{package_ + " has no None name"};
}

// --- Names, references and exports ----------------------------------------

std::int32_t Builder::NameIndex(const std::string& name) {
  // Package names win, then names already added to the patch, so a name is added once. With 500
  // package names and 3 added ones, the next new name gets 500 + 4 - 1 = 503.
  const std::int32_t found = pkg_.NameIndex(name);
  if (found >= 0) return found;
  const auto n = static_cast<std::int32_t>(pkg_.names().size());
  auto it = std::find(patch_.names.begin(), patch_.names.end(), name);
  if (it != patch_.names.end()) return n + static_cast<std::int32_t>(it - patch_.names.begin());
  patch_.names.push_back(name);
  return n + static_cast<std::int32_t>(patch_.names.size()) - 1;
}

// A negative reference is an import, 0 is null, 1 up to ExportCount is a package export, and the
// patch's own come after that. With 100 exports and 2 added, 101 and 102 are new.
bool Builder::IsNew(std::int32_t ref) const {
  return ref > ExportCount() &&
         static_cast<std::size_t>(ref - ExportCount()) <= patch_.exports.size();
}

const ue3::PatchExport& Builder::NewExport(std::int32_t ref) const {
  if (!IsNew(ref)) throw FormatError{"object " + std::to_string(ref) + " is not new in the patch"};
  return patch_.exports[static_cast<std::size_t>(ref - ExportCount() - 1)];
}

// Returns the reference of a path, negative for an import. Only a path that starts with the
// patched package's name is compared with the added exports, which win over the package's objects.
// A miss throws, so callers need no test for 0.
std::int32_t Builder::Ref(const std::string& path) const {
  std::int32_t found = 0;
  const std::string prefix = package_ + ".";
  if (StartsWith(path, prefix)) {
    const std::string rel = path.substr(prefix.size());
    for (std::size_t k = 0; k < patch_.exports.size() && found == 0; ++k) {
      std::string full = patch_.exports[k].name;
      std::int32_t outer = patch_.exports[k].outer;
      // New exports only have outers made before them, so this ends.
      for (std::size_t depth = 0; outer != 0 && depth <= patch_.exports.size(); ++depth) {
        if (IsNew(outer)) {
          const ue3::PatchExport& o = NewExport(outer);
          full = o.name + "." + full;
          outer = o.outer;
        } else {
          full = pkg_.Path(outer) + "." + full;
          break;
        }
      }
      if (full == rel) found = ExportCount() + static_cast<std::int32_t>(k) + 1;
    }
    if (found == 0) found = pkg_.Find(rel);
  } else {
    found = pkg_.Find(path);
  }
  if (found == 0) throw FormatError{path + " is not in " + package_};
  return found;
}

// Adds the export and an empty blob together, so that slot k of blobs_ belongs to export k. The
// caller fills the blob afterwards through the returned reference.
std::int32_t Builder::Add(const std::string& name, std::int32_t cls, std::int32_t outer,
                          std::uint64_t flags, std::int32_t super, std::int32_t archetype) {
  patch_.exports.push_back({cls, super, outer, name, archetype, flags});
  blobs_.emplace_back();
  NameIndex(name);
  return ExportCount() + static_cast<std::int32_t>(patch_.exports.size());
}

bool Builder::IsA(std::int32_t ref, const std::string& class_name) const {
  if (ref < 0) return pkg_.ClassName(ref).ends_with(class_name);
  if (IsNew(ref)) {
    const std::int32_t cls = NewExport(ref).cls;
    return (IsNew(cls) ? NewExport(cls).name : pkg_.ObjName(cls)) == class_name;
  }
  return pkg_.ClassName(ref) == class_name;
}

std::size_t Builder::PatchSlot(std::int32_t ref) const {
  NewExport(ref);
  return static_cast<std::size_t>(ref - ExportCount() - 1);
}

Bytes& Builder::Blob(std::int32_t ref) { return blobs_[PatchSlot(ref)]; }

// The word at byte 12 holds the next sibling. For 101, 102, 103 this points 101 to 102 and 102 to
// 103, and leaves the last link as it was. The blobs must be filled by then, since StoreI32 throws
// on an empty one.
void Builder::Link(const std::vector<std::int32_t>& refs) {
  for (std::size_t i = 1; i < refs.size(); ++i) StoreI32(Blob(refs[i - 1]), 12, refs[i]);
}

std::vector<std::int32_t> Builder::Chain(std::int32_t ref) const {
  std::vector<std::int32_t> out;
  // Byte 20 of the owner holds its first field, byte 12 of a field holds the next one, and 0 ends
  // the chain.
  std::int32_t field = LoadI32(pkg_.Data(ref), 20);
  while (field != 0) {
    // A damaged chain may point outside the exports or loop back on itself.
    if (field < 0 || field > ExportCount() || out.size() >= pkg_.exports().size())
      throw FormatError{pkg_.Path(ref) + " has a broken field chain"};
    out.push_back(field);
    field = LoadI32(pkg_.Data(field), 12);
  }
  return out;
}

Fields Builder::FieldsOf(std::int32_t ref) const {
  Fields fields;
  for (std::int32_t f : Chain(ref)) fields.emplace(pkg_.ObjName(f), f);
  return fields;
}

std::vector<std::pair<std::string, std::int32_t>> Builder::ImportComponents(
    const std::string& class_path) const {
  const auto dot = class_path.find('.');
  const std::string short_name = dot == std::string::npos ? class_path : class_path.substr(dot + 1);
  const std::int32_t def = pkg_.Find("Engine.Default__" + short_name);
  std::vector<std::pair<std::string, std::int32_t>> out;
  // Only an imported default object, which has a negative reference, can have imported components.
  // One that is not found (0) or is a package export gives an empty list.
  if (def >= 0) return out;
  const auto& imports = pkg_.imports();
  for (std::size_t i = 0; i < imports.size(); ++i)
    if (imports[i].outer == def) out.emplace_back(imports[i].name, -static_cast<std::int32_t>(i) - 1);
  return out;
}

// --- Properties and default values ------------------------------------------

std::int32_t Builder::Property(std::int32_t outer, const std::string& name, const Prop& prop) {
  Writer w;
  std::int32_t ref = 0;
  std::int32_t element = 0;
  std::uint64_t flags = prop.flags;
  if (prop.kind == "ArrayProperty") {
    if (prop.inner.size() != 1)
      throw FormatError{"array property " + name + " needs exactly one element"};
    // The element is written before its array but names the array as its outer, so the array's
    // reference is worked out ahead. With 100 exports and 5 added, the element becomes 106 and the
    // array 107, which is 100 + 5 + 2. An element that adds more than one export, such as another
    // array, fails the check below.
    const std::int32_t expected =
        ExportCount() + static_cast<std::int32_t>(patch_.exports.size()) + 2;
    element = Property(expected, name, prop.inner[0]);
    ref = Add(name, Ref("Core.ArrayProperty"), outer, RF_PUBLIC_LOADED, 0, 0);
    if (ref != expected) throw FormatError{"array property out of order"};
    flags |= CPF_NEED_CTOR_LINK;
  } else {
    ref = Add(name, Ref("Core." + prop.kind), outer, RF_PUBLIC_LOADED, 0, 0);
  }
  // Common head: net index, the None name in two words, the next sibling at byte 12, one more
  // word, and the 64-bit flags at byte 20. Link and Member rely on these offsets.
  w.I32(NetIndex());
  w.I32(none_);
  w.I32(0);
  w.I32(0);
  w.I32(1);
  w.U64(flags);
  // These kinds have nothing after the flags; the empty branch keeps them from reaching the error
  // at the end.
  if (prop.kind == "IntProperty" || prop.kind == "FloatProperty" || prop.kind == "BoolProperty") {
  } else if (prop.kind == "ObjectProperty" || prop.kind == "ComponentProperty" ||
             prop.kind == "StructProperty") {
    w.I32(Ref(Extra(prop, 0)));
  } else if (prop.kind == "ClassProperty") {
    w.I32(Ref(Extra(prop, 0)));
    w.I32(Ref(Extra(prop, 1)));
  } else if (prop.kind == "ArrayProperty") {
    w.I32(element);
  } else {
    throw FormatError{"unknown property kind " + prop.kind};
  }
  Blob(ref) = std::move(w.b);
  return ref;
}

void Builder::Member(const std::string& class_name, const Prop& prop) {
  const std::int32_t cls = pkg_.FindClass(class_name);
  if (cls == 0) throw FormatError{"no class " + class_name};
  const std::int32_t ref = Property(cls, prop.name, prop);
  const ue3::ClassData data = ue3::ParseClass(pkg_.Data(cls));
  Bytes& blob = Blob(ref);
  // Puts the new field ahead of the class's existing ones: its next link is the first child named
  // by the package's class data.
  StoreI32(blob, 12, data.children);
  StoreI32(blob, 16, 0);
  // Property sets this flag on arrays; it is cleared again for a class member.
  StoreU64(blob, 20, LoadU64(blob, 20) & ~CPF_NEED_CTOR_LINK);
}

// The value goes into its own buffer first, because the header in front of it needs its size.
// Struct members are tags themselves, so this calls itself for them and closes each list with the
// None name.
Bytes Builder::Tagged(const DefaultTag& tag) {
  Writer v;
  std::string type;
  auto members = [&](const std::vector<DefaultTag>& values) {
    for (const DefaultTag& m : values) v.Raw(Tagged(m));
    v.I32(none_);
    v.I32(0);
  };
  switch (tag.kind) {
    case DefaultTag::kFloat:
      type = "FloatProperty";
      v.U32(std::bit_cast<std::uint32_t>(tag.number));
      break;
    case DefaultTag::kBool:
      type = "BoolProperty";
      break;
    case DefaultTag::kStruct:
      type = "StructProperty";
      if (tag.structs.empty()) throw FormatError{"struct default " + tag.name + " has no values"};
      members(tag.structs[0]);
      break;
    case DefaultTag::kEnum:
      type = "ByteProperty";
      v.I32(NameIndex(tag.value));
      v.I32(0);
      break;
    case DefaultTag::kName:
      type = "NameProperty";
      v.I32(NameIndex(tag.value));
      v.I32(0);
      break;
    case DefaultTag::kStructs:
      type = "ArrayProperty";
      v.U32(static_cast<std::uint32_t>(tag.structs.size()));
      for (const auto& entry : tag.structs) members(entry);
      break;
    case DefaultTag::kStr:
      type = "StrProperty";
      v.FString(tag.value);
      break;
    default:
      throw FormatError{"unknown default kind for " + tag.name};
  }
  Writer h;
  h.I32(NameIndex(tag.name));
  h.I32(0);
  h.I32(NameIndex(type));
  h.I32(0);
  // The size covers only the value: 4 for a float, 8 for a name, 0 for a bool. The bool's byte and
  // the type name of a struct or enum come between header and value and are not counted.
  h.U32(static_cast<std::uint32_t>(v.b.size()));
  h.I32(0);
  if (tag.kind == DefaultTag::kBool) h.U8(tag.flag ? 1 : 0);
  if (tag.kind == DefaultTag::kStruct || tag.kind == DefaultTag::kEnum) {
    h.I32(NameIndex(tag.type));
    h.I32(0);
  }
  h.Raw(v.b);
  return std::move(h.b);
}

// Keeps the name, kind and array index (byte 20) of the existing tag and takes the size from the
// new value. It writes no type name or bool byte, so it fits kinds that have neither.
void Builder::Tag(ue3::Writer& w, const ue3::Tag& existing, const Bytes& value) {
  w.I32(NameIndex(existing.name));
  w.I32(0);
  w.I32(NameIndex(existing.kind));
  w.I32(0);
  w.U32(static_cast<std::uint32_t>(value.size()));
  w.I32(LoadI32(existing.header, 20));
  w.Raw(value);
}

// --- Enumerations -------------------------------------------------------------

std::vector<std::string> Builder::DiscEnumValues(const EnumShape& e) const {
  const std::int32_t ref = pkg_.Find(e.owner + "." + e.name);
  if (ref == 0 || pkg_.ClassName(ref) != "Enum")
    throw FormatError{e.owner + "." + e.name + " is not an enum of " + package_};
  const Bytes data = pkg_.Data(ref);
  Reader r(data, 0);
  r.Skip(16);
  const std::uint32_t count = r.U32();
  r.Need(std::size_t{count} * 8);  // a damaged count fails before any work
  std::vector<std::string> values;
  for (std::uint32_t i = 0; i < count; ++i) values.push_back(pkg_.Text(r.ReadName()));
  return values;
}

void Builder::Enum(const EnumShape& e) {
  std::vector<std::string> values = DiscEnumValues(e);
  bool present = false;
  for (const std::string& a : e.added)
    present = present || std::find(values.begin(), values.end(), a) != values.end();
  // Only the last two values are searched for `before`. With A, B, C, Last, Max the search starts
  // at 3; two names put ahead of Last move it from 3 to 5 and leave A, B and C on their numbers.
  const std::size_t from = values.size() < 2 ? 0 : values.size() - 2;
  auto at = std::find(values.begin() + static_cast<std::ptrdiff_t>(from), values.end(), e.before);
  if (present || at == values.end())
    throw FormatError{e.owner + "." + e.name + " does not end with " + e.before + " as expected"};
  values.insert(at, e.added.begin(), e.added.end());
  patch_.enums.push_back({e.name, package_ + "." + e.owner + ":" + e.name, std::move(values)});
}

bool Builder::IsCharacterEnum(const EnumShape& e) {
  return e.name == "EVantorMPCharacter" || e.name == "EGrellMPCharacter";
}

// --- Functions, states, script edits and default edits ------------------------

std::int32_t Builder::Function(const FunctionShape& f, std::int32_t new_owner) {
  const std::int32_t model = pkg_.Find(f.like);
  if (model == 0) throw FormatError{f.like + " is not in " + package_};
  FunctionData m = ReadFunction(pkg_.Data(model));
  if (m.trailer.size() < 7) throw FormatError{f.like + " is not a function"};
  // The first two trailer bytes belong to native functions, and the flags start at byte 3.
  // Clearing these makes the copy run the script written here, and without the final flag it can
  // be overridden.
  m.trailer[0] = 0;
  m.trailer[1] = 0;
  {
    Bytes flags(m.trailer.begin() + 3, m.trailer.begin() + 7);
    StoreI32(flags, 0, LoadI32(flags, 0) & static_cast<std::int32_t>(~(FUNC_FINAL | FUNC_NATIVE)));
    std::copy(flags.begin(), flags.end(), m.trailer.begin() + 3);
  }
  std::int32_t owner = new_owner;
  if (owner == 0) {
    owner = pkg_.FindClass(f.owner);
    if (owner == 0) throw FormatError{"no class " + f.owner};
  }
  const std::int32_t fn = Add(f.name, Ref("Core.Function"), owner, RF_PUBLIC_LOADED, 0, 0);
  std::vector<std::int32_t> field_list;
  Fields fields;
  if (!f.params_from.empty()) {
    const std::int32_t from = pkg_.Find(f.params_from);
    if (from == 0) throw FormatError{f.params_from + " is not in " + package_};
    for (std::int32_t field : Chain(from)) {
      Bytes data = pkg_.Data(field);
      // Locals are in the same chain, so fields without the parameter flag are passed over.
      if ((LoadU64(data, 20) & CPF_PARM) == 0) continue;
      const std::string name = pkg_.ObjName(field);
      const std::int32_t ref =
          Add(name, pkg_.exports()[static_cast<std::size_t>(field - 1)].cls, fn, RF_PUBLIC_LOADED, 0, 0);
      // The copy keeps its flags and type but needs its own net index. Its old next link would
      // lead back into the other function's chain, so it is emptied here and set by Link below.
      StoreI32(data, 0, NetIndex());
      StoreI32(data, 12, 0);
      Blob(ref) = std::move(data);
      field_list.push_back(ref);
      fields.emplace(name, ref);
    }
  }
  for (const Param& p : f.params) {
    const std::int32_t ref = Add(p.name, Ref("Core." + p.kind), fn, RF_PUBLIC_LOADED, 0, 0);
    Writer w;
    w.I32(NetIndex());
    w.I32(none_);
    w.I32(0);
    w.I32(0);
    w.I32(1);
    w.U64(p.flags);
    if (p.kind == "ObjectProperty") w.I32(Ref(p.cls));
    Blob(ref) = std::move(w.b);
    field_list.push_back(ref);
    fields.emplace(p.name, ref);
  }
  Link(field_list);

  Bytes script;
  std::uint32_t memory_size = 0;
  switch (f.body.kind) {
    case Body::kEmpty:
      script = {bytecode::EX_RETURN, bytecode::EX_NOTHING, bytecode::EX_END_OF_SCRIPT};
      memory_size = 3;
      break;
    case Body::kCopy:
      script = m.script;
      memory_size = m.memory_size;
      // Swaps references in the raw script bytes. The new one takes the same 4 bytes, so the
      // length and the memory size still hold. Pairs run in turn, and a later pair sees what
      // earlier ones wrote.
      for (const auto& [from, to] : f.body.replace) {
        const std::int32_t old_ref = pkg_.Find(from);
        auto it = fields.find(to);
        const std::int32_t new_ref = it != fields.end() ? it->second : Ref(to);
        bool matched = false;
        // Operands are not aligned, so the scan steps one byte at a time, but jumps 4 after a
        // match to stay out of the reference just written. An unknown `from` gives 0, which skips
        // the scan and throws below.
        for (std::size_t i = 0; old_ref != 0 && i + 4 <= script.size();) {
          if (LoadI32(script, i) == old_ref) {
            StoreI32(script, i, new_ref);
            matched = true;
            i += 4;
          } else {
            ++i;
          }
        }
        if (!matched) throw FormatError{f.like + " does not name " + from};
      }
      break;
    case Body::kScript: {
      if (!f.body.script) throw FormatError{f.name + " has no script"};
      bytecode::Assembled a =
          AssembleOrFail(Generating(f.name, [&] { return f.body.script(*this, fields); }), f.name);
      script = std::move(a.bytes);
      memory_size = a.memory_size;
      break;
    }
    case Body::kCopyEdit: {
      const bytecode::DiscCode disc = ReadDiscCode(m.script, f.like);
      CheckStatements(disc, f.like, f.body.statements);
      const bytecode::Code edited = EditedOrFail(
          disc, Generating(f.name, [&] { return MakeEdits(f.body.edits, fields, disc); }), f.like);
      std::map<std::int32_t, std::int32_t> map;
      // Kept statements still name the model's fields. Each of those, locals included, must have a
      // namesake in the new function, or the code would go on pointing into the model.
      for (const auto& [name, ref] : FieldsOf(model)) {
        auto it = fields.find(name);
        if (it == fields.end()) throw FormatError{f.name + " has no field " + name};
        map.emplace(ref, it->second);
      }
      bytecode::Assembled a = AssembleOrFail(bytecode::Remap(edited, map), f.name);
      script = std::move(a.bytes);
      memory_size = a.memory_size;
      break;
    }
    default:
      throw FormatError{f.name + " has a body of no known kind"};
  }

  // A class function goes ahead of the class's first child. One with a given owner starts with 0
  // and is linked to its neighbours by the caller, as ExistingState does.
  const std::int32_t next =
      new_owner == 0 ? ue3::ParseClass(pkg_.Data(owner)).children : 0;
  Writer w;
  w.I32(NetIndex());
  w.I32(none_);
  w.I32(0);
  w.I32(next);
  w.I32(0);
  w.I32(field_list.empty() ? 0 : field_list.front());
  w.U32(memory_size);
  w.U32(static_cast<std::uint32_t>(script.size()));
  w.Raw(script);
  w.Raw(m.trailer);
  Blob(fn) = std::move(w.b);
  return fn;
}

// The class exists already, but the state is new. It is added before its functions because they
// need it as their outer.
void Builder::ExistingState(const StateShape& s) {
  const std::int32_t cls = pkg_.FindClass(s.owner);
  if (cls == 0) throw FormatError{"no class " + s.owner};
  const std::int32_t state = Add(s.name, Ref("Core.State"), cls, RF_PUBLIC_LOADED, 0, 0);
  std::vector<std::int32_t> functions;
  for (const FunctionShape& f : s.functions) functions.push_back(Function(f, state));
  Link(functions);
  const bytecode::Assembled code = AssembleOrFail({bytecode::Stop(), bytecode::End()}, s.name);
  Writer w;
  w.I32(NetIndex());
  w.I32(none_);
  w.I32(0);
  w.I32(ue3::ParseClass(pkg_.Data(cls)).children);
  w.I32(0);
  w.I32(functions.empty() ? 0 : functions.front());
  w.U32(code.memory_size);
  w.U32(static_cast<std::uint32_t>(code.bytes.size()));
  w.Raw(code.bytes);
  w.U32(0);
  w.U16(0xFFFF);
  w.U32(0);
  w.U32(static_cast<std::uint32_t>(functions.size()));
  for (std::int32_t f : functions) {
    w.I32(NameIndex(NewExport(f).name));
    w.I32(0);
    w.I32(f);
  }
  Blob(state) = std::move(w.b);
}

void Builder::Script(const ScriptShape& s) {
  const std::int32_t fn = pkg_.Find(s.path);
  if (fn == 0 || pkg_.ClassName(fn) != "Function")
    throw FormatError{s.path + " is not a function of " + package_};
  Fields fields = FieldsOf(fn);
  std::vector<std::int32_t> locals;
  for (Prop copy : s.locals) {
    if (copy.kind == "StructProperty") {
      std::string path = Extra(copy, 0);
      if (StartsWith(path, package_ + ".")) path = path.substr(package_.size() + 1);
      const std::int32_t st = pkg_.Find(path);
      // A struct that holds an array needs the same flag as the array itself. Only structs of this
      // package are opened; an imported one has a negative reference and is passed over.
      if (st > 0) {
        for (std::int32_t child : pkg_.Children(st))
          if (pkg_.ClassName(child) == "ArrayProperty") copy.flags |= CPF_NEED_CTOR_LINK;
      }
    }
    const std::int32_t ref = Property(fn, copy.name, copy);
    fields[copy.name] = ref;
    locals.push_back(ref);
  }
  Link(locals);
  bytecode::Code code;
  if (s.script) {
    code = Generating(s.path, [&] { return s.script(*this, fields); });
  } else {
    const bytecode::DiscCode disc = ReadDiscCode(ReadFunction(pkg_.Data(fn)).script, s.path);
    CheckStatements(disc, s.path, s.statements);
    code = EditedOrFail(disc, Generating(s.path, [&] { return MakeEdits(s.edits, fields, disc); }),
                        s.path);
  }
  bytecode::Assembled a = AssembleOrFail(code, s.path);
  // Cutting to the memory size would drop code, so longer code is refused.
  if (a.bytes.size() > a.memory_size)
    throw FormatError{s.path + ": the new code is longer than its memory size"};
  // Pads the code with zeros up to the memory size: 90 bytes with a memory size of 96 get six.
  a.bytes.resize(a.memory_size, 0);
  // The class ends at the first dot and the function's name starts after the last. For
  // Pawn.Dying.Tick in DunGame the name is Tick and the full path DunGame.Pawn:Dying.Tick.
  const auto first = s.path.find('.');
  const auto last = s.path.rfind('.');
  if (first == std::string::npos) throw FormatError{s.path + " is not a function of " + package_};
  patch_.scripts.push_back({s.path.substr(last + 1),
                            package_ + "." + s.path.substr(0, first) + ":" + s.path.substr(first + 1),
                            std::move(a.bytes)});
}

void Builder::EditDefault(const DefaultEdit& d) {
  const std::int32_t obj = pkg_.Find("Default__" + d.owner);
  if (obj == 0) throw FormatError{"no default object for " + d.owner};
  const Bytes data = pkg_.Data(obj);
  std::size_t end = 0;
  // Tags start after the 4-byte net index. `end` is the offset just past the closing None name, so
  // end - 8 below copies that name along with whatever follows it.
  const std::vector<ue3::Tag> tags = ue3::ParseTags(pkg_, data, 4, &end);
  if (data.size() < 4 || end < 8 || end > data.size()) throw FormatError{"data ends early"};
  Bytes out(data.begin(), data.begin() + 4);
  std::size_t edited = 0;
  for (const ue3::Tag& tag : tags) {
    Bytes header = tag.header;
    Bytes value = tag.value;
    auto pair = std::find_if(d.arrays.begin(), d.arrays.end(),
                             [&](const auto& a) { return a.first == tag.name; });
    if (pair != d.arrays.end()) {
      const std::string what = d.owner + "." + tag.name;
      if (tag.kind != "ArrayProperty") throw FormatError{what + " is not an array"};
      // An object array is its count and 4 bytes an entry, so two objects take 12 bytes; one more
      // makes 16 bytes and a count of 3. The size at byte 16 of the tag header has to follow, or a
      // reader would look for the next tag in the wrong place.
      const std::int32_t count = LoadI32(value, 0);
      if (count < 0 || value.size() != 4 + 4 * static_cast<std::uint64_t>(count))
        throw FormatError{what + " is not an array of objects"};
      for (const std::string& path : pair->second) {
        value.resize(value.size() + 4);
        StoreI32(value, value.size() - 4, Ref(path));
      }
      StoreI32(value, 0, count + static_cast<std::int32_t>(pair->second.size()));
      StoreI32(header, 16, static_cast<std::int32_t>(value.size()));
      ++edited;
    }
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), value.begin(), value.end());
  }
  // Each requested array must have a tag of its own. One that the default object does not store,
  // such as an array left at its inherited value, makes the count fall short.
  if (edited != d.arrays.size())
    throw FormatError{"Default__" + d.owner + " lacks an array to edit"};
  out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(end - 8), data.end());
  patch_.defaults.emplace_back("Default__" + d.owner, std::move(out));
}

// --- Builds ---------------------------------------------------------------------

Bytes Builder::Finish() {
  for (std::size_t k = 0; k < patch_.exports.size(); ++k)
    patch_.new_objects.emplace_back(patch_.exports[k].name, blobs_[k]);
  return patch_.Write();
}

// The order matters because Ref throws for an object not yet added: late classes can name the
// members, functions and states made before them, and scripts everything above them. It also
// decides which reference each export gets.
Bytes Builder::Build(const Tables& t) {
  for (const ClassShape& c : t.classes)
    if (!c.late) NewClass(c);
  for (const auto& [owner, prop] : t.members) Member(owner, prop);
  for (const FunctionShape& f : t.functions) Function(f, 0);
  for (const StateShape& s : t.states) ExistingState(s);
  for (const ClassShape& c : t.classes)
    if (c.late) NewClass(c);
  for (const EnumShape& e : t.enums) Enum(e);
  for (const ScriptShape& s : t.scripts) Script(s);
  for (const DefaultEdit& d : t.default_edits) EditDefault(d);
  return Finish();
}

Bytes Builder::BuildEngine(const Tables& t) {
  for (const auto& [owner, prop] : t.engine_members) Member(owner, prop);
  for (const ScriptShape& s : t.engine_scripts) Script(s);
  return Finish();
}

// Enum adds no exports, so there are no blobs to pair and the patch is written without Finish.
Bytes Builder::BuildCharacters(const Tables& t) {
  for (const EnumShape& e : t.enums)
    if (IsCharacterEnum(e)) Enum(e);
  return patch_.Write();
}

// Works from the values the package has, without those the tables add. A list stays empty when the
// tables have no such enum.
CharacterSort Builder::SortCharacters(const std::vector<std::string>& installed, const Tables& t) const {
  std::vector<std::string> human, enemy;
  for (const EnumShape& e : t.enums) {
    if (e.name == "EVantorMPCharacter") human = DiscEnumValues(e);
    if (e.name == "EGrellMPCharacter") enemy = DiscEnumValues(e);
  }
  return SortCharacterNames(installed, human, enemy);
}

// Both packages are locals that outlive the temporary builder, so it can refer to them until the
// patch is written.
Bytes BuildAshenVeilPatch(Bytes script, Bytes engine) {
  const Package pkg(std::move(script));
  const Package eng(std::move(engine));
  return Builder(pkg, eng, "DunGame").Build();
}

Bytes BuildAshenVeilEnginePatch(Bytes engine) {
  const Package eng(std::move(engine));
  return Builder(eng, eng, "Engine").BuildEngine();
}

Bytes BuildCharactersPatch(Bytes script) {
  const Package pkg(std::move(script));
  return Builder(pkg, pkg, "DunGame").BuildCharacters();
}

}  // namespace tolva::dlc
