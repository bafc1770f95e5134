#pragma once
// The last 2048 log records of the whole program, kept for the console overlay.
#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>

namespace rex {

struct LogEntry {
  spdlog::level::level_enum level = spdlog::level::info;
  std::string category;  // the logger's name
  std::string text;      // formatted, without trailing line ends
};

class LogCaptureSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  static constexpr std::size_t kCapacity = 2048;

  // Oldest first; replaces `out`'s contents.
  void CopyEntries(std::vector<LogEntry>& out) const;
  // Records ever written; readers compare it to see whether anything changed.
  std::uint64_t generation() const;
  std::size_t count() const;
  std::size_t write_pos() const;

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override {}

 private:
  std::array<LogEntry, kCapacity> buf_{};
  std::size_t write_pos_ = 0;
  std::size_t count_ = 0;
  std::uint64_t generation_ = 0;
  // Readers take this one, never the base sink's, so formatting never blocks them.
  mutable std::mutex mutable_mutex_;
};

}  // namespace rex
