/*
 * Checks that switching a graphics option off zeroes its words in the guest's settings object and
 * that switching it on brings the old values back. A test first reports the object's address
 * through Note, then flips flags and calls Apply on a small block of fake guest memory. The noted
 * address, the saved values and the flags outlive a single test, so SetUp and TearDown reset them.
 */
#include "engine_settings.h"

#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "rex/cvar.h"
#include "rex/memory/endian.h"
#include "rex/testing/log_capture.h"
#include "system_settings.h"

REX_DECLARE_FLAG(bool, depth_of_field);
REX_DECLARE_FLAG(bool, dynamic_shadows);
REX_DECLARE_FLAG(bool, ambient_occlusion);
REX_DECLARE_FLAG(bool, bloom);
REX_DECLARE_FLAG(bool, lens_flares);

namespace tolva {
namespace {

constexpr std::uint32_t kObject = 0x1000;
// The offsets of the five options together, so each case can also check that the words of the
// other four stay as they were.
constexpr std::uint32_t kAllOffsets[] = {0x40, 0x484, 0x378, 0x414, 0x44, 0x410, 0x488, 0x48, 0x48C, 0x60, 0x4A4};

class EngineSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    // Forgets the address and the saved values of the test before.
    kitobj050::ResetForTests();
    for (bool* flag : {&FLAGS_depth_of_field_storage_(), &FLAGS_dynamic_shadows_storage_(),
                       &FLAGS_ambient_occlusion_storage_(), &FLAGS_bloom_storage_(), &FLAGS_lens_flares_storage_()})
      *flag = true;
    // Each word gets its own nonzero value, 0x100 plus its offset, so 0x48 holds 0x148. A zeroed
    // or swapped word then shows at once.
    for (std::uint32_t i = 0; i < 0x600; i += 4) rex::memory::Store<std::uint32_t>(memory.data(), kObject + i, 0x100 + i);
  }
  void TearDown() override {
    kitobj050::ResetForTests();
    // Flags are shared by the whole test program, so the next tests find ambient occlusion off and
    // bloom on.
    FLAGS_ambient_occlusion_storage_() = false;
    FLAGS_bloom_storage_() = true;
  }
  void Note(std::uint32_t address) {
    rex::ppc::Register reg{};
    // The upper half is filled with ones to show that only the low 32 bits count as the address.
    reg.u64 = 0xFFFFFFFF00000000ull | address;
    TolvaNoteEngineSettings(reg);
  }
  std::uint32_t Word(std::uint32_t offset) { return rex::memory::Load<std::uint32_t>(memory.data(), kObject + offset); }
  void SetWord(std::uint32_t offset, std::uint32_t v) { rex::memory::Store<std::uint32_t>(memory.data(), kObject + offset, v); }

  std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(0x2000);
};

TEST_F(EngineSettings, AllOptionsOnNeverWrite) {
  Note(kObject);
  const std::vector<std::uint8_t> before = memory;
  for (int i = 0; i < 3; ++i) kitobj050::Apply(memory.data());
  EXPECT_EQ(memory, before);
}

TEST_F(EngineSettings, DoesNothingBeforeTheObjectIsKnown) {
  // With an option off, Apply would have words to zero; only the missing address holds it back.
  FLAGS_bloom_storage_() = false;
  const std::vector<std::uint8_t> before = memory;
  kitobj050::Apply(memory.data());
  EXPECT_EQ(memory, before);
}

TEST_F(EngineSettings, AnOptionOffZeroesItsWordsAndOnAgainRestoresThem) {
  struct Case {
    bool* flag;
    std::vector<std::uint32_t> offsets;
  };
  const Case cases[] = {
      {&FLAGS_depth_of_field_storage_(), {0x40, 0x484}},
      {&FLAGS_dynamic_shadows_storage_(), {0x378, 0x414}},
      {&FLAGS_ambient_occlusion_storage_(), {0x44, 0x410, 0x488}},
      {&FLAGS_bloom_storage_(), {0x48, 0x48C}},
      {&FLAGS_lens_flares_storage_(), {0x60, 0x4A4}},
  };
  Note(kObject);
  for (const Case& c : cases) {
    // The cases share one object, so each must leave the memory as it found it for the next.
    const std::vector<std::uint8_t> before = memory;
    *c.flag = false;
    kitobj050::Apply(memory.data());
    for (std::uint32_t offset : kAllOffsets) {
      const bool controlled = std::find(c.offsets.begin(), c.offsets.end(), offset) != c.offsets.end();
      EXPECT_EQ(Word(offset), controlled ? 0u : 0x100 + offset) << std::hex << offset;
    }
    // The game writes a new value while the option is off: zeroed again, and
    // the value from before the first zeroing comes back.
    SetWord(c.offsets[0], 0xABCD);
    kitobj050::Apply(memory.data());
    EXPECT_EQ(Word(c.offsets[0]), 0u);
    *c.flag = true;
    kitobj050::Apply(memory.data());
    // The word set to 0xABCD is back at its first value, 0x140 for depth of field; the later write
    // is lost.
    EXPECT_EQ(memory, before);
    // A second Apply with the option on has nothing left to restore.
    kitobj050::Apply(memory.data());
    EXPECT_EQ(memory, before);
  }
}

TEST_F(EngineSettings, AmbientOcclusionOffByDefaultIsZeroedFromTheFirstApply) {
  FLAGS_ambient_occlusion_storage_() = false;
  Note(kObject);
  // Goes through the public entry point, where the other tests call kitobj050::Apply directly.
  tolva::system_settings::Apply(memory.data());
  EXPECT_EQ(Word(0x44), 0u);
  EXPECT_EQ(Word(0x410), 0u);
  EXPECT_EQ(Word(0x488), 0u);
  // Bloom is on, so its word keeps 0x100 + 0x48.
  EXPECT_EQ(Word(0x48), 0x148u);
}

TEST_F(EngineSettings, TheFirstNonZeroAddressStays) {
  rex::testing::ScopedLogCapture log;
  Note(0);
  Note(kObject);
  // Comes after a nonzero address and is ignored, without a log line. It also lies just past the
  // end of the fake memory.
  Note(0x2000);
  EXPECT_THAT(log.texts(), ::testing::ElementsAre("[Tolva options] Engine settings object at 00000000",
                                                  "[Tolva options] Engine settings object at 00001000"));
  FLAGS_bloom_storage_() = false;
  kitobj050::Apply(memory.data());
  EXPECT_EQ(Word(0x48), 0u) << "the object at the address seen first";
}

}  // namespace
}  // namespace tolva
