// Plain reads with the system's error for each failure, for files the
// diagnostics copy whole or in part.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace tolva::diagnostics {

std::expected<std::string, std::error_code> read_all(const std::filesystem::path& path);

// The first `head` bytes and everything from `tail_from` on, of a file whose
// size was `size`.
struct HeadAndTail {
  std::uint64_t size = 0;
  std::string head;
  std::string tail;
};
std::expected<HeadAndTail, std::error_code> read_head_and_tail(const std::filesystem::path& path,
                                                               std::uint64_t head_bytes, std::uint64_t limit);

}  // namespace tolva::diagnostics
