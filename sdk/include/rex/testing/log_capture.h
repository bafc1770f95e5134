/*
 * Holds logged messages in memory so that a test can search them. ScopedLogCapture creates a sink
 * and passes it to AddSink, and its destructor gives the same sink to RemoveSink. Messages
 * delivered to the sink in between are appended in arrival order, and the reading methods work on
 * copies, so other threads may go on logging while a test iterates.
 */
#pragma once
// For tests: records what the loggers write, message by message.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/sinks/base_sink.h>

#include "rex/logging.h"

namespace rex::testing {

struct CapturedLine {
  spdlog::level::level_enum level;
  std::string category;
  std::string text;  // the message alone, without the pattern's decoration
};

class CapturingSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<CapturedLine> lines() const {
    std::lock_guard lock(lines_mutex_);
    return lines_;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (auto& line : lines()) out.push_back(line.text);
    return out;
  }
  // True when some message contains `part`.
  bool Contains(std::string_view part) const {
    // lines() returns a copy, so lines_mutex_ is not held during the search. An empty `part`
    // matches as soon as one message is captured.
    for (auto& line : lines()) {
      if (line.text.find(part) != std::string::npos) return true;
    }
    return false;
  }
  void clear() {
    std::lock_guard lock(lines_mutex_);
    lines_.clear();
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    // spdlog's log_msg only views the text, so both strings are copied before the call returns.
    CapturedLine line{msg.level, std::string(msg.logger_name.begin(), msg.logger_name.end()),
                      std::string(msg.payload.begin(), msg.payload.end())};
    std::lock_guard lock(lines_mutex_);
    lines_.push_back(std::move(line));
  }
  void flush_() override {}

 private:
  // base_sink holds its own mutex around sink_it_, but the readers here don't take that one; this
  // second mutex guards lines_ between them.
  mutable std::mutex lines_mutex_;
  std::vector<CapturedLine> lines_;
};

// Captures every logger's messages for the life of the object.
class ScopedLogCapture {
 public:
  ScopedLogCapture() : sink_(std::make_shared<CapturingSink>()) { AddSink(sink_); }
  ~ScopedLogCapture() { RemoveSink(sink_); }
  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

  CapturingSink& sink() { return *sink_; }
  std::vector<std::string> texts() const { return sink_->texts(); }
  bool Contains(std::string_view part) const { return sink_->Contains(part); }

 private:
  std::shared_ptr<CapturingSink> sink_;
};

}  // namespace rex::testing
