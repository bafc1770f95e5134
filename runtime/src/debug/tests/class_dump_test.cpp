/*
 * Runs the class dump against a hand-built piece of guest memory and compares the log lines it
 * writes. GuestImage lays out the name table, the object hash table and the objects; the fixture
 * fills them with a few classes and their fields, and captures the log through a sink. Most tests
 * call RunClassDumpAttempts with a number of attempts and read its result, while the last goes
 * through StartClassDump. Noting and the started dump are state outside the fixture, so TearDown
 * resets both.
 */
#include "debug/class_dump.h"

#include <sys/mman.h>

#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rex/cvar.h"
#include "rex/logging.h"
#include "rex/testing/cvar_registry.h"
#include "rex/testing/log_capture.h"
#include "testing/debug_state.h"

namespace tolva::script {
namespace {

// Guest memory from 0x40000000 to 0xA0000000, unreadable but for two windows:
// the engine's tables near 0x83400000 and the objects at 0x50000000.
class GuestImage {
 public:
  static constexpr std::uint32_t kLow = 0x40000000;
  // 1.5 GiB of address space. It is reserved without access rights, so a read outside the two
  // opened windows faults instead of returning zeros.
  static constexpr std::size_t kSize = 0x60000000;

  GuestImage() {
    void* reserved = mmap(nullptr, kSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    EXPECT_NE(reserved, MAP_FAILED);
    host_ = static_cast<std::uint8_t*>(reserved);
    Open(0x83400000, 0x100000);
    Open(0x50000000, 0x100000);
    Put(0x8343D148, 0x83480000);  // name entry addresses
    Put(0x83473754, 0x83470000);  // hash chain heads
  }
  ~GuestImage() { munmap(host_, kSize); }

  // Shifted down by kLow so that a guest address can be added as it is: base() + 0x50000000 is
  // host_ + 0x10000000.
  const std::uint8_t* base() const { return host_ - kLow; }
  void Put(std::uint32_t address, std::uint32_t value) {
    // Guest words are big-endian. The swap assumes a little-endian host, where 0x83480000 then
    // lies in memory as 83 48 00 00.
    std::uint32_t be = std::byteswap(value);
    std::memcpy(host_ + (address - kLow), &be, 4);
  }
  void PutByte(std::uint32_t address, std::uint8_t value) { host_[address - kLow] = value; }

  // The index of a new narrow name.
  std::uint32_t AddName(const std::string& name) {
    std::uint32_t index = names_++;
    // Entries lie 0x100 bytes apart with the text at +8, so a name may have at most 247 characters
    // before it runs into the next entry. Index 3 has its entry at 0x83490300 and its pointer at
    // 0x8348000C.
    std::uint32_t entry = 0x83490000 + 0x100 * index;
    Put(0x83480000 + 4 * index, entry);
    std::memcpy(host_ + (entry + 8 - kLow), name.c_str(), name.size() + 1);
    // The table's name count; it grows with each name, so that the new index lies below it.
    Put(0x8343D14C, names_);
    return index;
  }
  // A new object of class `cls` (0: its own class); chained into the hash table when `hashed`.
  std::uint32_t AddObject(const std::string& name, std::uint32_t cls, bool hashed = true) {
    std::uint32_t object = next_;
    next_ += 0x100;
    Put(object + 0x2C, AddName(name));
    // An object passed 0 becomes its own class, which is how the root "Class" is made before any
    // other class exists.
    Put(object + 0x34, cls == 0 ? object : cls);
    if (hashed) {
      // The new object points at the old head and then becomes the head, so a single bucket
      // reaches every hashed object. Unhashed ones can be found only through pointers or notes.
      Put(object + 4, head_);  // the chain runs through every object
      head_ = object;
      Put(0x83470000, head_);
      Put(0x83473758, 1);
    }
    return object;
  }

 private:
  void Open(std::uint32_t address, std::size_t size) {
    EXPECT_EQ(mprotect(host_ + (address - kLow), size, PROT_READ | PROT_WRITE), 0);
  }
  std::uint8_t* host_ = nullptr;
  std::uint32_t names_ = 0;
  std::uint32_t next_ = 0x50000000;
  std::uint32_t head_ = 0;
};

class ClassDumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rex::cvar::testing::ResetRegistry();
    sink_ = std::make_shared<rex::testing::CapturingSink>();
    rex::AddSink(sink_);
    std::uint32_t class_class = guest_.AddObject("Class", 0);
    // The inner call runs first: the class "Package" is made unhashed, then GamePkg as an object
    // of it.
    package_ = guest_.AddObject("GamePkg", guest_.AddObject("Package", class_class, false));
    pawn_ = guest_.AddObject("Pawn", class_class);
    dun_pawn_ = guest_.AddObject("DunPawn", class_class);
    hidden_ = guest_.AddObject("Hidden", class_class, false);
    // The superclass goes at +0x40 and the outer object at +0x28; they give "extends Pawn (outer
    // GamePkg)" in the expected line.
    guest_.Put(dun_pawn_ + 0x40, pawn_);
    guest_.Put(dun_pawn_ + 0x28, package_);

    std::uint32_t int_property = guest_.AddObject("IntProperty", class_class, false);
    std::uint32_t function_class = guest_.AddObject("Function", class_class, false);
    std::uint32_t enum_class = guest_.AddObject("Enum", class_class, false);
    std::uint32_t health = guest_.AddObject("Health", int_property, false);
    guest_.Put(health + 0x54, 512);
    std::uint32_t jump = guest_.AddObject("Jump", function_class, false);
    std::uint32_t height = guest_.AddObject("Height", int_property, false);
    guest_.Put(height + 0x4C, 0x80);  // low word of the 64-bit flags: a parameter
    std::uint32_t tmp = guest_.AddObject("Tmp", int_property, false);
    // Jump's own fields start at +0x44 and go on through +0x3C. Height comes first and carries the
    // parameter flag, so it is listed in the brackets; Tmp lacks it and is listed as a local.
    guest_.Put(jump + 0x44, height);
    guest_.Put(height + 0x3C, tmp);
    guest_.Put(jump + 0x4C, 0x50080000);  // bytecode
    // The bytecode length, which must match the size of the array written below.
    guest_.Put(jump + 0x50, 8);
    const std::uint8_t code[] = {0x27, 0x28, 0x24, 0x05, 0x06, 0x00, 0x10, 0x16};
    for (std::size_t i = 0; i < sizeof code; ++i) guest_.PutByte(0x50080000 + i, code[i]);
    guest_.Put(jump + 0xB0, 0x82001234);
    std::uint32_t mode = guest_.AddObject("EMode", enum_class, false);
    guest_.Put(mode + 0x40, 0x50090000);
    guest_.Put(mode + 0x44, 2);
    // Enum names are 8 bytes apart, not 4: only the first word of each entry is filled, and the
    // second stays zero.
    guest_.Put(0x50090000, guest_.AddName("MODE_Walk"));
    guest_.Put(0x50090008, guest_.AddName("MODE_Fly"));
    // The class's field chain uses the same links as the function's: Health, then Jump, then
    // EMode. The dump is expected in this order.
    guest_.Put(dun_pawn_ + 0x44, health);
    guest_.Put(health + 0x3C, jump);
    guest_.Put(jump + 0x3C, mode);
    // A chain head into unreadable memory is skipped.
    guest_.Put(0x83470004, 0x60000000);
    // The bucket count must be raised after the last hashed AddObject, since that sets it back to
    // 1 and the bad second bucket would no longer be visited.
    guest_.Put(0x83473758, 2);
  }
  void TearDown() override {
    testing::SetNoting(false);
    testing::ResetClassDump();
    rex::RemoveSink(sink_);
    rex::cvar::testing::ResetRegistry();
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (const std::string& text : sink_->texts()) {
      if (text.starts_with("[Tolva dump]")) out.push_back(text);
    }
    return out;
  }
  int Count(const std::string& line) const {
    int n = 0;
    for (const std::string& text : Lines()) n += text == line;
    return n;
  }

  GuestImage guest_;
  std::uint32_t package_ = 0, pawn_ = 0, dun_pawn_ = 0, hidden_ = 0;
  std::shared_ptr<rex::testing::CapturingSink> sink_;
};

TEST_F(ClassDumpTest, DumpsANamedClassWithItsFields) {
  EXPECT_TRUE(testing::RunClassDumpAttempts(guest_.base(), "DunPawn", false, 1));
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "[Tolva dump] class DunPawn extends Pawn (outer GamePkg)",
                         "[Tolva dump]   IntProperty Health @512",
                         "[Tolva dump]   function Jump(Height)",
                         "[Tolva dump]   enum EMode {0=MODE_Walk, 1=MODE_Fly}",
                     }));
}

TEST_F(ClassDumpTest, ListsBytecodeWhenAskedFor) {
  EXPECT_TRUE(testing::RunClassDumpAttempts(guest_.base(), "DunPawn", true, 1));
  std::vector<std::string> lines = Lines();
  // The four lines of the plain dump and four more for Jump: its locals, bytes, code and code
  // pointers.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[2], "[Tolva dump]   function Jump(Height)");
  EXPECT_EQ(lines[3], "[Tolva dump]     locals: Tmp");
  EXPECT_EQ(lines[4], "[Tolva dump]     bytes: 27 28 24 05 06 00 10 16 ");
  EXPECT_EQ(lines[5], "[Tolva dump]     code: #true #false #b5 |jump ->10| ()");
  EXPECT_EQ(lines[6], "[Tolva dump]     code pointers: +B0=82001234");
}

TEST_F(ClassDumpTest, OnlyPrefixesAreDoneAtOnce) {
  // Prefixes name no fixed set of classes to wait for, so a single attempt ends the dump, with a
  // closing line that lists what matched.
  EXPECT_TRUE(testing::RunClassDumpAttempts(guest_.base(), "Dun*,Paw*", false, 1));
  std::vector<std::string> lines = Lines();
  EXPECT_EQ(Count("[Tolva dump] class DunPawn extends Pawn (outer GamePkg)"), 1);
  EXPECT_EQ(Count("[Tolva dump] class Pawn extends None (outer None)"), 1);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "[Tolva dump] classes matching prefixes: DunPawn Pawn");
}

TEST_F(ClassDumpTest, GivesUpAfterTheLastAttempt) {
  EXPECT_FALSE(testing::RunClassDumpAttempts(guest_.base(), "DunPawn,Missing", false, 120));
  EXPECT_EQ(Count("[Tolva dump] gave up: 1 of 2 classes seen"), 0);
  // True means that the dump has ended, not that every class was found: Missing never turns up,
  // yet attempt 121 ends it. DunPawn was dumped in both calls, hence the count of 2 below.
  EXPECT_TRUE(testing::RunClassDumpAttempts(guest_.base(), "DunPawn,Missing", false, 121));
  EXPECT_EQ(Lines().back(), "[Tolva dump] gave up: 1 of 2 classes seen");
  EXPECT_EQ(Count("[Tolva dump] class DunPawn extends Pawn (outer GamePkg)"), 2);  // once a dump
}

TEST_F(ClassDumpTest, NotedClassesAreDumpedOnceAndOnlyWhileNoting) {
  NoteClass(hidden_);  // no dump running: ignored
  // Hidden is not in the hash table, so without an accepted note the dump cannot see it and stays
  // unfinished.
  EXPECT_FALSE(testing::RunClassDumpAttempts(guest_.base(), "Hidden", false, 1));
  testing::SetNoting(true);
  NoteClass(hidden_);
  NoteClass(dun_pawn_);  // also in the hash table
  NoteClass(dun_pawn_);
  EXPECT_TRUE(testing::RunClassDumpAttempts(guest_.base(), "Hidden,DunPawn", false, 1));
  EXPECT_EQ(Count("[Tolva dump] class Hidden extends None (outer None)"), 1);
  EXPECT_EQ(Count("[Tolva dump] class DunPawn extends Pawn (outer GamePkg)"), 1);
}

TEST_F(ClassDumpTest, StartsOnceAProcess) {
  StartClassDump(guest_.base(), "Dun*", false);
  StartClassDump(guest_.base(), "Pawn", false);
  // Called before the log is read, and it leaves the process ready for another dump. The missing
  // Pawn line shows that the second start did nothing.
  testing::ResetClassDump();
  EXPECT_EQ(Count("[Tolva dump] class DunPawn extends Pawn (outer GamePkg)"), 1);
  EXPECT_EQ(Count("[Tolva dump] class Pawn extends None (outer None)"), 0);
  // The dump has ended: notes are ignored again.
  NoteClass(hidden_);
  EXPECT_FALSE(testing::RunClassDumpAttempts(guest_.base(), "Hidden", false, 1));
}

}  // namespace
}  // namespace tolva::script
