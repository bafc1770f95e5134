// Whole-file reads and writes of the builder.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "common/files.h"

namespace tolva::builder {

using common::read_file;
// Writes in place; for small files that others do not read while we write.
// An old file is overwritten rather than emptied first, so one of the same
// length (a key) keeps its disk block: no block is freed and allocated again.
std::expected<void, std::error_code> write_file(const std::filesystem::path& path, std::string_view bytes);
// Writes a temporary file in the same folder and renames it into place, so a
// failed write leaves the old file whole.
std::expected<void, std::error_code> replace_file(const std::filesystem::path& path, std::string_view bytes);

// Takes a folder of ours out of the way at once (renamed to a hidden
// sibling) and removes it on a background thread, along with what an earlier
// process left of such folders beside it. Removing thousands of files that
// have reached the disk takes seconds on a busy disk or one mounted with
// "discard", and nothing waits for them. A folder that cannot be renamed is
// removed here and now.
void remove_later(const std::filesystem::path& folder);
// Waits until every folder handed to remove_later is gone.
void finish_removals();

// Nobody but the user or root can have put the entry there or change it:
// owned by one of them and not writable by group or others.
bool trusted(const std::filesystem::path& path);
// The same for every folder from `base` joined with the first component of
// `relative` down to base/relative.
bool trusted_below(const std::filesystem::path& base, const std::filesystem::path& relative);

}  // namespace tolva::builder
