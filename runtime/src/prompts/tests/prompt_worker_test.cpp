/*
 * Runs the search for button atlases in emulated physical memory, and the redrawing of their
 * cells, against a fake host. MakeAtlas builds a tiled DXT5 texture with a matching definition; a
 * test places its bytes in memory, announces them with Created and calls Tick on its own thread.
 * Results are read back as instances, decoded pixels, write notifications and log lines. The
 * texture handler exists only while an Impl lives, so a test must call Impl() before Created.
 * Flags and log sinks are shared by the whole program, so the fixture resets or removes them after
 * each test.
 */
#include "prompts/prompt_worker.h"

#include <sys/mman.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <memory>

#include "artifacts.h"
#include "rex/testing/cvar_registry.h"
#include "rex/testing/log_capture.h"

namespace tolva::prompts {
namespace {

using namespace std::chrono_literals;
using rex::input::ActiveDeviceKind;
using rex::input::ControllerSubtype;

// Reports whatever device kind a test has set, for any user index, so a test can change the active
// device between two calls.
class FakeInput : public rex::input::InputSystem {
 public:
  ActiveDeviceKind kind = ActiveDeviceKind::kNone;
  ActiveDeviceKind ActiveKind(std::uint32_t) const override { return kind; }
};

using Rgba = std::array<std::uint8_t, 4>;

// The colours are opaque and far apart, so the small losses of DXT5 encoding cannot make one pass
// for another.
constexpr Rgba kRed{220, 30, 30, 255};
constexpr Rgba kGreen{30, 220, 30, 255};
constexpr Rgba kBlue{30, 30, 220, 255};
constexpr Rgba kArt{180, 160, 60, 255};

// Two 256 x 256 atlases of the test: cells on a plain ground, and the same
// cells on round discs among artwork.
constexpr Slot kPlainSlots[] = {
    {8, 8, 24, 24, PadButton::kA},         {40, 8, 24, 24, PadButton::kB},
    {72, 8, 18, 26, PadButton::kLeftStick}, {100, 8, 24, 26, PadButton::kDpadUp},
    {140, 8, 24, 24, PadButton::kA},
};
// Start is in the list although the atlas is marked round, because buttons that are no discs must
// be handled differently there.
constexpr Slot kDiscSlots[] = {{100, 100, 24, 24, PadButton::kA}, {160, 100, 24, 24, PadButton::kStart}};

// The definition views its name and slots without owning them. Both come from literals or
// constexpr arrays here, so copies of the definition stay valid.
struct TestAtlas {
  AtlasDef def;
  std::vector<std::uint8_t> bytes;  // stored, tiled
};

// A and B have colours of their own, so a test can see them change places; the other buttons share
// blue.
Rgba CellColour(PadButton b) {
  switch (b) {
    case PadButton::kA: return kRed;
    case PadButton::kB: return kGreen;
    default: return kBlue;
  }
}

// Paints a linear image, encodes it in 4 x 4 blocks and stores each block at its tiled position.
// The fingerprint is computed last, from the finished bytes; changing a sampled block afterwards
// would leave the definition not matching its texture.
TestAtlas MakeAtlas(std::string_view name, std::span<const Slot> slots, bool round, Rgba ground) {
  TestAtlas a;
  // The fingerprint offsets and hashes start as zeros and are filled in below. 256 pixels make 64
  // blocks a side, and 64 * 64 blocks of 16 bytes give the 65536 bytes.
  a.def = AtlasDef{name, 65536, 256, 256, 64, {0, 0, 0, 0}, 0, 0, slots, round};
  std::vector<Rgba> image(256 * 256, ground);
  for (const Slot& s : slots) {
    for (int y = s.v; y < s.v + s.h; ++y) {
      // The whole rectangle is painted, for round atlases too. The far edge is exclusive: a
      // 24-wide cell at 8 covers columns 8 to 31.
      for (int x = s.u; x < s.u + s.w; ++x) image[y * 256 + x] = CellColour(s.button);
    }
  }
  a.bytes.assign(65536, 0);
  for (std::uint32_t by = 0; by < 64; ++by) {
    for (std::uint32_t bx = 0; bx < 64; ++bx) {
      PixelBlock p;
      // k walks through the block row by row. For block (2, 3) and k = 6 the pixel is x = 2 * 4 +
      // 2 = 10, y = 3 * 4 + 1 = 13.
      for (int k = 0; k < 16; ++k) p[k] = image[(by * 4 + k / 4) * 256 + bx * 4 + k % 4];
      const Block b = EncodeDxt5(p);
      std::memcpy(&a.bytes[TiledBlockOffset(bx, by, 64)], b.data(), 16);
    }
  }
  // Samples away from the cells, so redrawn cells leave the fingerprint alone.
  a.def.fingerprint_offsets = {TiledBlockOffset(60, 60, 64), TiledBlockOffset(2, 50, 64),
                               TiledBlockOffset(50, 2 + 40, 64), TiledBlockOffset(63, 63, 64)};
  // Give the samples some content of their own.
  for (std::size_t i = 0; i < 4; ++i) a.bytes[a.def.fingerprint_offsets[i] + 3] ^= static_cast<std::uint8_t>(i + name.size());
  // The first sample is hashed alone, and that hash then seeds the chain over the other three.
  // Order matters: the same samples in another order would give another fingerprint.
  a.def.first_block_hash = Fnv1a(&a.bytes[a.def.fingerprint_offsets[0]], 16);
  std::uint64_t h = a.def.first_block_hash;
  for (std::size_t i = 1; i < 4; ++i) h = Fnv1a(&a.bytes[a.def.fingerprint_offsets[i]], 16, h);
  a.def.fingerprint_hash = h;
  return a;
}

class PromptWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rex::cvar::testing::ResetRegistry();
    plain_ = MakeAtlas("TestPlain", kPlainSlots, false, Rgba{0, 0, 0, 0});
    disc_ = MakeAtlas("TestDisc", kDiscSlots, true, kArt);
    // The definitions are copied, so both atlases must be built before this line. The host gets a
    // span over this vector, which therefore must not be resized while an Impl is using it.
    defs_ = {plain_.def, disc_.def};
    sink_ = std::make_shared<rex::testing::CapturingSink>();
    rex::AddSink(sink_);
    // Records the address and length of each reported write. The returned handle is kept because
    // TearDown needs it to unregister the callback, which captures this fixture.
    callbacks_ = memory_.RegisterPhysicalWriteCallback(
        [this](std::uint32_t p, std::uint32_t n, bool) { writes_.emplace_back(p, n); });
  }
  void TearDown() override {
    // The object under test goes first, while the memory, the callback and the log sink are still
    // in place.
    impl_.reset();
    memory_.UnregisterPhysicalWriteCallback(callbacks_);
    rex::RemoveSink(sink_);
    rex::cvar::testing::ResetRegistry();
  }

  // Builds the object without its worker thread, so work happens just when a test calls Tick. The
  // lambdas read the fixture's members at the time of the call, which lets a test change the
  // clock, the menu state or the pads between ticks. Passing 1 leaves out the disc atlas, which
  // matters for scan times, as an atlas that is never found keeps the short interval.
  ButtonPrompts::Impl& Impl(std::size_t atlases = 2) {
    PromptHost host;
    host.atlases = std::span<const AtlasDef>(defs_.data(), atlases);
    host.memory = [this] { return &memory_; };
    host.input_system = [this]() -> rex::input::InputSystem* { return input_ ? &fake_input_ : nullptr; };
    host.where_in_menus = [this] { return where_; };
    host.player_slots = [this] { return slots_; };
    host.now = [this] { return now_; };
    impl_ = std::make_unique<ButtonPrompts::Impl>(std::move(host), false);
    return *impl_;
  }

  std::uint8_t* Phys() { return memory_.physical_membase(); }
  // A plain copy that announces nothing. A test must call Created, or move the clock on to a scan,
  // for the atlas to be noticed.
  void Place(const TestAtlas& a, std::uint32_t physical) {
    std::memcpy(Phys() + physical, a.bytes.data(), a.bytes.size());
  }
  // The notification carries an address in the physical view, hence the added base. The defaults
  // describe a texture that fits both test atlases.
  static void Created(std::uint32_t physical, std::uint32_t w = 256, std::uint32_t h = 256, bool tiled = true) {
    rex::graphics::NotifyTextureCreated({kPhysicalView + physical, w, h, tiled});
  }
  // Reads the block that holds the pixel and decodes it. For (150, 20) that is block (37, 5), and
  // within it index 0 * 4 + 2 = 2.
  Rgba Pixel(std::uint32_t physical, int x, int y) {
    Block b;
    std::memcpy(b.data(), Phys() + physical + TiledBlockOffset(x / 4, y / 4, 64), 16);
    return DecodeDxt5(b)[(y % 4) * 4 + x % 4];
  }
  // Needs a preceding call to Impl(), since it reads through impl_. It returns a reference, so a
  // later Tick changes what the caller sees.
  const std::vector<Instance>& Instances(std::size_t atlas = 0) { return impl_->atlases()[atlas].instances; }
  // Counts messages, not matches: a message containing the text twice still adds one.
  int Lines(std::string_view part) {
    int n = 0;
    for (const auto& t : sink_->texts()) n += t.find(part) != std::string::npos;
    return n;
  }
  // A failed ASSERT in a helper leaves just the helper, so the test itself goes on after a refused
  // value.
  void Set(std::string_view flag, std::string_view value) { ASSERT_TRUE(rex::cvar::SetFlagByName(flag, value)) << flag; }

  rex::memory::Memory memory_;
  TestAtlas plain_, disc_;
  std::vector<AtlasDef> defs_;
  FakeInput fake_input_;
  // When false, the host returns a null input system, as if there were none.
  bool input_ = true;
  script::Menus where_ = script::Menus::kPlaying;
  std::optional<std::vector<input::PlayerAssignment::Slot>> slots_;
  // The clock moves only when a test adds to it. At 1 s no scan is due yet, so an atlas found at
  // this time was found through Created.
  std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::time_point{} + 1s;
  std::shared_ptr<rex::testing::CapturingSink> sink_;
  std::uint64_t callbacks_ = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> writes_;
  // Declared last and therefore destroyed first, before the members its host lambdas refer to.
  std::unique_ptr<ButtonPrompts::Impl> impl_;
};

TEST_F(PromptWorkerTest, CreatedTexturesOfAnAtlasSizeAreExamined) {
  Set("controller_icons", "xbox");
  auto& impl = Impl();
  Place(plain_, 0x100000);
  Created(0x100000, 128, 128);           // no atlas is this size
  Created(0x100000, 256, 256, false);    // not tiled
  Created(0x100000 + 16);                // not page aligned
  // Starts on a page boundary, but just 4096 of the 65536 bytes would fit before the end of
  // physical memory.
  Created(kPhysicalSize - 4096);         // would run past the end
  impl.Tick();
  // The atlas is already in memory at 0x100000, so an empty list shows that the wrong size and the
  // untiled texture were both turned down.
  EXPECT_TRUE(Instances().empty());
  Created(0x100000);
  // Two notices before one tick must give one instance and one log line, and so must a further
  // notice after the atlas is known.
  Created(0x100000);
  impl.Tick();
  ASSERT_EQ(Instances().size(), 1u);
  EXPECT_EQ(Instances()[0].physical, 0x100000u);
  EXPECT_EQ(Lines("[Tolva prompts] Found TestPlain at physical 0x00100000"), 1);
  Created(0x100000);
  impl.Tick();
  EXPECT_EQ(Instances().size(), 1u);
  // The saved originals run parallel to the block offsets: entry i holds the game's block at
  // offset i.
  EXPECT_EQ(Instances()[0].original.size(), impl.atlases()[0].block_offsets.size());
}

TEST_F(PromptWorkerTest, SelectsTheBlocksUnderEachCellGrownByOnePixel) {
  auto& impl = Impl();
  const AtlasState& s = impl.atlases()[0];
  // Cell (8, 8, 24, 24) grown to 7..32 touches block columns and rows 1 to 8.
  EXPECT_EQ(s.block_coords.front(), (std::pair<std::uint16_t, std::uint16_t>{1, 1}));
  // Coordinates and offsets share an index. The strict order by row, then column, also rules out a
  // block being listed twice.
  for (std::size_t i = 0; i < s.block_coords.size(); ++i) {
    EXPECT_EQ(s.block_offsets[i], TiledBlockOffset(s.block_coords[i].first, s.block_coords[i].second, 64));
    if (i > 0) {
      EXPECT_LT(std::pair(s.block_coords[i - 1].second, s.block_coords[i - 1].first),
                std::pair(s.block_coords[i].second, s.block_coords[i].first));
    }
  }
  const auto has = [&](int c, int r) {
    return std::find(s.block_coords.begin(), s.block_coords.end(), std::pair<std::uint16_t, std::uint16_t>(c, r)) !=
           s.block_coords.end();
  };
  // The corners follow from 7 / 4 = 1 and 32 / 4 = 8: block (8, 8) is still in, while row 0 and
  // row 9 are out.
  EXPECT_TRUE(has(8, 8));
  EXPECT_FALSE(has(0, 0));
  EXPECT_FALSE(has(1, 0));
  EXPECT_FALSE(has(1, 9));
  EXPECT_TRUE(has(9, 1));  // the next cell, grown to 39
}

TEST_F(PromptWorkerTest, EveryCopyOfAnAtlasGetsTheSameBlocksAndTheGameTextureBack) {
  Set("controller_icons", "playstation");
  auto& impl = Impl();
  Place(plain_, 0x200000);
  Place(plain_, 0x300000);
  Created(0x200000);
  Created(0x300000);
  impl.Tick();
  ASSERT_EQ(Instances().size(), 2u);
  EXPECT_EQ(Instances()[0].written_key, "1");
  // Both copies hold the same original, so the redrawn blocks match and the whole textures stay
  // byte for byte equal.
  EXPECT_EQ(Instances()[0].written, Instances()[1].written);
  EXPECT_EQ(std::memcmp(Phys() + 0x200000, Phys() + 0x300000, 65536), 0);
  EXPECT_NE(std::memcmp(Phys() + 0x200000, plain_.bytes.data(), 65536), 0);
  // Each write tells the GPU side twice, for the whole texture.
  ASSERT_EQ(writes_.size(), 4u);
  EXPECT_EQ(writes_[0], (std::pair<std::uint32_t, std::uint32_t>{0x200000, 65536}));
  EXPECT_EQ(writes_[3], (std::pair<std::uint32_t, std::uint32_t>{0x300000, 65536}));

  writes_.clear();
  // The style key is unchanged and memory still holds the written blocks, so there must be no new
  // notice to the GPU side.
  impl.Tick();  // nothing changed: nothing written
  EXPECT_TRUE(writes_.empty());

  Set("controller_icons", "xbox");
  impl.Tick();
  EXPECT_EQ(Instances()[0].written_key, "0");
  // Going back to the Xbox style restores the saved blocks exactly, with no loss from encoding
  // them again.
  EXPECT_EQ(std::memcmp(Phys() + 0x200000, plain_.bytes.data(), 65536), 0);
  EXPECT_EQ(std::memcmp(Phys() + 0x300000, plain_.bytes.data(), 65536), 0);
  EXPECT_EQ(Lines("[Tolva prompts] Button prompts: PlayStation"), 1);
  EXPECT_EQ(Lines("[Tolva prompts] Button prompts: Xbox"), 1);
}

TEST_F(PromptWorkerTest, AReloadedAtlasBecomesTheNewOriginalAndIsRedrawn) {
  Set("controller_icons", "playstation");
  auto& impl = Impl();
  Place(plain_, 0x200000);
  Created(0x200000);
  impl.Tick();
  // A copy, because the next tick may replace the instance's own vector.
  const std::vector<Block> drawn = Instances()[0].written;
  // The game loads its texture again over ours, with one cell changed.
  TestAtlas reloaded = plain_;
  // Block (3, 3) holds pixels 12 to 15 both ways, inside the first A cell and away from the
  // fingerprint samples. The texture is therefore still recognised as the same atlas after the
  // change.
  const std::uint32_t cell = TiledBlockOffset(3, 3, 64);
  reloaded.bytes[cell + 9] ^= 0xFF;
  Place(reloaded, 0x200000);
  impl.Tick();
  ASSERT_EQ(Instances().size(), 1u);
  Block b;
  std::memcpy(b.data(), reloaded.bytes.data() + cell, 16);
  const auto& offsets = impl.atlases()[0].block_offsets;
  // Finds the position of the changed block in the list; the same index then leads to its saved
  // original.
  const std::size_t i = std::find(offsets.begin(), offsets.end(), cell) - offsets.begin();
  ASSERT_LT(i, offsets.size());
  EXPECT_EQ(Instances()[0].original[i], b);
  EXPECT_EQ(Instances()[0].written_key, "1");
  EXPECT_EQ(Instances()[0].written, drawn);  // the cell is painted over again
  EXPECT_EQ(Lines("is gone"), 0);
}

TEST_F(PromptWorkerTest, EvictedOrReplacedCopiesAreDroppedAndFoundAgain) {
  Set("controller_icons", "playstation");
  auto& impl = Impl(1);
  Place(plain_, 0x200000);
  Created(0x200000);
  impl.Tick();
  ASSERT_EQ(Instances().size(), 1u);
  // The page goes out of memory: dropped without a word.
  ASSERT_EQ(madvise(Phys() + 0x200000, 65536, MADV_DONTNEED), 0);
  impl.Tick();
  EXPECT_TRUE(Instances().empty());
  EXPECT_EQ(Lines("is gone"), 0);
  // Loaded anew: the next scan (due 30 s after the last while one is missing) finds it.
  Place(plain_, 0x200000);
  // No Created follows, so just a scan can find the copy. The clock goes from 1 s to 29 s, one
  // second too early, and the next step brings it to 30 s.
  now_ += 28s;  // 29 s after the clock's start, when no scan has run yet
  impl.Tick();
  EXPECT_TRUE(Instances().empty());
  now_ += 1s;
  impl.Tick();
  ASSERT_EQ(Instances().size(), 1u);
  // Something else takes the memory: gone, with a line.
  std::memset(Phys() + 0x200000, 0x5A, 65536);
  // The fill overwrites the fingerprint samples too, so the copy no longer matches. Unlike the
  // page that went out of memory, this is logged.
  impl.Tick();
  EXPECT_TRUE(Instances().empty());
  EXPECT_EQ(Lines("[Tolva prompts] TestPlain at 0x00200000 is gone"), 1);
}

TEST_F(PromptWorkerTest, FullScansEvery120SecondsOnceEveryAtlasIsFound) {
  Set("controller_icons", "xbox");
  // With one atlas in use, finding it means nothing is missing and the long interval applies. With
  // both, the absent disc atlas would keep scans coming every 30 s.
  auto& impl = Impl(1);
  Place(plain_, 0x200000);
  now_ += 30s;
  impl.Tick();  // the first scan
  ASSERT_EQ(Instances().size(), 1u);
  // Placed without a notice, so it can turn up only in the next scan. The first scan ran at 31 s;
  // the ticks at 61 s and 150 s come too early, and the one at 151 s is exactly 120 s later.
  Place(plain_, 0x400000);
  now_ += 30s;
  impl.Tick();
  EXPECT_EQ(Instances().size(), 1u);
  now_ += 89s;
  impl.Tick();
  EXPECT_EQ(Instances().size(), 1u);
  now_ += 1s;
  impl.Tick();
  EXPECT_EQ(Instances().size(), 2u);
}

TEST_F(PromptWorkerTest, DestroyingStopsTheWorkerAndTheTextureFeed) {
  Set("controller_icons", "xbox");
  {
    PromptHost host;
    host.atlases = std::span<const AtlasDef>(defs_.data(), 1);
    host.memory = [this] { return &memory_; };
    host.now = [this] { return now_; };
    // Passing true starts the worker thread. The end of the block destroys the object, which must
    // both end the thread and remove the texture handler.
    ButtonPrompts::Impl running(std::move(host), true);
  }  // joins its worker
  Place(plain_, 0x200000);
  Created(0x200000);  // no handler any more
  // Created after the notice, so an empty list shows that the notice was not kept for a later
  // object. The clock still stands at 1 s, so no scan interferes.
  auto& impl = Impl(1);
  impl.Tick();
  EXPECT_TRUE(Instances().empty());
}

TEST_F(PromptWorkerTest, NoMemoryNoWork) {
  PromptHost host;
  host.atlases = std::span<const AtlasDef>(defs_.data(), 1);
  host.memory = [] { return nullptr; };
  // The clock is far enough on for a scan to be due, which leaves the null memory as the reason
  // for doing nothing. Nothing may be logged either.
  host.now = [this] { return now_ + 1000s; };
  ButtonPrompts::Impl impl(std::move(host), false);
  impl.Tick();
  EXPECT_TRUE(impl.atlases()[0].instances.empty());
  EXPECT_TRUE(sink_->texts().empty());
}

TEST_F(PromptWorkerTest, StyleFollowsTheOptionThenTheLastDevice) {
  struct Case {
    const char* icons;
    bool input;
    ActiveDeviceKind kind;
    const char* mnk_mode;
    Style want;
  };
  // A named style wins over the device, in any letter case. With "auto" or an empty value the
  // device decides, and mnk_mode settles it when there is no active device or no input system:
  // true gives the keyboard, false gives Xbox. Nintendo and other pads get the Xbox look.
  const Case cases[] = {
      {"PlayStation", true, ActiveDeviceKind::kXbox, "true", Style::kPlayStation},
      {"XBOX", true, ActiveDeviceKind::kKeyboardMouse, "true", Style::kXbox},
      {"pc", true, ActiveDeviceKind::kPlayStation, "false", Style::kPc},
      {"auto", true, ActiveDeviceKind::kKeyboardMouse, "false", Style::kPc},
      {"", true, ActiveDeviceKind::kPlayStation, "true", Style::kPlayStation},
      {"steam", true, ActiveDeviceKind::kNintendo, "true", Style::kXbox},
      {"auto", true, ActiveDeviceKind::kOtherPad, "true", Style::kXbox},
      {"auto", true, ActiveDeviceKind::kNone, "true", Style::kPc},
      {"auto", true, ActiveDeviceKind::kNone, "false", Style::kXbox},
      {"auto", false, ActiveDeviceKind::kPlayStation, "true", Style::kPc},
  };
  auto& impl = Impl();
  for (const Case& c : cases) {
    // A text that names no style is refused (and said); the flag stays automatic.
    EXPECT_EQ(rex::cvar::SetFlagByName("controller_icons", c.icons), std::string_view(c.icons) != "steam") << c.icons;
    Set("mnk_mode", c.mnk_mode);
    input_ = c.input;
    fake_input_.kind = c.kind;
    EXPECT_EQ(impl.CurrentStyle(), c.want) << c.icons << " " << static_cast<int>(c.kind);
  }
}

TEST_F(PromptWorkerTest, PlayStationModelComesFromPlayerOnesPads) {
  auto pad = [](std::string name, int player, ControllerSubtype type = ControllerSubtype::kPlayStation) {
    input::PlayerAssignment::Slot s;
    s.player = player;
    s.device.name = std::move(name);
    s.device.controller_subtype = type;
    return s;
  };
  // The keyboard slot also claims to be a PlayStation device, so the test shows that the keyboard
  // flag is what excludes it.
  input::PlayerAssignment::Slot keyboard;
  keyboard.keyboard = true;
  keyboard.device.controller_subtype = ControllerSubtype::kPlayStation;
  struct Case {
    std::optional<std::vector<input::PlayerAssignment::Slot>> slots;
    PsModel want;
  };
  // Without a matching pad the answer is DualSense. One PlayStation pad of player 0 whose name
  // lacks "DualSense", in any letter case, is enough for DualShock 4, even beside a DualSense.
  // Pads of other players do not count.
  const Case cases[] = {
      {std::nullopt, PsModel::kDualSense},
      {std::vector<input::PlayerAssignment::Slot>{}, PsModel::kDualSense},
      {std::vector{pad("Sony DUALSENSE Wireless", 0)}, PsModel::kDualSense},
      {std::vector{pad("Wireless Controller", 0)}, PsModel::kDualShock4},
      {std::vector{pad("DualSense", 0), pad("PS4 Controller", 0)}, PsModel::kDualShock4},
      {std::vector{pad("DualSense", 0), pad("PS4 Controller", 1)}, PsModel::kDualSense},
      {std::vector{pad("Xbox Pad", 0, ControllerSubtype::kXbox), keyboard}, PsModel::kDualSense},
  };
  auto& impl = Impl();
  for (const Case& c : cases) {
    slots_ = c.slots;
    EXPECT_EQ(impl.CurrentPsModel(), c.want);
  }
}

TEST_F(PromptWorkerTest, StyleKeysNameEverythingThatChangesTheLook) {
  // Sixteen names, one for each control in the fixed order A, B, X, Y and so on; just the first
  // two are exchanged.
  const std::string swapped = "B,A,X,Y,LB,RB,LT,RT,LS,RS,Back,Start,Up,Down,Left,Right";
  struct Case {
    const char* icons;
    bool remap;
    script::Menus where;
    std::optional<std::vector<input::PlayerAssignment::Slot>> slots;
    std::string want;
  };
  input::PlayerAssignment::Slot ds4;
  ds4.device.name = "Wireless Controller";
  ds4.device.controller_subtype = ControllerSubtype::kPlayStation;
  // A key starts with the style number, followed by the layout while remapping applies and "ds4"
  // for the older pad. The layout appears only during play, so the same settings give plain "0" in
  // a menu and "1" on the title screen.
  const Case cases[] = {
      {"xbox", false, script::Menus::kPlaying, std::nullopt, "0"},
      {"xbox", true, script::Menus::kPlaying, std::nullopt, "0|" + swapped},
      {"xbox", true, script::Menus::kMenu, std::nullopt, "0"},
      {"playstation", false, script::Menus::kPlaying, std::vector{ds4}, "1|ds4"},
      {"playstation", true, script::Menus::kPlaying, std::vector{ds4}, "1|" + swapped + "|ds4"},
      {"playstation", true, script::Menus::kTitleScreen, std::nullopt, "1"},
  };
  auto& impl = Impl(1);
  Place(plain_, 0x200000);
  Created(0x200000);
  for (const Case& c : cases) {
    Set("controller_icons", c.icons);
    // The layout is set for each row, even with remapping off; the first row shows that the list
    // alone does not enter the key.
    Set("pad_remap", swapped);
    Set("pad_custom", c.remap ? "true" : "false");
    where_ = c.where;
    slots_ = c.slots;
    impl.Tick();
    ASSERT_EQ(Instances().size(), 1u);
    EXPECT_EQ(Instances()[0].written_key, c.want);
  }
  // The keyboard style lists the 24 keys and the mouse-look switch.
  Set("controller_icons", "pc");
  // The loop leaves where_ at the title screen, which decides the first key expected below.
  Set("mnk_mouse", "false");
  impl.Tick();
  const std::string& key = Instances()[0].written_key;
  EXPECT_TRUE(key.starts_with("2|Return|F|E|Q|")) << key;  // A is Return on the title screen
  // With mouse look off the key ends in "keys", so switching it changes the key and causes a
  // redraw even if no binding changed.
  EXPECT_TRUE(key.ends_with("|1|3|4|2|keys")) << key;
}

TEST_F(PromptWorkerTest, KeyboardBindingsWithDefaultsAndMenuKeys) {
  auto& impl = Impl();
  // Empty bindings fall back to a key of their own, Backspace for B and Up for the d-pad. For A,
  // the modifier and the second alternative are dropped, so "Ctrl + Q, LMB" becomes "Q".
  Set("keybind_b", "");
  Set("keybind_dpad_up", "");
  Set("keybind_a", "Ctrl + Q, LMB");
  Bindings b = impl.CurrentBindings();
  EXPECT_EQ(b.keys[kBindA], "Q");
  EXPECT_EQ(b.keys[kBindB], "Backspace");
  EXPECT_EQ(b.keys[kBindDpadUp], "Up");
  EXPECT_EQ(b.keys[kBindStart], "Escape");  // the layer's default binding
  EXPECT_EQ(b.keys[kBindLStickUp], "W");
  EXPECT_TRUE(b.mouse_look);
  // Menus use fixed keys, so the Q bound to A gives way to Return.
  where_ = script::Menus::kMenu;
  b = impl.CurrentBindings();
  EXPECT_EQ(b.keys[kBindA], "Return");
  EXPECT_EQ(b.keys[kBindB], "Escape");
  EXPECT_EQ(b.keys[kBindStart], "Return");
  where_ = script::Menus::kTitleScreen;
  b = impl.CurrentBindings();
  EXPECT_EQ(b.keys[kBindA], "Return");
  // The title screen shares Return with the menus, but B keeps its binding's fallback instead of
  // Escape.
  EXPECT_EQ(b.keys[kBindB], "Backspace");
  EXPECT_EQ(b.keys[kBindStart], "Return");
  Set("mnk_mouse", "false");
  EXPECT_FALSE(impl.CurrentBindings().mouse_look);

  // b was taken before mnk_mouse was turned off, so it still has mouse look on. The next line
  // changes this copy, not the flag.
  EXPECT_EQ(PromptFor(PadButton::kRightStick, b).layout, PcPrompt::Layout::kMouseLook);
  b.mouse_look = false;
  const PcPrompt cross = PromptFor(PadButton::kRightStick, b);
  EXPECT_EQ(cross.layout, PcPrompt::Layout::kCross);
  // The keys of a cross come in the order up, left, down, right, the same order the cross pictures
  // are drawn from.
  EXPECT_EQ(cross.keys, (std::vector<std::string>{"Up", "Left", "Down", "Right"}));
  EXPECT_EQ(PromptFor(PadButton::kDpadLeftRight, b).keys, (std::vector<std::string>{"4", "2"}));
  EXPECT_EQ(PromptFor(PadButton::kLeftStick, b).keys, (std::vector<std::string>{"W", "A", "S", "D"}));
}

TEST(RemappedButton, FollowsThePadLayoutForTheTwelveButtons) {
  rex::input::PadLayout swapped = rex::input::IdentityPadLayout();
  // The index is the control on the pad and the value is what it acts as, so control 0 now acts as
  // B and control 1 as A.
  std::swap(swapped[0], swapped[1]);
  rex::input::PadLayout start_on_up = rex::input::IdentityPadLayout();
  start_on_up[12] = rex::input::PadControl::kStart;  // the d-pad's up acts as Start
  start_on_up[11] = rex::input::PadControl::kBack;
  // Controls 10 and 11 both act as Back here, and the expected answer is Back itself, control 10.
  start_on_up[10] = rex::input::PadControl::kBack;
  struct Case {
    PadButton button;
    rex::input::PadLayout layout;
    std::optional<PadButton> want;
  };
  // The search runs backwards, from the action the game shows to the button that performs it. No
  // value means there is no button picture to move: the d-pad and the sticks are not among the
  // twelve, and Start can be reached just through a d-pad arm.
  const Case cases[] = {
      {PadButton::kA, rex::input::IdentityPadLayout(), PadButton::kA},
      {PadButton::kA, swapped, PadButton::kB},
      {PadButton::kB, swapped, PadButton::kA},
      {PadButton::kRightStickPress, rex::input::IdentityPadLayout(), PadButton::kRightStickPress},
      {PadButton::kDpadUp, swapped, std::nullopt},
      {PadButton::kLeftStick, swapped, std::nullopt},
      {PadButton::kStart, start_on_up, std::nullopt},  // only a d-pad arm acts as Start
      {PadButton::kBack, start_on_up, PadButton::kBack},
  };
  for (const Case& c : cases) EXPECT_EQ(RemappedButton(c.button, c.layout), c.want) << static_cast<int>(c.button);
}

TEST_F(PromptWorkerTest, XboxRemapMovesTheGamesOwnGlyphsBetweenCells) {
  Set("controller_icons", "xbox");
  Set("pad_remap", "B,A,X,Y,LB,RB,LT,RT,LS,RS,Back,Start,Up,Down,Left,Right");
  Set("pad_custom", "true");
  auto& impl = Impl(1);
  Place(plain_, 0x200000);
  Created(0x200000);
  impl.Tick();
  auto near = [](Rgba a, Rgba b) {
    for (int c = 0; c < 4; ++c) {
      // Moved glyphs are encoded again, so the colours are compared with a tolerance of 12. Red
      // and green differ by 190 in two channels and cannot be confused. The subtraction is done in
      // int, so it can go below zero.
      if (std::abs(a[c] - b[c]) > 12) return false;
    }
    return true;
  };
  // The sample points lie well inside their cells: x = 20 and x = 150 in the two A cells, 52 in
  // the B cell, 80 and 110 in the stick and d-pad cells.
  EXPECT_TRUE(near(Pixel(0x200000, 20, 20), kGreen));   // A cells show B
  EXPECT_TRUE(near(Pixel(0x200000, 150, 20), kGreen));
  EXPECT_TRUE(near(Pixel(0x200000, 52, 20), kRed));     // the B cell shows A
  EXPECT_TRUE(near(Pixel(0x200000, 80, 20), kBlue));    // sticks and d-pad stay
  EXPECT_TRUE(near(Pixel(0x200000, 110, 20), kBlue));
  // In a menu the remapping does not apply.
  where_ = script::Menus::kMenu;
  impl.Tick();
  EXPECT_EQ(std::memcmp(Phys() + 0x200000, plain_.bytes.data(), 65536), 0);
}

TEST_F(PromptWorkerTest, DiscCellsKeepTheArtworkAroundThemOtherCellsAreCleared) {
  Set("controller_icons", "playstation");
  // Both atlases are needed, as the disc atlas is number 1 in the list.
  auto& impl = Impl();
  Place(plain_, 0x200000);
  Place(disc_, 0x300000);
  Created(0x200000);
  Created(0x300000);
  impl.Tick();
  ASSERT_EQ(Instances(1).size(), 1u);
  // The disc cell (100, 100, 24, 24): its corner lies outside the disc and its
  // margin, and the artwork there stays; its centre is the new face button.
  EXPECT_EQ(Pixel(0x300000, 100, 100)[3], 255);
  EXPECT_EQ(Pixel(0x300000, 99, 99)[3], 255);
  EXPECT_EQ(Pixel(0x300000, 112, 112)[3], 255);
  // The old cell had a red value of 220 here, so a value below 120 shows that it was painted over.
  EXPECT_LT(Pixel(0x300000, 112, 107)[0], 120);  // the dark body above the cross, no longer red
  // Start is not a disc button: its cell and a one-pixel border are cleared first.
  EXPECT_EQ(Pixel(0x300000, 159, 99)[3], 0);
  EXPECT_EQ(Pixel(0x300000, 160, 100)[3], 0);
  // On the plain atlas the face cell's corners are cleared too.
  EXPECT_EQ(Pixel(0x200000, 8, 8)[3], 0);
  EXPECT_EQ(Pixel(0x200000, 7, 7)[3], 0);
  EXPECT_EQ(Pixel(0x200000, 20, 20)[3], 255);
}

TEST_F(PromptWorkerTest, KeyboardStyleDrawsTheBoundKeys) {
  Set("controller_icons", "pc");
  auto& impl = Impl(1);
  Place(plain_, 0x200000);
  Created(0x200000);
  impl.Tick();
  // Copied so that the next tick cannot change it; the comparison needs the blocks from before the
  // new binding.
  const std::vector<Block> space = Instances()[0].written;
  Set("keybind_a", "E");
  impl.Tick();
  EXPECT_NE(Instances()[0].written, space);
  EXPECT_NE(Instances()[0].written_key.find("|E|"), std::string::npos);
  // Nothing outside the cells was touched.
  const AtlasState& s = impl.atlases()[0];
  // Blocks (40, 40) and (0, 0) lie away from the grown cells. They must be missing from the list
  // and still hold the original bytes.
  for (std::uint32_t off : {TiledBlockOffset(40, 40, 64), TiledBlockOffset(0, 0, 64)}) {
    EXPECT_EQ(std::find(s.block_offsets.begin(), s.block_offsets.end(), off), s.block_offsets.end());
    EXPECT_EQ(std::memcmp(Phys() + 0x200000 + off, plain_.bytes.data() + off, 16), 0);
  }
}

TEST_F(PromptWorkerTest, AtlasSheetsForEyes) {
  auto& impl = Impl(1);
  Place(plain_, 0x200000);
  Created(0x200000);
  std::vector<testing::SheetGlyph> sheet;
  for (const char* style : {"xbox", "playstation", "pc"}) {
    Set("controller_icons", style);
    impl.Tick();
    // An area of 170 x 40 takes in all five cells: the last one ends at column 164 and the tallest
    // at row 34.
    testing::SheetGlyph g{{}, 170, 40};
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 170; ++x) {
        const Rgba p = Pixel(0x200000, x, y);
        g.rgba.insert(g.rgba.end(), p.begin(), p.end());
      }
    }
    sheet.push_back(std::move(g));
  }
  testing::WriteSheet("atlas_redraw", sheet, 3);
  // Each style redraws the atlas: something is drawn, and no two styles draw the same.
  for (std::size_t i = 0; i < sheet.size(); ++i) {
    const auto& px = sheet[i].rgba;
    // Passes as soon as one byte differs from the first, so it catches a picture that is blank or
    // of one uniform value.
    EXPECT_FALSE(std::all_of(px.begin(), px.end(), [&](std::uint8_t b) { return b == px[0]; })) << "style " << i;
    for (std::size_t j = i + 1; j < sheet.size(); ++j) EXPECT_NE(px, sheet[j].rgba) << "styles " << i << " and " << j;
  }
}

}  // namespace
}  // namespace tolva::prompts
