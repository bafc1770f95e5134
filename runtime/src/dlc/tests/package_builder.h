#pragma once
// Builds small package files in memory, written with the package writer,
// so that tests can read them back and damage them on purpose.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "dlc/ue3.h"

namespace tolva::dlc::ue3::testing {

struct BuiltImport {
  Name class_package{0, 0};
  Name class_name{0, 0};
  std::int32_t outer = 0;
  Name name{0, 0};
};

struct BuiltExport {
  std::int32_t cls = 0;
  std::int32_t super = 0;
  std::int32_t outer = 0;
  Name name{0, 0};
  std::int32_t archetype = 0;
  std::uint64_t flags = 0;
  Bytes data;
  std::vector<std::int32_t> net_counts;
  // Written in place of the real serial size and offset when set.
  std::optional<std::int32_t> size;
  std::optional<std::int32_t> offset;
};

// Where the builder put things, for tests that patch single fields.
struct Layout {
  std::size_t counts = 0;  // name count; offsets and the other counts follow
  std::size_t generation_count = 0;
  std::size_t names = 0;
  std::size_t imports = 0;
  std::size_t exports = 0;
  std::vector<std::size_t> export_records;
  std::vector<std::size_t> export_data;
};

struct PackageBuilder {
  std::uint32_t tag = kPackageTag;
  std::string folder = "None";
  std::vector<std::pair<std::string, bool>> names;  // text, written as UTF-16
  std::vector<BuiltImport> imports;
  std::vector<BuiltExport> exports;
  std::vector<std::array<std::int32_t, 3>> generations{{1, 1, 0}};

  // The index of text, appended when absent.
  std::int32_t N(const std::string& text);
  // Always appends (for duplicates and UTF-16 entries).
  std::int32_t AddName(const std::string& text, bool utf16 = false);
  // Object indices: -i for import i, i for export i.
  std::int32_t Import(const std::string& class_package, const std::string& class_name,
                      std::int32_t outer, const std::string& name);
  std::int32_t Export(std::int32_t cls, std::int32_t outer, const std::string& name,
                      Bytes data = {});

  Bytes Build(Layout* layout = nullptr) const;
};

// Helpers for patching built bytes.
void PutBe32(Bytes& b, std::size_t pos, std::uint32_t v);

}  // namespace tolva::dlc::ue3::testing
