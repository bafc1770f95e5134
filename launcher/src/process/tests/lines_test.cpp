#include "process/lines.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolva::runtime {
namespace {

std::vector<std::string> split(const std::vector<std::string>& chunks, std::size_t max_line) {
  LineSplitter splitter(max_line);
  std::vector<std::string> lines;
  auto add = [&](std::string line) { lines.push_back(std::move(line)); };
  for (const auto& chunk : chunks) splitter.feed(chunk, add);
  splitter.finish(add);
  return lines;
}

TEST(LineSplitter, SplitsAtLineFeedsWhereverTheReadsEnd) {
  struct Case {
    std::vector<std::string> chunks;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {{"a\r\nb\nc"}, {"a", "b", "c"}},
      {{"a\r", "\nb", "\n", "c"}, {"a", "b", "c"}},  // CR and LF in different reads
      {{"\n\n"}, {"", ""}},                          // empty lines count
      {{"x\r\r\n"}, {"x\r"}},                        // only the carriage return before the feed goes
      {{"a\rb\n"}, {"a\rb"}},
      {{""}, {}},
      {{"last"}, {"last"}},
      {{"\r\n"}, {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(split(c.chunks, kMaxLine), c.want) << c.chunks.front();
}

TEST(LineSplitter, CutsALineAtTheBoundAndGoesOn) {
  struct Case {
    std::vector<std::string> chunks;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {{"abcdefghij\n"}, {"abcd", "efgh", "ij"}},
      {{"abcd\n"}, {"abcd"}},          // exactly the bound
      {{"abcd\r\n"}, {"abcd"}},        // a carriage return at the bound is still dropped
      {{"abcd\rx\n"}, {"abcd\r", "x"}},
      {{"abcd\r\r\r\n"}, {"abcd\r", "\r"}},  // no more than one byte past the bound
      {{"ab", "cdef", "gh"}, {"abcd", "efgh"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split(c.chunks, 4), c.want) << c.chunks.front();
}

TEST(LineSplitter, TheRealBoundIsOneMebibyte) {
  const std::string big(kMaxLine * 2 + 10, 'x');
  auto lines = split({big + "\n"}, kMaxLine);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), kMaxLine);
  EXPECT_EQ(lines[1].size(), kMaxLine);
  EXPECT_EQ(lines[2].size(), 10u);
}

}  // namespace
}  // namespace tolva::runtime
