#pragma once
// One script patch built against one parsed package. Every failure is a
// FormatError with a one-line message: the build is all or nothing.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dlc/characters.h"
#include "dlc/ue3.h"
#include "patch/records.h"

namespace tolva::dlc {

using ue3::Bytes;
using ue3::FormatError;
using ue3::Package;

// Big-endian access to a blob; an offset past the end is a FormatError.
std::int32_t LoadI32(const Bytes& bytes, std::size_t offset);
void StoreI32(Bytes& bytes, std::size_t offset, std::int32_t value);

// The field of that name; a fix whose function lacks it fails the build.
std::int32_t Field(const Fields& fields, const std::string& name);

class Builder {
 public:
  Builder(const Package& pkg, const Package& engine, std::string package);

  // Names and references of the patched package, continued by the patch.
  std::int32_t NameIndex(const std::string& name);
  std::int32_t Ref(const std::string& path) const;
  std::int32_t Add(const std::string& name, std::int32_t cls, std::int32_t outer,
                   std::uint64_t flags, std::int32_t super, std::int32_t archetype);
  bool IsA(std::int32_t ref, const std::string& class_name) const;
  void Link(const std::vector<std::int32_t>& refs);
  std::vector<std::int32_t> Chain(std::int32_t ref) const;
  Fields FieldsOf(std::int32_t ref) const;
  std::vector<std::pair<std::string, std::int32_t>> ImportComponents(
      const std::string& class_path) const;

  std::int32_t NetIndex() { return next_net_index_++; }
  std::size_t PatchSlot(std::int32_t ref) const;
  Bytes& Blob(std::int32_t ref);

  // Properties and default values.
  std::int32_t Property(std::int32_t outer, const std::string& name, const Prop& prop);
  void Member(const std::string& class_name, const Prop& prop);
  Bytes Tagged(const DefaultTag& tag);
  void Tag(ue3::Writer& w, const ue3::Tag& existing, const Bytes& value);

  // Enumerations.
  std::vector<std::string> DiscEnumValues(const EnumShape& e) const;
  void Enum(const EnumShape& e);
  static bool IsCharacterEnum(const EnumShape& e);
  // The installed character values the patch adds, and those neither it nor
  // the game knows, against the game's own values of the two enums.
  CharacterSort SortCharacters(const std::vector<std::string>& installed,
                               const Tables& tables = AshenVeilTables()) const;

  // Functions, states and script edits.
  std::int32_t Function(const FunctionShape& f, std::int32_t new_owner);
  void ExistingState(const StateShape& s);
  void Script(const ScriptShape& s);
  bytecode::DiscCode ReadDiscCode(const Bytes& script, const std::string& path) const;
  std::map<std::uint64_t, bytecode::DiscCode::Edit> MakeEdits(const Edits& edits,
                                                               const Fields& fields,
                                                               const bytecode::DiscCode& disc);
  void EditDefault(const DefaultEdit& d);
  void NewClass(const ClassShape& c);

  // Each build finishes the patch: call one of them once.
  Bytes Build(const Tables& tables = AshenVeilTables());
  Bytes BuildEngine(const Tables& tables = AshenVeilTables());
  Bytes BuildCharacters(const Tables& tables = AshenVeilTables());

  const ue3::Patch& patch() const { return patch_; }
  const std::vector<Bytes>& blobs() const { return blobs_; }
  const Package& package() const { return pkg_; }

 private:
  std::int32_t ExportCount() const { return static_cast<std::int32_t>(pkg_.exports().size()); }
  const ue3::PatchExport& NewExport(std::int32_t ref) const;
  bool IsNew(std::int32_t ref) const;
  Bytes Finish();

  const Package& pkg_;
  const Package& engine_;
  std::string package_;
  ue3::Patch patch_;
  std::vector<Bytes> blobs_;
  std::int32_t next_net_index_ = 0;
  std::int32_t none_ = -1;
};

// Whole builds from package bytes.
Bytes BuildAshenVeilPatch(Bytes script, Bytes engine);
Bytes BuildAshenVeilEnginePatch(Bytes engine);
Bytes BuildCharactersPatch(Bytes script);

}  // namespace tolva::dlc
