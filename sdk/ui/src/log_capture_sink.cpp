/*
 * Keeps the latest log messages in a fixed ring that readers copy out oldest first. The logger's
 * thread writes and readers look on under the same mutex, and the generation grows with each
 * message, so a reader can tell when to copy again.
 */
#include "rex/ui/log_capture_sink.h"

namespace rex {

void LogCaptureSink::sink_it_(const spdlog::details::log_msg& msg) {
  std::string category(msg.logger_name.begin(), msg.logger_name.end());
  spdlog::memory_buf_t formatted;
  formatter_->format(msg, formatted);
  std::string text(formatted.data(), formatted.size());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();

  std::lock_guard lock(mutable_mutex_);
  buf_[write_pos_] = LogEntry{msg.level, std::move(category), std::move(text)};
  write_pos_ = (write_pos_ + 1) % kCapacity;
  if (count_ < kCapacity) ++count_;
  ++generation_;
}

void LogCaptureSink::CopyEntries(std::vector<LogEntry>& out) const {
  std::lock_guard lock(mutable_mutex_);
  out.clear();
  out.reserve(count_);
  // Adding kCapacity first keeps the subtraction from going below zero. With a capacity of 4, a
  // full ring and write_pos_ 1, the oldest entry is at 1.
  const std::size_t oldest = (write_pos_ + kCapacity - count_) % kCapacity;
  for (std::size_t i = 0; i < count_; ++i) out.push_back(buf_[(oldest + i) % kCapacity]);
}

std::uint64_t LogCaptureSink::generation() const {
  std::lock_guard lock(mutable_mutex_);
  return generation_;
}

std::size_t LogCaptureSink::count() const {
  std::lock_guard lock(mutable_mutex_);
  return count_;
}

std::size_t LogCaptureSink::write_pos() const {
  std::lock_guard lock(mutable_mutex_);
  return write_pos_;
}

}  // namespace rex
