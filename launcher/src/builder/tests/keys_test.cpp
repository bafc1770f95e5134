/*
 * Pins down the keys that decide whether a build output can be kept: which bytes are hashed and in
 * what order, how a dependency file is read, and when a stored key matches. Expected hashes are
 * worked out from plain strings with sha256_hex, so a change in the make-up of a key fails here.
 * The ObjectKey tests share a small generated folder and a system header; they write a dependency
 * file, change something and compare the new key with the earlier one.
 */
#include "builder/keys.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "builder/tests/fixture_kit.h"

namespace tolva::builder {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::read_text;
using testing::write_text;

TEST(Key, HashesTheFileThenZeroSeparatedTexts) {
  TempDir dir;
  write_text(dir.path / "empty", "");
  // Both zero bytes are there even when the texts are empty. The length is passed because a string
  // made from the literal alone would end at the first zero.
  EXPECT_EQ(key(dir.path / "empty", "", ""), sha256_hex(std::string("\0\0", 2)));
  write_text(dir.path / "h", "abc");
  // 16 is 3 + 1 + 3 + 1 + 8: the file, a zero, the command, a zero and the compiler text. The
  // zeros keep "ab", "c" from giving the same key as "a", "bc".
  EXPECT_EQ(key(dir.path / "h", "cmd", "clang 19"), sha256_hex(std::string("abc\0cmd\0clang 19", 16)));
  EXPECT_FALSE(key(dir.path / "missing", "", ""));
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// The kit's path is replaced inside words too, as after -I, so a kit moved to another folder keeps
// its keys.
TEST(KeyCommand, LeavesTheKitFolderOutOfTheKey) {
  std::vector<std::string> a = {"/opt/kit/bin/cc", "-I/opt/kit/include", "-o", "x"};
  std::vector<std::string> b = {"/home/p/kit/bin/cc", "-I/home/p/kit/include", "-o", "x"};
  EXPECT_EQ(key_command(a, "/opt/kit"), "{kit}/bin/cc -I{kit}/include -o x");
  EXPECT_EQ(key_command(a, "/opt/kit"), key_command(b, "/home/p/kit"));
}

TEST(GeneratedDependencies, ReadsTheWordsOfADependencyFile) {
  struct Case {
    std::string text;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"obj/a.cpp.o: /g/a.cpp \\\n  /g/a.h /g/b\\ c.h\n", {"/g/a.cpp", "/g/a.h", "/g/b c.h"}},
      {"t: /g/x\\#1.h /g/cost$$.h /g/back\\slash.h\r\n", {"/g/x#1.h", "/g/cost$.h", "/g/back\\slash.h"}},
      {"target /g/a.h", {"/g/a.h"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(generated_dependencies(c.text), c.words) << c.text;
}

class ObjectKey : public ::testing::Test {
 protected:
  void SetUp() override {
    gen = dir.path / "gen";
    write_text(gen / "a.cpp", "#include \"a.h\"\n");
    write_text(gen / "a.h", "int a;\n");
    write_text(gen / "sub/b.h", "int b;\n");
    write_text(dir.path / "system/vector", "// system\n");
  }
  void depfile(const std::string& deps) { write_text(dir.path / "a.d", "obj/a.cpp.o: " + deps + "\n"); }
  // A key that cannot be computed fails the test here and gives "", so the comparison that follows
  // can still run.
  std::string compute() {
    auto k = object_key(gen / "a.cpp", dir.path / "a.d", gen, "cmd", "pch");
    EXPECT_TRUE(k) << k.error();
    return k.value_or("");
  }
  TempDir dir;
  fs::path gen;
};

TEST_F(ObjectKey, FeedsEachGeneratedHeaderOnceAndNothingOutsideTheGeneratedFolder) {
  EXPECT_FALSE(object_key(gen / "a.cpp", dir.path / "a.d", gen, "cmd", "pch"));  // not compiled yet

  auto a = (gen / "a.cpp").string(), h = (gen / "a.h").string(), sys = (dir.path / "system/vector").string();
  depfile(a + " " + h);
  auto once = compute();
  // Neither the repeated header nor the system header may change the key.
  depfile(a + " " + h + " " + h + " " + sys);
  EXPECT_EQ(compute(), once);

  write_text(dir.path / "system/vector", "// a newer system header\n");
  EXPECT_EQ(compute(), once);
  write_text(gen / "a.h", "int a = 2;\n");
  EXPECT_NE(compute(), once);
}

// Paths are told apart by how they are written, not by the file they lead to, so gen/a.h and
// gen/sub/../a.h both go in and the key changes.
TEST_F(ObjectKey, PathsThatNameOneHeaderDifferentlyAreFedTwice) {
  auto a = (gen / "a.cpp").string(), h = (gen / "a.h").string(), dotted = (gen / "sub/../a.h").string();
  depfile(a + " " + h);
  auto single = compute();
  depfile(a + " " + h + " " + dotted);
  EXPECT_NE(compute(), single);
}

// Whether a word lies inside is decided after its . and .. are worked out, so
// system/../gen/sub/b.h counts and gen/../system/vector does not. What goes into the key is the
// word as it was written, followed by the bytes of its file.
TEST_F(ObjectKey, FeedsWhatLiesInsideTheGeneratedFolderNameByNameHoweverTheWordIsWritten) {
  const std::string g = gen.string(), a = g + "/a.cpp";
  write_text(dir.path / "gen2/a.h", "int other;\n");
  write_text(dir.path / "system/.hidden.h", "// system\n");
  // Each word and whether its bytes go into the key.
  const std::pair<std::string, bool> words[] = {
      {g + "/a.h", true},
      {g + "//sub/b.h", true},
      {g + "/./a.h", true},
      {g + "/sub/../a.h", true},
      {g + "/sub/../../gen/sub/b.h", true},
      {"/.." + g + "/a.h", true},
      {dir.path.string() + "/system/../gen/sub/b.h", true},
      {dir.path.string() + "/gen2/a.h", false},   // a sibling whose name starts alike
      {g + "/../system/vector", false},
      {dir.path.string() + "/system/.hidden.h", false},
      {"gen/a.h", false},  // relative, the folder is not
      {"../gen/a.h", false},
      {g + "/./a.cpp", true},  // the source, written apart: not the source's path
      {a, false},              // the source itself
  };
  std::string text = a;
  for (const auto& [word, fed] : words) text += " \\\n  " + word;
  depfile(text);

  std::vector<std::string> fed;
  for (const auto& [word, in] : words)
    if (in) fed.push_back(word);
  // Paths compare part by part, not character by character: gen/a.h comes before gen//sub/b.h,
  // while plain strings would sort the other way round. The dependency file's own order has no
  // effect on the key.
  std::ranges::sort(fed, [](const std::string& x, const std::string& y) { return fs::path(x) < fs::path(y); });
  // The source comes first, then the command and the header key, then the headers, with nothing
  // between them.
  std::string bytes = read_text(gen / "a.cpp") + "cmd" + "pch";
  for (const auto& word : fed) bytes += word + read_text(word);
  EXPECT_EQ(compute(), sha256_hex(bytes));
}

TEST_F(ObjectKey, DependsOnTheSourceTheCommandAndTheHeaderKey) {
  depfile((gen / "a.cpp").string());
  auto base = compute();
  EXPECT_NE(object_key(gen / "a.cpp", dir.path / "a.d", gen, "cmd2", "pch").value(), base);
  EXPECT_NE(object_key(gen / "a.cpp", dir.path / "a.d", gen, "cmd", "pch2").value(), base);
  write_text(gen / "a.cpp", "int changed;\n");
  EXPECT_NE(compute(), base);
  // A listed header that no longer exists gives no key at all, not a key that leaves it out.
  depfile((gen / "a.cpp").string() + " " + (gen / "gone.h").string());
  EXPECT_FALSE(object_key(gen / "a.cpp", dir.path / "a.d", gen, "cmd", "pch"));
}

TEST(UpToDate, NeedsTheOutputAndExactlyItsKey) {
  TempDir dir;
  auto out = dir.path / "a.cpp.o";
  // ".key" is added to the full name and does not replace the extension.
  EXPECT_EQ(key_file(out), dir.path / "a.cpp.o.key");
  write_text(key_file(out), "k");
  EXPECT_FALSE(up_to_date(out, "k"));  // no output
  write_text(out, "obj");
  EXPECT_TRUE(up_to_date(out, "k"));
  // The stored key is compared byte for byte, so even a newline at its end makes the output out of
  // date.
  write_text(key_file(out), "k\n");
  EXPECT_FALSE(up_to_date(out, "k"));
  fs::remove(key_file(out));
  EXPECT_FALSE(up_to_date(out, "k"));
}

}  // namespace
}  // namespace tolva::builder
