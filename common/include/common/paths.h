// Where a path lies against a folder, read from the names alone.
#pragma once

#include <filesystem>

namespace tolva::common {

// True when `path` is `folder` or lies below it, comparing whole names after
// resolving "." and ".." and ignoring repeated and trailing separators: "/a/bc"
// is not inside "/a/b", and "/a/b/../c" is not either. Nothing on disk is
// read, so links are not followed: canonical paths give the real answer. An
// empty folder holds nothing.
bool is_inside(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace tolva::common
