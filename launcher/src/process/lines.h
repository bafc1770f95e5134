// Splitting a stream of bytes into output lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolva::runtime {

// A game printing without line feeds would otherwise grow the launcher
// without bound.
inline constexpr std::size_t kMaxLine = 1 << 20;

// Lines end at a line feed, which is dropped with one carriage return before
// it. A line that reaches the bound is delivered as it stands and the bytes
// after it start a new line.
class LineSplitter {
 public:
  explicit LineSplitter(std::size_t max_line = kMaxLine) : max_(max_line) {}

  template <class Deliver>
  void feed(std::string_view bytes, Deliver&& deliver) {
    for (char c : bytes) {
      if (c == '\n') {
        if (pending_.ends_with('\r')) pending_.pop_back();
        take(deliver);
        continue;
      }
      // One carriage return may go past the bound: it is dropped if a line
      // feed follows.
      if (pending_.size() >= max_ && !(c == '\r' && pending_.size() == max_)) take(deliver);
      pending_.push_back(c);
    }
  }

  // The last line, when the stream did not end with a line feed.
  template <class Deliver>
  void finish(Deliver&& deliver) {
    if (!pending_.empty()) take(deliver);
  }

 private:
  template <class Deliver>
  void take(Deliver& deliver) {
    std::string line;
    line.swap(pending_);
    deliver(std::move(line));
  }

  std::size_t max_;
  std::string pending_;
};

}  // namespace tolva::runtime
