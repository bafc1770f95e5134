/*
 * Tests the check that holds back a render command until its vtable pointer is usable. A sparse
 * mapping plays the guest's memory, and the sleep function passed to the check counts the tries
 * and can finish the command midway, as a second writer would. Results are read from that count
 * and from the captured log, which stays empty when no wait was needed.
 */
#include "render_check.h"

#include <sys/mman.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "rex/memory/endian.h"
#include "rex/testing/log_capture.h"

namespace tolva {
namespace {

// The whole 32-bit guest space, sparse: untouched pages read as zero.
class Guest {
 public:
  // Covers each 32-bit address, plus 64 KB so that an access starting near the top still ends
  // inside the mapping.
  static constexpr std::size_t kSize = (std::size_t{1} << 32) + 0x10000;
  Guest() {
    // MAP_NORESERVE lets over 4 GB be mapped without setting aside swap for it; pages take memory
    // when first touched. A failed mapping becomes a null base, which the test asserts on before
    // writing.
    void* p = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    base_ = p == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(p);
  }
  ~Guest() {
    if (base_) munmap(base_, kSize);
  }
  std::uint8_t* base() const { return base_; }
  void Put(std::uint32_t address, std::uint32_t value) { rex::memory::Store<std::uint32_t>(base_, address, value); }

 private:
  std::uint8_t* base_ = nullptr;
};

constexpr std::uint32_t kCommand = 0x40001000;
constexpr std::uint32_t kTable = 0x82001000;

TEST(RenderCheck, ImageRangeIsHalfOpen) {
  const std::pair<std::uint32_t, bool> cases[] = {{0x82000000, true}, {0x83FFFFFF, true}, {0x84000000, false},
                                                  {0x81FFFFFF, false}, {0, false},         {0x82345678, true}};
  for (const auto& [address, want] : cases) EXPECT_EQ(InImage(address), want) << std::hex << address;
}

TEST(RenderCheck, WaitsForATableThatIsNotYetValid) {
  struct Case {
    const char* name;
    std::uint32_t vtable;       // at the command at first
    std::uint32_t second_word;  // at vtable + 4
    int valid_after_sleeps;     // the writer finishes the command then; 0: never
    int want_sleeps;
    spdlog::level::level_enum want_level;  // off: no line
    std::string want_start;
  };
  // A command is valid when both its vtable and the word at vtable + 4 lie from 0x82000000 up to
  // but not including 0x84000000. A bad pointer and a bad second word each fail alone. Giving up
  // takes 2000 sleeps of 1 microsecond and logs an error, while a late success logs a warning that
  // names the first value seen.
  const Case cases[] = {
      {"valid at once", kTable, 0x82345678, 0, 0, spdlog::level::off, ""},
      {"pointer past the image", 0x84000000, 0x82345678, 0, 2000, spdlog::level::err,
       "[Tolva render] Command at 0x40001000 has vtable 0x84000000, still invalid after 2000 tries"},
      {"pointer before the image", 0x81FFFFFF, 0x82345678, 0, 2000, spdlog::level::err,
       "[Tolva render] Command at 0x40001000 has vtable 0x81FFFFFF, still invalid after 2000 tries"},
      {"second word outside the image", kTable, 0x40000000, 0, 2000, spdlog::level::err,
       "[Tolva render] Command at 0x40001000 has vtable 0x82001000, still invalid after 2000 tries"},
      {"valid after five sleeps", 0, 0x82345678, 5, 5, spdlog::level::warn,
       "[Tolva render] Command at 0x40001000 had vtable 0x00000000; valid (0x82001000) after "},
  };
  for (const Case& c : cases) {
    Guest guest;
    ASSERT_NE(guest.base(), nullptr);
    rex::testing::ScopedLogCapture log;
    guest.Put(kCommand, c.vtable);
    guest.Put(c.vtable + 4, c.second_word);
    // The second word is also placed behind the valid table, so that a command switched to it
    // during the wait passes at once.
    guest.Put(kTable + 4, c.second_word);
    int sleeps = 0;
    CheckRenderCommand(guest.base(), kCommand, [&](std::chrono::microseconds d) {
      EXPECT_EQ(d.count(), 1);
      ++sleeps;
      if (sleeps == c.valid_after_sleeps) guest.Put(kCommand, kTable);
    });
    EXPECT_EQ(sleeps, c.want_sleeps) << c.name;
    const auto lines = log.sink().lines();
    if (c.want_level == spdlog::level::off) {
      EXPECT_TRUE(lines.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_EQ(lines[0].level, c.want_level) << c.name;
    EXPECT_THAT(lines[0].text, ::testing::StartsWith(c.want_start)) << c.name;
    if (c.want_level == spdlog::level::warn) {
      // The elapsed time differs from run to run, so its digits are matched by pattern. The
      // expression must cover the whole text, which also pins the ending.
      EXPECT_THAT(lines[0].text, ::testing::MatchesRegex(".* after [0-9]+ us"));
    }
  }
}

}  // namespace
}  // namespace tolva
