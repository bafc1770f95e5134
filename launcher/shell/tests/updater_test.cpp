/*
 * Runs the updater against a loopback update service and a throwaway install folder, checking both
 * the results and what is left on disk. Fixture joins the service, a key pair and a folder with an
 * old program and kit; a test publishes something through the server, then asks Fixture for an
 * Updater. check() has to come before download(), verify() and install(), which work on the
 * release it found. Refusals are told apart by a fragment of the error text. The recovery test
 * needs no server: it lays out folders by hand and calls recover_install().
 */
#include "shell/updater.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "shell/tests/update_server.h"

namespace tolva::shell {
namespace {

namespace fs = std::filesystem;
using namespace fake_updates;

// A temporary folder, removed with its contents at the end of scope. mkdtemp() writes the chosen
// name over the X's, so it needs the string's own writable buffer.
struct Folder {
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "tolva-updater-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~Folder() { fs::remove_all(path); }
  fs::path path;
};

// The stream is a temporary that dies with its statement, so the file is closed before the
// function returns.
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so comparing with the expected text also
// catches a missing file.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Fixture {
  Fixture() {
    write(installed.path / "tolva-launcher", "old program");
    write(installed.path / "resources/kit/kit.json", "old kit");
  }
  // Each call gives a fresh Updater that has checked nothing yet, set up with this fixture's
  // public key.
  Updater updater(const std::string& running = "0.6.14") {
    auto made = Updater::make({.endpoint = server.endpoint(), .pubkey = key.public_text(), .running = running,
                               .program = installed.path / "tolva-launcher"});
    EXPECT_TRUE(made) << made.error();
    return std::move(*made);
  }
  Server server;
  KeyPair key;
  Folder installed;
};

const auto kNewPackage = package({{"tolva-launcher", "new program"}, {"resources/", ""},
                                  {"resources/kit/kit.json", "new kit"}});

TEST(Updater, OffersOnlyANewerReleaseWithItsNotes) {
  Fixture s;
  struct Case {
    std::string offered;
    std::optional<std::string> notes;
    bool found;
  };
  // The candidate 0.6.15-rc.1 is found because its patch number 15 already beats 14; the
  // pre-release part would matter only against another 0.6.15.
  const Case cases[] = {
      {"0.6.15", "- Faster builds", true}, {"0.7.0", std::nullopt, true}, {"0.6.14", "- Same", false},
      {"0.6.13", "- Older", false},       {"0.6.15-rc.1", "- Candidate", true},
  };
  for (const auto& c : cases) {
    s.server.offer(c.offered, kNewPackage, s.key, c.notes);
    auto u = s.updater();
    auto found = u.check();
    ASSERT_TRUE(found) << found.error();
    // There are two layers: the outer result says whether the check worked, the inner optional
    // whether it found something newer. Being up to date is a success with nothing inside.
    ASSERT_EQ(found->has_value(), c.found) << c.offered;
    if (!c.found) continue;
    EXPECT_EQ((*found)->version, c.offered);
    EXPECT_EQ((*found)->current_version, "0.6.14");
    EXPECT_EQ((*found)->body, c.notes);
  }
}

TEST(Updater, ReportsAReleaseDescriptionItCannotUseAsAnError) {
  Fixture s;
  struct Case {
    std::string body;
    int status;
    std::string says;
  };
  // The plain http address comes with an empty signature, yet the complaint expected is about the
  // address. A platform that is not a text counts as no match, while a url or signature of the
  // wrong type in the matching build is an error of its own.
  const Case cases[] = {
      {"{}", 404, "answered 404"},
      {"not json", 200, "cannot be read"},
      {R"({"version":"one"})", 200, "cannot be read"},
      {R"({"version":"0.7.0","builds":[]})", 200, "no build for linux-amd64"},
      {R"({"version":"0.7.0","builds":[{"platform":"linux-amd64","url":"http://example.com/p.tgz","signature":""}]})",
       200, "not at an https address"},
      {R"({"version":"0.7.0","builds":[{"platform":"linux-amd64","url":"https://example.com/p.tgz","signature":"AA=="}]})",
       200, "no valid signature"},
      {R"({"version":"0.7.0","builds":[{"platform":7,"url":"https://example.com/p.tgz","signature":"AA=="}]})", 200,
       "no build for linux-amd64"},
      {R"({"version":"0.7.0","builds":[{"platform":"linux-amd64","url":["https://example.com/p.tgz"],"signature":""}]})",
       200, "url or signature is not a text"},
      {R"({"version":"0.7.0","builds":[{"platform":"linux-amd64","url":"https://example.com/p.tgz","signature":null}]})",
       200, "url or signature is not a text"},
  };
  for (const auto& c : cases) {
    s.server.set_latest(c.body, c.status);
    auto u = s.updater();
    auto found = u.check();
    ASSERT_FALSE(found) << c.body;
    EXPECT_NE(found.error().find(c.says), std::string::npos) << found.error();
  }
  // Nothing is expected to listen on port 1, so the connection fails. make() still has to succeed:
  // an unreachable service is reported by check().
  auto unreachable = Updater::make({.endpoint = "http://127.0.0.1:1/launcher-updates/latest.json",
                                    .pubkey = s.key.public_text(), .running = "0.6.14", .program = "/x"});
  ASSERT_TRUE(unreachable);
  auto found = unreachable->check();
  ASSERT_FALSE(found);
  EXPECT_NE(found.error().find("could not be reached"), std::string::npos) << found.error();
}

TEST(Updater, RefusesPlainAddressesAndKeysItCannotUse) {
  Fixture s;
  EXPECT_FALSE(Updater::make({.endpoint = "http://updates.example/launcher-updates/latest.json",
                              .pubkey = s.key.public_text(), .running = "0.6.14", .program = "/x"}));
  EXPECT_FALSE(Updater::make({.endpoint = s.server.endpoint(), .pubkey = "AAAA", .running = "0.6.14", .program = "/x"}));
  // A user-info part names no host: the host is what follows the "@".
  EXPECT_FALSE(Updater::make({.endpoint = "http://localhost:1@updates.example/latest.json",
                              .pubkey = s.key.public_text(), .running = "0.6.14", .program = "/x"}));
}

TEST(Updater, DownloadsInPiecesAndReportsEachWithTheAnnouncedSize) {
  Fixture s;
  std::vector<std::uint8_t> big(10000);
  // Pieces of 1000 bytes start with different values, 0 for the first and 88 for the second (7000
  // mod 256), so a lost or swapped piece shows in the comparison.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = std::uint8_t(i * 7);
  for (bool with_length : {true, false}) {
    s.server.offer("0.6.15", big, s.key, std::nullopt);
    s.server.set_pieces(1000, with_length);
    auto u = s.updater();
    ASSERT_TRUE(u.check());
    std::size_t sum = 0;
    std::vector<std::optional<std::uint64_t>> totals;
    auto got = u.download([&](std::size_t n, std::optional<std::uint64_t> total) {
      sum += n;
      totals.push_back(total);
    });
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, big);
    EXPECT_EQ(sum, big.size());
    ASSERT_FALSE(totals.empty());
    // A chunked answer announces no length, so the total must then be empty in each report.
    for (const auto& t : totals) EXPECT_EQ(t, with_length ? std::optional<std::uint64_t>(10000) : std::nullopt);
    EXPECT_TRUE(u.verify(*got));
  }
  // The last round's offer still stands, so the check succeeds and the failure belongs to the
  // download alone.
  s.server.set_package_status(500);
  auto u = s.updater();
  ASSERT_TRUE(u.check());
  auto failed = u.download({});
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("answered 500"), std::string::npos);
}

TEST(Updater, InstallsOnlyASignedPackageAndKeepsTheOldLauncherOnAnyFailure) {
  Fixture s;
  const fs::path program = s.installed.path / "tolva-launcher";
  KeyPair stranger;
  struct Case {
    std::string name;
    std::vector<std::uint8_t> bytes;
    bool signed_by_us;
    std::string says;
  };
  // Only the first case has the wrong signature; the others are properly signed, so their refusal
  // has to come from the package's content. The second also holds a program, which must not be
  // installed on its own.
  const Case cases[] = {
      {"another key", kNewPackage, false, "does not verify"},
      {"leaves the package", package({{"tolva-launcher", "x"}, {"../evil", "x"}}), true, "unexpected entry"},
      {"absolute path", package({{"/tmp/evil", "x"}}), true, "unexpected entry"},
      {"no program", package({{"resources/", ""}, {"resources/a", "x"}}), true, "holds no program"},
      {"not a tar", {1, 2, 3, 4}, true, "update package"},
  };
  for (const auto& c : cases) {
    s.server.offer("0.6.15", c.bytes, c.signed_by_us ? s.key : stranger, std::nullopt);
    auto u = s.updater();
    ASSERT_TRUE(u.check());
    auto bytes = u.download({});
    // Even the stranger's package downloads without an error; it is install() that must refuse it.
    ASSERT_TRUE(bytes);
    auto installed = u.install(*bytes);
    ASSERT_FALSE(installed) << c.name;
    EXPECT_NE(installed.error().find(c.says), std::string::npos) << c.name << ": " << installed.error();
    EXPECT_EQ(read(program), "old program") << c.name;
    EXPECT_EQ(read(s.installed.path / "resources/kit/kit.json"), "old kit") << c.name;
    EXPECT_FALSE(fs::exists(s.installed.path.parent_path() / "evil"));
    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(s.installed.path)) left.push_back(e.path().filename());
    EXPECT_EQ(left.size(), 2u) << c.name;  // no temporary folder stays behind
  }

  // A package changed after signing never gets unpacked.
  s.server.offer("0.6.15", kNewPackage, s.key, std::nullopt);
  auto u = s.updater();
  ASSERT_TRUE(u.check());
  auto bytes = u.download({});
  ASSERT_TRUE(bytes);
  auto tampered = *bytes;
  // One flipped bit has to be enough. install() gets the changed bytes as well, so it must refuse
  // them itself and not rely on the caller having asked verify().
  tampered[tampered.size() / 2] ^= 1;
  EXPECT_FALSE(u.verify(tampered));
  EXPECT_FALSE(u.install(tampered));
  EXPECT_EQ(read(program), "old program");

  // The refused attempt must leave the updater usable: the same object now installs the untouched
  // bytes.
  auto installed = u.install(*bytes);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(*installed, program);
  EXPECT_EQ(read(program), "new program");
  EXPECT_EQ(read(s.installed.path / "resources/kit/kit.json"), "new kit");
  EXPECT_EQ(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
}

// What an install killed part-way leaves beside the program, and what the
// next start makes of it: the launcher whose program is in place, with its
// own resources, and no work folder.
TEST(Updater, RecoversAnInstallCutShortToTheLauncherWhoseProgramIsInPlace) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;  // under the install folder; "" content: a folder
    std::string program, kit;
  };
  const std::string work = ".tolva-update-Ab12Cd/";
  // The cases follow the swap: the old resources move to resources.old, the new ones move in, and
  // the program goes last. In the fourth, the new kit sits beside the old program, so the old kit
  // must come back; in the fifth, the program has already left new/, so the new kit stays.
  const Case cases[] = {
      {"cut in the unpacking",
       {{"tolva-launcher", "old program"}, {"resources/kit/kit.json", "old kit"},
        {work + "unpacking/tolva-launcher", "new program"}},
       "old program", "old kit"},
      {"unpacked, nothing swapped",
       {{"tolva-launcher", "old program"}, {"resources/kit/kit.json", "old kit"},
        {work + "new/tolva-launcher", "new program"}, {work + "new/resources/kit/kit.json", "new kit"}},
       "old program", "old kit"},
      {"the old resources set aside",
       {{"tolva-launcher", "old program"}, {work + "swapping", "mark"}, {work + "resources.old/kit/kit.json", "old kit"},
        {work + "new/tolva-launcher", "new program"}, {work + "new/resources/kit/kit.json", "new kit"}},
       "old program", "old kit"},
      {"the new resources in place, the old program still",
       {{"tolva-launcher", "old program"}, {"resources/kit/kit.json", "new kit"}, {work + "swapping", "mark"},
        {work + "resources.old/kit/kit.json", "old kit"}, {work + "new/tolva-launcher", "new program"}},
       "old program", "old kit"},
      {"the new program in place",
       {{"tolva-launcher", "new program"}, {"resources/kit/kit.json", "new kit"}, {work + "swapping", "mark"},
        {work + "resources.old/kit/kit.json", "old kit"}, {work + "new/", ""}},
       "new program", "new kit"},
  };
  for (const auto& c : cases) {
    Folder installed;
    for (const auto& [name, text] : c.files) {
      if (text.empty()) fs::create_directories(installed.path / name);
      else write(installed.path / name, text);
    }
    ASSERT_TRUE(recover_install(installed.path / "tolva-launcher")) << c.name;
    EXPECT_EQ(read(installed.path / "tolva-launcher"), c.program) << c.name;
    EXPECT_EQ(read(installed.path / "resources/kit/kit.json"), c.kit) << c.name;
    EXPECT_FALSE(fs::exists(installed.path / work)) << c.name;
    // Recovery must also succeed, and change nothing, when there is no work folder left to recover
    // from.
    ASSERT_TRUE(recover_install(installed.path / "tolva-launcher")) << c.name << ": again";
    EXPECT_EQ(read(installed.path / "resources/kit/kit.json"), c.kit) << c.name;
  }
}

TEST(Updater, NeedsACheckBeforeItDownloads) {
  Fixture s;
  auto u = s.updater();
  // With no check made there is no release to fetch or to verify against, so both calls must fail.
  EXPECT_FALSE(u.download({}));
  EXPECT_FALSE(u.verify({}));
}

}  // namespace
}  // namespace tolva::shell
