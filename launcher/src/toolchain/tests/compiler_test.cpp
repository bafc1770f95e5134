/*
 * Checks how a compiler is found, judged and reported, mostly with shell scripts in place of
 * clang; one test uses the machine's own. Tests that need files build them under a TempDir and
 * pass its folders as the search path or in a System, so the search does not depend on the PATH of
 * whoever runs them. The later tests count runs of the script or of the probe to show when a kept
 * answer is used and when it is dropped.
 */
#include "toolchain/compiler.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "toolchain/status.h"
#include "toolchain/tests/fake_tools.h"

namespace tolva::toolchain {
namespace {

namespace fs = std::filesystem;
using testing::fake_compiler;
using testing::TempDir;
using testing::write_script;

struct Fake {
  std::string dir;  // folder under the temporary root
  std::string name;
  std::string line;
  int status = 0;
};

// The major decides between names, but a name is settled by the first folder that has it: with
// a:b, clang++ 17 in a hides clang++ 20 in b. The search sets no minimum, so 16.0.6 and 17.0.0 are
// returned here; refusing them is left to judge(). clang++-17 is not among the names it looks for.
TEST(FindCompiler, PicksTheHighestMajorAndTheLaterCandidateOnATie) {
  struct Case {
    std::string what;
    std::vector<Fake> fakes;
    std::string path;  // folders, colon-separated
    std::optional<std::string> want_label;
    std::string want_program;  // dir/name
  };
  const Case cases[] = {
      {"a numbered clang beats an older plain one",
       {{"a", "clang++", "clang version 17.0.1"}, {"a", "clang++-19", "clang version 19.1.7"}},
       "a", "clang 19.1.7", "a/clang++-19"},
      {"equal majors: the later candidate",
       {{"a", "clang++", "clang version 18.1.3"}, {"a", "clang++-18", "clang version 18.1.8"}},
       "a", "clang 18.1.8", "a/clang++-18"},
      {"a distribution's line keeps only the version word",
       {{"a", "clang++", "Debian clang version 16.0.6 (15+b1) (built by the packager)"}},
       "a", "clang 16.0.6", "a/clang++"},
      {"Apple's vendor",
       {{"a", "clang++", "Apple clang version 15.0.0 (clang-1500.0.40.1)"}},
       "a", "Apple clang 15.0.0", "a/clang++"},
      {"a leading plus in the major",
       {{"a", "clang++", "clang version +19.2"}}, "a", "clang +19.2", "a/clang++"},
      {"the first folder holding a name gives it",
       {{"a", "clang++", "clang version 17.0.0"}, {"b", "clang++", "clang version 20.1.0"}},
       "a:b", "clang 17.0.0", "a/clang++"},
      {"a failing, a foreign and an unparsable candidate are skipped",
       {{"a", "clang++", "clang version 21.0.0", 1},
        {"a", "clang++-25", "g++ (Debian 12.2.0-14) 12.2.0"},
        {"a", "clang++-24", "clang version x.1"},
        {"a", "clang++-23", "clang version "},
        {"a", "clang++-20", "clang version 20.1.2"}},
       "a", "clang 20.1.2", "a/clang++-20"},
      {"only unknown names", {{"a", "clang", "clang version 19.1.0"}, {"a", "clang++-17", "clang version 17.0.0"}},
       "a", std::nullopt, ""},
      {"an empty search path folder is skipped", {{"b", "clang++-19", "clang version 19.1.0"}}, ":b",
       "clang 19.1.0", "b/clang++-19"},
  };
  for (const auto& c : cases) {
    TempDir root;
    for (const auto& f : c.fakes) fake_compiler(root / f.dir / f.name, f.line, f.status);
    std::string path;
    // Puts the temporary root before each folder and keeps empty entries. For ":b", start 0 gives
    // an empty entry, then start 1 adds the colon and the full path of b, so the search does meet
    // an empty first folder. On the last entry end is npos, and substr stops at the end of the
    // string.
    for (std::size_t start = 0;;) {
      auto end = c.path.find(':', start);
      auto dir = c.path.substr(start, end - start);
      if (start) path += ':';
      path += dir.empty() ? "" : (root / dir).string();
      if (end == std::string::npos) break;
      start = end + 1;
    }
    auto found = find_compiler(path);
    ASSERT_EQ(found.has_value(), c.want_label.has_value()) << c.what;
    if (!found) continue;
    EXPECT_EQ(found->label, *c.want_label) << c.what;
    EXPECT_EQ(found->command, std::vector<std::string>{(root / c.want_program).string()}) << c.what;
  }
}

TEST(FindCompiler, ReadsTheVersionFromStandardErrorAndDropsACarriageReturn) {
  TempDir root;
  // The doubled backslashes leave \r and \n for the shell's printf to turn into bytes. The label
  // has to end before the carriage return, and the Target line must not reach it.
  write_script(root / "clang++", "printf 'clang version 19.1.0\\r\\nTarget: x86_64\\r\\n' >&2\n");
  auto found = find_compiler(root.path().string());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->label, "clang 19.1.0");
  EXPECT_EQ(found->major, 19u);
  EXPECT_FALSE(find_compiler(std::nullopt));
}

TEST(Judge, RefusesOldCompilersAndReportsTheProbe) {
  const Compiler old{{"/x/clang++-16"}, "clang 16.0.6", 16};
  const Compiler fresh{{"/x/clang++-18"}, "clang 18.1.8", 18};
  // Fails the test if called: a compiler below 18 is refused on its major alone, before the probe
  // is run.
  auto never = [](const Compiler&) -> std::expected<void, std::string> { ADD_FAILURE(); return {}; };
  auto fails = [](const Compiler&) -> std::expected<void, std::string> { return std::unexpected("no <atomic>"); };
  auto passes = [](const Compiler&) -> std::expected<void, std::string> { return {}; };
  EXPECT_EQ(judge(old, never), std::unexpected(std::string("clang 16.0.6 is older than clang 18")));
  // The probe's text comes back unchanged as the error; on success the value is the label, which
  // described() then reports as the version.
  EXPECT_EQ(judge(fresh, fails), std::unexpected(std::string("no <atomic>")));
  EXPECT_EQ(judge(fresh, passes), "clang 18.1.8");
}

// The script's sixth argument is the output path, after -std=gnu++23, -x, c++, - and -o. Creating
// that file leaves something in the probe's folder, so the check that the folder is gone covers
// one that was not empty.
TEST(Probe, CompilesTheProgramFromStandardInputInAPrivateFolder) {
  TempDir root;
  // Records its arguments, input and niceness, and writes the program where it is told.
  write_script(root / "clang++", "echo \"$@\" > " + (root / "args").string() + "\ncat > " +
                                     (root / "input").string() + "\nnice > " + (root / "nice").string() +
                                     "\ntouch \"$6\"\nexit 0\n");
  const Compiler c{{(root / "clang++").string()}, "clang 19.1.0", 19};
  // The probe is to run 10 steps nicer than this process, capped at 19, the highest niceness: a
  // start at 0 gives 10, one at 12 gives 19.
  ASSERT_TRUE(probe(c));
  // Beside the launcher's start, below its windows.
  EXPECT_EQ(testing::read_file(root / "nice"), std::to_string(std::min(19, ::getpriority(PRIO_PROCESS, 0) + 10)) + "\n");
  auto args = testing::read_file(root / "args");
  EXPECT_TRUE(args.starts_with("-std=gnu++23 -x c++ - -o ")) << args;
  // The prefix checked above is 25 characters long and echo adds a newline at the end, so the path
  // is the size - 26 characters between them.
  fs::path output(args.substr(25, args.size() - 26));
  EXPECT_EQ(output.filename(), "probe");
  EXPECT_TRUE(output.parent_path().filename().string().starts_with("tolva-compiler-probe-"));
  EXPECT_FALSE(fs::exists(output.parent_path())) << "the probe folder is removed";
  auto input = testing::read_file(root / "input");
  EXPECT_EQ(input.size(), 198u);
  EXPECT_TRUE(input.starts_with("#include <atomic>\n#include <string_view>\n#include <unordered_map>\nint main()"));
}

TEST(Probe, FailsWithTheFirstThreeErrorLines) {
  TempDir root;
  // Reads its input to the end before failing. Of the four error lines three are kept and joined
  // by spaces, so e4 is dropped.
  write_script(root / "clang++", "cat >/dev/null\nprintf 'e1: no atomic\\ne2\\ne3\\ne4\\n' >&2\nexit 1\n");
  write_script(root / "quiet", "exit 1\n");
  EXPECT_EQ(probe({{(root / "clang++").string()}, "clang 18.1.0", 18}),
            std::unexpected(std::string("e1: no atomic e2 e3")));
  EXPECT_EQ(probe({{(root / "quiet").string()}, "clang 18.1.0", 18}), std::unexpected(std::string()));
  auto missing = probe({{(root / "absent").string()}, "clang 18.1.0", 18});
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("os error"), std::string::npos) << missing.error();
}

// The machine's own compilers: Debian 12's clang 14 is refused, clang 19 builds the probe.
TEST(Status, RefusesTheRealClang14AndAcceptsClang19) {
  // Set by the build. A CMake search that finds nothing leaves a value ending in NOTFOUND, hence
  // that check beside the one for empty; either way the test is skipped, not failed.
  const std::string clang14 = TOLVA_TEST_CLANG14, clang19 = TOLVA_TEST_CLANG19;
  if (clang14.empty() || clang14.ends_with("NOTFOUND")) GTEST_SKIP() << "clang++-14 is not installed";
  if (clang19.empty() || clang19.ends_with("NOTFOUND")) GTEST_SKIP() << "clang++-19 is not installed";
  TempDir old_dir, new_dir;
  fs::create_symlink(clang14, old_dir / "clang++-14");
  // The plain name is one the search looks for; with clang 14 behind it the compiler is found and
  // then refused, rather than not found at all.
  fs::create_symlink(clang14, old_dir / "clang++");
  fs::create_symlink(clang19, new_dir / "clang++-19");
  System old_system{old_dir.path().string(), old_dir / "no-os-release", old_dir / "no-ostree"};

  nlohmann::ordered_json missing = status(old_system);
  ASSERT_EQ(missing["status"], "missing") << missing.dump();
  const std::string label = missing["found"];
  EXPECT_TRUE(label.starts_with("clang 14.")) << label;
  EXPECT_EQ(missing["problem"], label + " is older than clang 18");

  nlohmann::ordered_json ready = status({new_dir.path().string(), old_system.os_release, old_system.ostree_booted});
  ASSERT_EQ(ready["status"], "ready") << ready.dump();
  EXPECT_TRUE(ready["version"].get<std::string>().starts_with("clang 19.")) << ready.dump();
  EXPECT_EQ(ready.size(), 2u);
  EXPECT_TRUE(compiler(new_dir.path().string()));
  EXPECT_FALSE(compiler(old_dir.path().string()));
}

TEST(Status, ACompilerThatFailsTheProbeIsFoundButMissing) {
  TempDir root;
  // A clang 19 whose standard library lacks the headers.
  write_script(root / "bin" / "clang++-19",
               "[ \"$1\" = --version ] && { echo 'Ubuntu clang version 19.1.1 (1ubuntu1)'; exit 0; }\n"
               "cat >/dev/null\necho \"<stdin>:1:10: fatal error: 'atomic' file not found\" >&2\n"
               "echo '    1 | #include <atomic>' >&2\necho '      |          ^~~~~~~~' >&2\necho '1 error generated.' >&2\n"
               "exit 1\n");
  std::ofstream(root / "os-release") << "ID=ubuntu\n";
  nlohmann::ordered_json j = status({(root / "bin").string(), root / "os-release", root / "none"});
  // Four error lines, three kept: the indentation of the second and third survives the joining, so
  // one space plus four stand before "1 |", and the closing count line is dropped. The bin folder
  // has no pkexec, which makes the method manual while the instruction still gives apt's command.
  EXPECT_EQ(j.dump(),
            R"({"status":"missing","found":"clang 19.1.1","problem":"<stdin>:1:10: fatal error: 'atomic' file not found )"
            R"(    1 | #include <atomic>       |          ^~~~~~~~","install":{"kind":"manual"},)"
            R"("manual":"sudo apt-get install -y clang lld build-essential libspdlog-dev libfmt-dev libtomlplusplus-dev libimgui-dev libstb-dev libsdl2-dev libfontconfig-dev libcurl4-openssl-dev libssl-dev","manualNote":null,"installerRunning":false})");
}

TEST(Status, MissingWithoutASearchPath) {
  TempDir root;
  nlohmann::ordered_json j = status({std::nullopt, root / "none", root / "none"});
  EXPECT_EQ(j.dump(),
            R"({"status":"missing","found":null,"problem":null,"install":{"kind":"manual"},)"
            R"("manual":"Install clang 18 or newer with your distribution's package manager",)"
            R"("manualNote":null,"installerRunning":false})");
}

TEST(FindCompilerKept, RunsTheCompilerAgainOnlyWhenTheSearchWouldFindAnother) {
  TempDir root;
  const auto runs = root / "runs";
  // Each run adds the four bytes of "run" and its newline to one shared file, so the size divided
  // by 4 counts the runs of all these compilers together.
  auto counted = [&](const fs::path& file, const std::string& version) {
    write_script(file, "echo run >> '" + runs.string() + "'\necho 'clang version " + version + "'\n");
  };
  auto runs_so_far = [&] { return testing::read_file(runs).size() / 4; };
  const std::string path = (root / "bin").string();
  EXPECT_FALSE(find_compiler_kept(path));
  counted(root / "bin" / "clang++-19", "19.1.7");
  EXPECT_EQ(find_compiler_kept(path)->label, "clang 19.1.7");
  EXPECT_EQ(find_compiler_kept(path)->label, "clang 19.1.7");
  EXPECT_EQ(runs_so_far(), 1u);

  // Replaced in place as a package manager does, a new one beside it, another search path.
  counted(root / "upgrade", "19.1.8");
  fs::rename(root / "upgrade", root / "bin" / "clang++-19");
  EXPECT_EQ(find_compiler_kept(path)->label, "clang 19.1.8");
  counted(root / "bin" / "clang++-20", "20.1.0");
  EXPECT_EQ(find_compiler_kept(path)->label, "clang 20.1.0");
  EXPECT_EQ(find_compiler_kept(path + ":" + (root / "more").string())->label, "clang 20.1.0");
  // One run for 19.1.7, one after the rename, then two each for the added file and for the longer
  // path, as both compilers are asked again: 6 in all.
  EXPECT_EQ(runs_so_far(), 1u + 1 + 2 + 2);
  fs::remove(root / "bin" / "clang++-20");
  fs::remove(root / "bin" / "clang++-19");
  EXPECT_FALSE(find_compiler_kept(path));
  EXPECT_FALSE(find_compiler_kept(std::nullopt));
}

TEST(StatusCache, JudgesOncePerCompilerFileAndKeyUntilAskedAfresh) {
  TempDir root;
  fake_compiler(root / "bin" / "clang++-19", "clang version 19.1.7");
  std::ofstream(root / "os-release") << "ID=debian\n";
  const System system{(root / "bin").string(), root / "os-release", root / "none"};
  int runs = 0;
  bool passes = true;
  // Counts probe runs, not version queries. Flipping passes alters the verdict without touching a
  // file the fingerprint could notice.
  const Probe counted = [&](const Compiler&) -> std::expected<void, std::string> {
    ++runs;
    if (passes) return {};
    return std::unexpected("ld.lld: not found");
  };
  StatusCache cache;
  auto ask = [&](const std::string& key, bool fresh = false) {
    return nlohmann::ordered_json(cache.status(system, key, counted, fresh)).dump();
  };
  const std::string ready = R"({"status":"ready","version":"clang 19.1.7"})";

  EXPECT_EQ(ask("kit A"), ready);
  EXPECT_EQ(ask("kit A"), ready);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(ask("kit B"), ready);  // another kit build key
  EXPECT_EQ(ask("kit A"), ready);
  EXPECT_EQ(runs, 2);

  // Check again sees what changed outside any compiler file, and keeps that.
  passes = false;
  // Still ready though the probe would now fail: neither a file nor the key has changed, so the
  // kept verdict answers.
  EXPECT_EQ(ask("kit A"), ready);
  const auto unusable = ask("kit A", true);
  EXPECT_NE(unusable.find(R"("found":"clang 19.1.7","problem":"ld.lld: not found")"), std::string::npos) << unusable;
  // The forced verdict has replaced the old one under the same key, so an ordinary call now
  // returns it without a fourth run.
  EXPECT_EQ(ask("kit A"), unusable);
  EXPECT_EQ(runs, 3);

  // A compiler replaced in place, or a new one on the path, is judged anew.
  passes = true;
  fake_compiler(root / "upgrade", "clang version 19.1.8");
  fs::rename(root / "upgrade", root / "bin" / "clang++-19");  // as a package manager replaces it
  EXPECT_EQ(ask("kit A"), R"({"status":"ready","version":"clang 19.1.8"})");
  fake_compiler(root / "bin" / "clang++-20", "clang version 20.1.0");
  EXPECT_EQ(ask("kit A"), R"({"status":"ready","version":"clang 20.1.0"})");
  EXPECT_EQ(runs, 5);

  cache.forget();
  EXPECT_EQ(ask("kit A"), R"({"status":"ready","version":"clang 20.1.0"})");
  EXPECT_EQ(runs, 6);
}

TEST(StatusCache, WithoutACompilerAnswersMissingAndSeesOneInstalledLater) {
  TempDir root;
  // The bin folder is absent at first and comes with the script, which changes the fingerprint and
  // so sets the kept "not found" aside.
  const System system{(root / "bin").string(), root / "none", root / "none"};
  int runs = 0;
  const Probe counted = [&](const Compiler&) -> std::expected<void, std::string> {
    ++runs;
    return {};
  };
  StatusCache cache;
  EXPECT_FALSE(cache.status(system, "", counted).ready());
  EXPECT_FALSE(cache.status(system, "", counted).ready());
  fake_compiler(root / "bin" / "clang++", "clang version 18.1.3");
  EXPECT_EQ(cache.status(system, "", counted).version, "clang 18.1.3");
  // The first two calls had no compiler to probe.
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace tolva::toolchain
