#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include <fmt/format.h>

#include "builder/state.h"
#include "diagnostics/redact.h"
#include "rex/logging.h"
#include "diagnostics/bundle.h"
#include "diagnostics/tests/fixture.h"

namespace tolva::diagnostics {
namespace {

using namespace testing;
using Files = std::vector<std::pair<std::string, std::string>>;

// The archive's files in order, read back with the ZIP reader.
Files unzip(const fs::path& zip) {
  Files files;
  std::unique_ptr<struct archive, decltype(&archive_read_free)> a(archive_read_new(), &archive_read_free);
  archive_read_support_format_zip(a.get());
  if (archive_read_open_filename(a.get(), zip.c_str(), 65536) != ARCHIVE_OK) return files;
  archive_entry* entry;
  while (archive_read_next_header(a.get(), &entry) == ARCHIVE_OK) {
    std::string text;
    char buffer[65536];
    la_ssize_t n;
    while ((n = archive_read_data(a.get(), buffer, sizeof buffer)) > 0) text.append(buffer, n);
    files.emplace_back(archive_entry_pathname(entry), text);
  }
  return files;
}

struct CentralEntry {
  std::string name;
  std::uint16_t method, time, date;
};

std::uint32_t le(const std::string& s, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

// The central directory as it stands in the file.
std::vector<CentralEntry> central_directory(const fs::path& zip) {
  const std::string bytes = read_file(zip);
  std::vector<CentralEntry> out;
  auto end = bytes.rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos) return out;
  std::size_t at = le(bytes, end + 16, 4);
  for (std::uint32_t i = 0, n = le(bytes, end + 10, 2); i < n; ++i) {
    if (le(bytes, at, 4) != 0x02014b50) break;
    std::size_t name = le(bytes, at + 28, 2), extra = le(bytes, at + 30, 2), comment = le(bytes, at + 32, 2);
    out.push_back({bytes.substr(at + 46, name), static_cast<std::uint16_t>(le(bytes, at + 10, 2)),
                   static_cast<std::uint16_t>(le(bytes, at + 12, 2)), static_cast<std::uint16_t>(le(bytes, at + 14, 2))});
    at += 46 + name + extra + comment;
  }
  return out;
}

std::vector<std::string> names_of(const Files& files) {
  std::vector<std::string> out;
  for (const auto& [name, text] : files) out.push_back(name);
  return out;
}

std::string file_in(const Files& files, std::string_view name) {
  for (const auto& [n, text] : files)
    if (n == name) return text;
  return "(absent)";
}

std::vector<std::string> folder_names(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::ranges::sort(out);
  return out;
}

const auto kNow = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));

BundleServices services(std::expected<std::string, std::string> core = std::unexpected(std::string("missing"))) {
  BundleServices s;
  s.now = [] { return kNow; };
  s.utc_offset = [] { return std::optional<long>(3600); };
  s.run = [core](const std::vector<std::string>& argv) {
    EXPECT_EQ(argv, (std::vector<std::string>{"coredumpctl", "info", "--no-pager", "tolva"}));
    return core;
  };
  s.os_release = "/nonexistent/os-release";
  return s;
}

struct Installation {
  TempDir dir;
  fs::path data = dir / "data";
  Sources sources;

  Installation() {
    fs::create_directories(data);
    sources.folder = data;
    sources.version = "0.6.14";
    sources.system = {.chip = "Ryzen 7", .gpus = {"Radeon"}, .memory_gb = 32, .arch = "x86_64", .os = "linux"};
    sources.private_values = {.home = "/home/ann", .users = {"ann"}, .gamertags = {"Kite"}, .hosts = {"annbox"}};
  }
  fs::path out(std::string name = "bundle.zip") const { return dir / "out" / name; }
  void log(const std::string& name, const std::string& text, std::int64_t mtime = 1'699'999'000) const {
    write_file(data / "runtime/logs" / name, text);
    set_mtime(data / "runtime/logs" / name, mtime);
  }
};

TEST(CreateBundle, WritesEveryChosenFileCleanedInPlanOrderWithItsSummaryFirst) {
  Installation in;
  write_file(in.data / "runtime/tolva.toml", "gpu_plugin = \"vulkan\"\nuser_name = \"Kite\"\nfield_of_view = 90.5\n"
                                             "pad_custom = [1, 2]\nbind_vastrel_overlay = { key = \"F1\" }\n");
  write_file(in.data / "launcher.toml", "ui_language = \"en\"\ngpu = \"uuid-of-the-card\"\naccount = \"vastrel\"\n");
  in.log("tolva_run.log",
         "[12:00:00] [Tolva] Active gamertag: Kite\n[12:00:01] [info] home /home/ann/x\n"
         "[12:00:02] [error] token 0123456789abcdef0123456789abcdef at 10.1.2.3\n");
  write_file(in.data / "build/w1/build.log", "compiling for ann\n");
  std::filesystem::create_directories(in.out().parent_path());

  auto created = create(in.sources, in.out(), {}, {"line one by Kite", "line two"},
                        services(std::string("  PID: 42 of ann\n")));
  ASSERT_TRUE(created) << nlohmann::ordered_json(created.error()).dump();
  const std::vector<std::string> want_names{"summary.txt",         "system.txt",
                                            "settings/tolva.toml", "settings/launcher.toml",
                                            "logs/tolva_run.log",  "build/build.log",
                                            "launcher/game-output.txt", "crash/coredumpctl-info.txt"};
  EXPECT_EQ(created->files, want_names);
  EXPECT_EQ(created->path, in.out().string());
  EXPECT_EQ(created->bytes, fs::file_size(in.out()));
  EXPECT_EQ(folder_names(in.out().parent_path()), std::vector<std::string>{"bundle.zip"});

  const auto files = unzip(in.out());
  EXPECT_EQ(names_of(files), want_names);
  for (const auto& e : central_directory(in.out())) {
    EXPECT_EQ(e.method, 8) << e.name;  // Deflate
    EXPECT_EQ(e.time, 0) << e.name;    // 00:00:00
    EXPECT_EQ(e.date, 0x21) << e.name;  // 1980-01-01
  }
  EXPECT_EQ(central_directory(in.out()).size(), want_names.size());

  EXPECT_EQ(file_in(files, "system.txt"),
            "Operating system: linux (x86_64)\nOS version: unknown\nProcessor: Ryzen 7\nMemory: 32 GB\n"
            "Graphics: Radeon\nCompiler: none found\nGraphics drivers: see the start of the newest game log.\n");
  EXPECT_EQ(file_in(files, "settings/tolva.toml"),
            "gpu_plugin = \"vulkan\"\nfield_of_view = 90.5\npad_custom = [1, 2]\nbind_vastrel_overlay = { key = \"F1\" }\n");
  EXPECT_EQ(file_in(files, "settings/launcher.toml"), "ui_language = \"en\"\naccount = \"vastrel\"\ngpu = \"chosen\"\n");
  EXPECT_EQ(file_in(files, "logs/tolva_run.log"),
            "[12:00:00] [Tolva] Active gamertag: <gamertag>\n[12:00:01] [info] home <home>/x\n"
            "[12:00:02] [error] token <secret> at <ip>\n");
  EXPECT_EQ(file_in(files, "build/build.log"), "compiling for <user>\n");
  EXPECT_EQ(file_in(files, "launcher/game-output.txt"), "line one by <gamertag>\nline two\n");
  EXPECT_EQ(file_in(files, "crash/coredumpctl-info.txt"), "  PID: 42 of <user>\n");
  EXPECT_EQ(file_in(files, "summary.txt"),
            "Tolva diagnostic file\n"
            "=====================\n"
            "\n"
            "Created: 2023-11-14 22:13 UTC\n"
            "Time zone of this computer: UTC+01:00 (the times in the game logs are local times)\n"
            "Launcher: 0.6.14 (linux x86_64)\n"
            "Game build: w1\n"
            "\n"
            "Newest game run: tolva_run.log, last written 2023-11-14 21:56 UTC\n"
            "Its last error lines:\n"
            "  [12:00:02] [error] token <secret> at <ip>\n"
            "\n"
            "Files in it:\n"
            "  summary.txt\n  system.txt\n  settings/tolva.toml\n  settings/launcher.toml\n  logs/tolva_run.log\n"
            "  build/build.log\n  launcher/game-output.txt\n  crash/coredumpctl-info.txt\n"
            "\n"
            "Left out: saves, achievements, the shader cache, the game's files and the generated code.\n"
            "Private data is replaced by <home>, <user>, <gamertag>, <game>, <saves>, <host>, <ip>, <mac>,\n"
            "<email>, <room>, <device> and <secret>.\n");
}

TEST(CreateBundle, NamesWhatWasMissingAndKeepsOnlyTheSummaryWhenAskedTo) {
  Installation in;
  std::string log = "[1] [Tolva] Active gamertag\n";
  for (int i = 0; i < 20; ++i) log += "[2] [error] failure " + std::to_string(i) + "\n";
  for (int i = 0; i < 250; ++i) log += "[3] [info] tick\n";
  in.log("tolva_a.log", log);
  in.log("tolva_a.1.log", "[0] [info] first piece\n");
  write_file(in.data / "runtime/tolva.toml", "caf\xe9 = 1\n");  // not UTF-8
  fs::create_directories(in.out().parent_path());
  auto left_out = std::vector<std::string>{"system.txt", "logs/tolva_a.log", "nothing by that name"};
  auto created = create(in.sources, in.out(), left_out, {}, services());
  ASSERT_TRUE(created);
  EXPECT_EQ(created->files, std::vector<std::string>{"summary.txt"});
  const auto summary = file_in(unzip(in.out()), "summary.txt");
  std::string errors;
  for (int i = 5; i < 20; ++i) errors += "  [2] [error] failure " + std::to_string(i) + "\n";
  EXPECT_NE(summary.find("Newest game run: tolva_a.log, last written 2023-11-14 21:56 UTC\n"
                         "Its log was written in 2 pieces, joined here in order.\n"
                         "180 repeated lines of it (1 different ones) were shortened; the end of its log lists them.\n"
                         "Its last error lines:\n" + errors + "\nFiles in it:\n  summary.txt\n\n"
                         "Not found or not readable:\n  settings/tolva.toml\n"
                         "  launcher/game-output.txt (no game output this session)\n"
                         "  crash/coredumpctl-info.txt\n\n"),
            std::string::npos)
      << summary;
}

TEST(CreateBundle, SaysWhenNoGameRanAndGivesTheTimeZone) {
  struct Case {
    std::optional<long> offset;
    std::string zone;
  };
  const Case cases[] = {{3600 + 1800, "UTC+01:30"}, {-59, "UTC+00:00"}, {-60, "UTC-00:01"},
                        {-5 * 3600, "UTC-05:00"}, {std::nullopt, "unknown"}};
  for (const auto& c : cases) {
    Installation in;
    fs::create_directories(in.out().parent_path());
    auto s = services();
    s.utc_offset = [&] { return c.offset; };
    auto created = create(in.sources, in.out(), {"system.txt"}, {"x"}, s);
    ASSERT_TRUE(created);
    const auto summary = file_in(unzip(in.out()), "summary.txt");
    EXPECT_NE(summary.find("Time zone of this computer: " + c.zone + " (the"), std::string::npos) << summary;
    EXPECT_NE(summary.find("\n\nNo game run found.\n\nFiles in it:\n"), std::string::npos) << summary;
  }
}

TEST(CreateBundle, AnswersNothingChosenWithoutTouchingTheDisk) {
  Installation in;
  fs::create_directories(in.out().parent_path());
  auto all = plan(in.sources);
  std::vector<std::string> names;
  for (const auto& e : all) names.push_back(e.name);
  auto created = create(in.sources, in.out(), names, {"x"}, services());
  ASSERT_FALSE(created);
  EXPECT_EQ(nlohmann::ordered_json(created.error()).dump(), R"({"kind":"nothingChosen"})");
  EXPECT_TRUE(fs::is_empty(in.out().parent_path()));
}

TEST(CreateBundle, ShortensACopiedFileToItsStartAndItsEnd) {
  Installation in;
  std::string text;
  for (int i = 0; text.size() < 3'000'000; ++i) text += "build line " + std::to_string(i) + "\n";
  text.resize(3'000'000);
  write_file(in.data / "build/w/build.log", text);
  fs::create_directories(in.out().parent_path());
  ASSERT_TRUE(create(in.sources, in.out(), {}, {"x"}, services()));
  const auto copied = file_in(unzip(in.out()), "build/build.log");
  auto head = text.substr(0, 262'144);
  head = head.substr(0, head.rfind('\n') + 1);
  auto tail = text.substr(3'000'000 - 1'835'008);
  tail = tail.substr(tail.find('\n') + 1);
  EXPECT_EQ(copied, head + "\n[... " + std::to_string(3'000'000 - head.size() - tail.size()) +
                        " bytes of this file left out ...]\n\n" + tail);
}

TEST(CutGameLog, KeepsItsHeadBudgetAndTheRestFromItsEndOnCharacterBoundaries) {
  std::string log;
  for (int i = 0; log.size() < 2'000'000; ++i) log += "é line " + std::to_string(i) + "\n";
  const std::uint64_t cap = 1'000'000;  // head budget: at least 256 KiB, at most half
  auto cut = cut_game_log(log, cap);
  EXPECT_LT(cut.size(), cap + 100);
  auto marker = cut.find("\n[... ");
  ASSERT_NE(marker, std::string::npos);
  const auto head = cut.substr(0, marker);
  EXPECT_TRUE(log.starts_with(head));
  EXPECT_LE(head.size(), 262'144u);
  EXPECT_GT(head.size(), 262'000u);
  const auto tail = cut.substr(cut.find(" ...]\n\n") + 7);
  EXPECT_TRUE(log.ends_with(tail));
  EXPECT_TRUE(tail.starts_with("é line "));
  EXPECT_EQ(cut_game_log("short", cap), "short");
}

TEST(SettingsExtract, WritesOnlyListedKeysInListOrder) {
  EXPECT_EQ(settings_extract("zzz = 1\ngpu_plugin = \"a\\\"b\"\nfullscreen = false\n", false),
            "gpu_plugin = \"a\\\"b\"\nfullscreen = false\n");
  EXPECT_EQ(settings_extract("not [ toml", false), "");
  EXPECT_EQ(settings_extract("not [ toml", true), "gpu = \"automatic\"\n");
  EXPECT_EQ(settings_extract("gpu = 7\nui_language = \"de\"\nseen_release_notes = \"0.6.13\"\n", true),
            "ui_language = \"de\"\nseen_release_notes = \"0.6.13\"\ngpu = \"chosen\"\n");
}

TEST(SystemReport, NamesTheSystemAndTheGameProgramsCards) {
  TempDir d;
  write_file(d / "os-release", "NAME=Debian\r\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\r\nPRETTY_NAME=x\n");
  Sources s;
  s.system = {.arch = "x86_64", .os = "linux"};
  s.gpus = {{"Radeon", "discrete"}, {"llvmpipe", "cpu"}};
  s.compiler = "clang 19.1.7";
  EXPECT_EQ(system_report(s, d / "os-release"),
            "Operating system: linux (x86_64)\nOS version: Debian GNU/Linux 12 (bookworm)\nProcessor: unknown\n"
            "Memory: unknown\nGraphics: Radeon (discrete)\nGraphics: llvmpipe (cpu)\nCompiler: clang 19.1.7\n"
            "Graphics drivers: see the start of the newest game log.\n");
  s.gpus.clear();
  EXPECT_NE(system_report(s, d / "none").find("OS version: unknown\nProcessor: unknown\nMemory: unknown\n"
                                              "Graphics: the processor's\n"),
            std::string::npos);
}

// A kit folder whose kit.json gives `revision`.
fs::path write_kit(const fs::path& kit, const std::string& revision) {
  write_file(kit / "kit.json", R"({
    "format": 1, "platform": "linux-amd64", "revision": ")" + revision + R"(",
    "keys": {"build": "b", "link": "l"},
    "codegen": {"generator": "bin/codegen", "manifests": "manifests"},
    "compile": {"precompile": ["{cxx}", "{header}"], "command": ["{cxx}", "-c", "{source}"]},
    "link": {"command": ["{cxx}", "{objects}", "-o", "{output}"], "host_objects": []},
    "stage": []
  })");
  return kit;
}

TEST(CreateBundle, ReadsTheKitAndTheBuildRecordIntoTheSummary) {
  Installation in;
  in.sources.kit = write_kit(in.dir / "kit", "r7");
  write_file(in.data / "build/w9/build.log", "ok\n");
  ASSERT_TRUE(builder::write_state(in.data / "build/w9", {.kitRevision = "r6", .compiler = "clang 19.1.7"}));
  fs::create_directories(in.out().parent_path());
  ASSERT_TRUE(create(in.sources, in.out(), {}, {"x"}, services()));
  EXPECT_NE(file_in(unzip(in.out()), "summary.txt")
                .find("Launcher: 0.6.14 (linux x86_64)\nKit revision: r7\nGame build: w9\nBuilt by kit r6 with clang 19.1.7\n"),
            std::string::npos);
}

// Random words of lower-case letters: poorly compressible, and nothing the
// redactor would touch.
std::string noise(std::size_t bytes, unsigned seed) {
  std::mt19937 random(seed);
  std::string text = "[1] [Tolva] Active gamertag\n";
  while (text.size() < bytes) {
    int length = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < length; ++i) text += static_cast<char>('a' + random() % 26);
    text += random() % 12 == 0 ? '\n' : ' ';
  }
  return text;
}

TEST(CreateBundle, CutsTheGameLogsStepByStepUntilTheArchiveFitsAnEmail) {
  Installation in;
  in.log("tolva_a.log", noise(24'000'000, 1), 1000);
  in.log("tolva_b.log", noise(24'000'000, 2), 2000);
  fs::create_directories(in.out().parent_path());
  auto created = create(in.sources, in.out(), {}, {"x"}, services());
  ASSERT_TRUE(created);
  EXPECT_LE(created->bytes, kMailLimit);
  const auto files = unzip(in.out());
  for (auto name : {"logs/tolva_a.log", "logs/tolva_b.log"}) {
    const auto log = file_in(files, name);
    EXPECT_LE(log.size(), 8'388'608u + 100) << name;
    EXPECT_GT(log.size(), 8'000'000u) << name;
    EXPECT_NE(log.find(" bytes of this file left out ...]"), std::string::npos);
  }
  EXPECT_NE(file_in(files, "summary.txt")
                .find("\nTo keep the file small enough to send by email, each game log keeps at most 8 MB (its start "
                      "and its end).\n"),
            std::string::npos);
  EXPECT_EQ(folder_names(in.out().parent_path()), std::vector<std::string>{"bundle.zip"});
}

TEST(CreateBundle, RemovesThePartialFileWhenTheDiskIsFull) {
  Installation in;
  in.log("tolva_a.log", noise(200'000, 3));
  fs::create_directories(in.out().parent_path());
  write_file(in.out(), "the earlier bundle");
  auto s = services();
  std::size_t written = 0;
  s.write = [&](int fd, std::span<const char> bytes) -> std::error_code {
    if (written + bytes.size() > 50'000) return std::make_error_code(std::errc::no_space_on_device);
    written += bytes.size();
    return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())
               ? std::error_code()
               : std::error_code(errno, std::generic_category());
  };
  auto created = create(in.sources, in.out(), {}, {"x"}, s);
  ASSERT_FALSE(created);
  EXPECT_EQ(nlohmann::ordered_json(created.error()).dump(), R"({"kind":"diskFull"})");
  EXPECT_GT(written, 0u);
  EXPECT_EQ(folder_names(in.out().parent_path()), std::vector<std::string>{"bundle.zip"});
  EXPECT_EQ(read_file(in.out()), "the earlier bundle");
}

TEST(CreateBundle, KeepsWhatStandsAtTheDestinationWhenTheRenameFails) {
  Installation in;
  fs::create_directories(in.out() / "inside");  // a folder where the bundle should go
  auto created = create(in.sources, in.out(), {}, {"x"}, services());
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().kind, DiagnosticError::Kind::io);
  EXPECT_EQ(folder_names(in.out().parent_path()), std::vector<std::string>{"bundle.zip"});
  EXPECT_TRUE(fs::is_directory(in.out() / "inside"));
}

TEST(CreateBundle, AnswersUnwritableForAFolderItMayNotWriteIn) {
  Installation in;
  const auto locked = in.dir / "locked";
  fs::create_directories(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(in.dir.path(), fs::perms::all);
  // Root may write anywhere: the attempt runs in a child that gave up root.
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(pipe_fds[0]);
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    auto created = create(in.sources, locked / "bundle.zip", {}, {"x"}, services());
    std::string answer = created ? "created" : nlohmann::ordered_json(created.error()).dump();
    (void)!::write(pipe_fds[1], answer.data(), answer.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string answer;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, n);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(answer, R"j({"kind":"unwritable","detail":"Permission denied (os error 13)"})j");
  EXPECT_TRUE(fs::is_empty(locked));
}

TEST(Created, ReachesThePageWithItsKeysInOrder) {
  EXPECT_EQ(nlohmann::ordered_json(Created{"/tmp/b.zip", 12, {"summary.txt", "system.txt"}}).dump(),
            R"({"path":"/tmp/b.zip","bytes":12,"files":["summary.txt","system.txt"]})");
}

TEST(FromError, SortsFileSystemFailuresIntoTheThreeKinds) {
  struct Case {
    std::errc error;
    std::string json;
  };
  const Case cases[] = {
      {std::errc::no_space_on_device, R"({"kind":"diskFull"})"},
      {std::errc::permission_denied, R"j({"kind":"unwritable","detail":"Permission denied (os error 13)"})j"},
      {std::errc::operation_not_permitted, R"j({"kind":"unwritable","detail":"Operation not permitted (os error 1)"})j"},
      {std::errc::read_only_file_system, R"j({"kind":"io","detail":"Read-only file system (os error 30)"})j"},
      {std::errc::is_a_directory, R"j({"kind":"io","detail":"Is a directory (os error 21)"})j"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(nlohmann::ordered_json(from_error(std::make_error_code(c.error))).dump(), c.json);
}

TEST(CommandOutput, GivesTheOutputOfAProgramThatEndsWell) {
  TempDir d;
  write_program(d / "ok", "echo \"out $1\"; echo err >&2");
  write_program(d / "fails", "echo partial; exit 3");
  write_program(d / "slow", "exec sleep 30");
  write_program(d / "loud", "head -c 3000000 /dev/zero | tr '\\0' a");
  EXPECT_EQ(command_output({(d / "ok").string(), "x"}), "out x\n");
  EXPECT_FALSE(command_output({(d / "fails").string()}));
  EXPECT_FALSE(command_output({(d / "missing").string()}));
  EXPECT_FALSE(command_output({}));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(command_output({(d / "slow").string()}, std::chrono::milliseconds(100)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  auto loud = command_output({(d / "loud").string()});
  ASSERT_TRUE(loud) << loud.error();
  EXPECT_EQ(loud->size(), kFileLimit);
}

TEST(CreateBundle, ListsTheCoreDumpReportAsMissingWhenItsProgramFailsOrSaysNothing) {
  for (auto answer : {std::expected<std::string, std::string>(std::unexpected(std::string("failed"))),
                      std::expected<std::string, std::string>(" \n\t\n")}) {
    Installation in;
    fs::create_directories(in.out().parent_path());
    auto created = create(in.sources, in.out(), {}, {"x"}, services(answer));
    ASSERT_TRUE(created);
    EXPECT_EQ(std::ranges::count(created->files, std::string("crash/coredumpctl-info.txt")), 0);
    EXPECT_NE(file_in(unzip(in.out()), "summary.txt").find("Not found or not readable:\n  crash/coredumpctl-info.txt\n"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace tolva::diagnostics

namespace tolva::diagnostics {
namespace {

using namespace testing;

// Lines of random lower-case words: no line repeats and none holds anything
// private, so every byte of a log that a bundle does not show was left out
// by a cut.
std::string words(std::size_t bytes, unsigned seed) {
  std::mt19937 random(seed);
  std::string text = "[1] [Tolva] Active gamertag\n";
  while (text.size() < bytes) {
    for (int i = 0, n = 1 + static_cast<int>(random() % 8); i < n; ++i) text += static_cast<char>('a' + random() % 26);
    text += random() % 12 == 0 ? '\n' : ' ';
  }
  text.back() = '\n';
  return text;
}

// The bundled log must be pieces of the log as it was, in order, with a note
// between each two that counts exactly the bytes between them.
::testing::AssertionResult counts_exactly(const std::string& original, const std::string& bundled, int notes) {
  static const std::regex note(R"(\n\[\.\.\. ([0-9]+) bytes of this file left out \.\.\.\]\n\n)");
  std::vector<std::string> pieces;
  std::vector<std::uint64_t> counts;
  auto from = bundled.cbegin();
  for (std::sregex_iterator it(bundled.begin(), bundled.end(), note), end; it != end; ++it) {
    pieces.emplace_back(from, bundled.cbegin() + it->position());
    counts.push_back(std::stoull((*it)[1]));
    from = bundled.cbegin() + it->position() + it->length();
  }
  pieces.emplace_back(from, bundled.cend());
  if (notes >= 0 && counts.size() != static_cast<std::size_t>(notes))
    return ::testing::AssertionFailure() << counts.size() << " notes, not " << notes;
  if (counts.empty()) return ::testing::AssertionFailure() << "nothing was cut";
  // Two notes side by side count the bytes between their neighbours together.
  std::size_t at = 0;
  std::uint64_t gap = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) gap += counts[i - 1];
    if (pieces[i].empty() && i + 1 < pieces.size()) continue;
    const auto found = original.find(pieces[i], at);
    if (found == std::string::npos || (i == 0 && found != 0))
      return ::testing::AssertionFailure() << "piece " << i << " is not in the log where it belongs";
    if (i > 0 && found - at != gap)
      return ::testing::AssertionFailure() << "the notes before piece " << i << " count " << gap << " bytes, but "
                                           << found - at << " were left out";
    at = found + pieces[i].size();
    gap = 0;
  }
  if (at != original.size()) return ::testing::AssertionFailure() << "the log's end is not kept";
  return ::testing::AssertionSuccess();
}

TEST(CreateBundle, CountsWhatEveryCutLeftOutByteForByte) {
  constexpr std::uint64_t kNone = 1ull << 40;
  struct Log {
    std::string name;
    std::vector<std::pair<std::string, std::size_t>> parts;  // file names and sizes, in reading order
    int notes;  // -1: as many as the cuts make
  };
  struct Case {
    std::string what;
    std::vector<Log> logs;
    std::uint64_t read_limit;
    std::array<std::uint64_t, 6> caps;
    std::uint64_t mail_limit;
  };
  const Case cases[] = {
      {"only the archive's cap", {{"tolva_a.log", {{"tolva_a.log", 200'000}}, 1}},
       kNone, {100'000, 1, 1, 1, 1, 1}, kNone},
      {"only the read limit", {{"tolva_a.log", {{"tolva_a.log", 200'000}}, 1}},
       100'000, {kNone, 1, 1, 1, 1, 1}, kNone},
      {"both, the read's note in the kept start", {{"tolva_a.log", {{"tolva_a.log", 400'000}}, 2}},
       160'000, {100'000, 1, 1, 1, 1, 1}, kNone},
      {"both, the read's note cut away", {{"tolva_a.log", {{"tolva_a.log", 400'000}}, 1}},
       160'000, {30'000, 1, 1, 1, 1, 1}, kNone},
      {"many sessions and parts, every cap tried",
       {{"tolva_a.log", {{"tolva_a.2.log", 150'000}, {"tolva_a.1.log", 120'000}, {"tolva_a.log", 90'000}}, -1},
        {"tolva_b.log", {{"tolva_b.log", 300'000}}, -1}},
       240'000, {200'000, 120'000, 60'000, 40'000, 30'000, 20'000}, 1},
  };
  unsigned seed = 10;
  for (const auto& c : cases) {
    Installation in;
    in.sources.private_values = {};
    std::map<std::string, std::string> originals;
    for (const auto& log : c.logs)
      for (const auto& [file, size] : log.parts) {
        const auto text = words(size, ++seed);
        in.log(file, text);
        originals[log.name] += text;
      }
    fs::create_directories(in.out().parent_path());
    auto s = services();
    s.log_read_limit = c.read_limit;
    s.game_caps = c.caps;
    s.mail_limit = c.mail_limit;
    ASSERT_TRUE(create(in.sources, in.out(), {}, {"x"}, s)) << c.what;
    const auto files = unzip(in.out());
    for (const auto& log : c.logs)
      EXPECT_TRUE(counts_exactly(originals[log.name], file_in(files, "logs/" + log.name), log.notes))
          << c.what << ": " << log.name;
  }
}

}  // namespace
}  // namespace tolva::diagnostics

namespace tolva::diagnostics {
namespace {

using namespace testing;

std::size_t count_of(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Writes the lines through the game program's own logger into a log file.
void game_log(const fs::path& file, const std::function<void(spdlog::logger&)>& lines) {
  auto config = rex::BuildLogConfig(file.c_str(), "info", {});
  config.log_to_console = false;
  rex::InitLogging(config);
  lines(*rex::log::core());
  rex::FlushLogging();
  rex::InitLogging(rex::BuildLogConfig(nullptr, "off", {}));
}

// A failed start (the game folder gone) logs no gamertag; the run before it
// did, so it stays the newest run, and its error lines are kept whole.
TEST(CreateBundle, KeepsTheErrorLinesTheGamesLoggerWroteAndNamesTheRunNotTheFailedStart) {
  Installation in;
  const auto logs = in.data / "runtime/logs";
  game_log(logs / "tolva_20261231-120000.log", [](spdlog::logger& core) {
    core.info("[Tolva] Active gamertag: Kite");
    for (int i = 0; i < 300; ++i) core.info("[Tolva render] Frame {} took {} ms", i, i % 7);
    for (int i = 0; i < 300; ++i) core.error("[Tolva render] The device was lost");
    for (int i = 0; i < 210; ++i) core.critical("[Tolva render] Giving up");
  });
  game_log(logs / "tolva_20261231-130000.log",
           [](spdlog::logger& core) { core.error("--game_data_root does not exist: /media/disc"); });
  set_mtime(logs / "tolva_20261231-120000.log", 1'699'999'000);
  set_mtime(logs / "tolva_20261231-130000.log", 1'699'999'500);
  fs::create_directories(in.out().parent_path());
  ASSERT_TRUE(create(in.sources, in.out(), {}, {"x"}, services()));
  const auto files = unzip(in.out());
  const auto log = file_in(files, "logs/tolva_20261231-120000.log");
  EXPECT_EQ(count_of(log, "] [core] [error] [Tolva render] The device was lost\n"), 300u) << log.substr(0, 400);
  EXPECT_EQ(count_of(log, "] [core] [critical] [Tolva render] Giving up\n"), 210u);
  static const std::regex kept_frame(R"(\[[0-9-]+ [0-9:.]+\] \[[0-9]+\] \[core\] \[info\] \[Tolva render\] Frame )");
  EXPECT_EQ(std::distance(std::sregex_iterator(log.begin(), log.end(), kept_frame), std::sregex_iterator()), 70);
  EXPECT_NE(log.find("diagnostic: 230 more of this line left out from here on"), std::string::npos);
  EXPECT_NE(log.find("      300x  "), std::string::npos);
  EXPECT_NE(log.find("] [core] [info] [Tolva] Active gamertag: <gamertag>\n"), std::string::npos);

  const auto summary = file_in(files, "summary.txt");
  EXPECT_NE(summary.find("Newest game run: tolva_20261231-120000.log, last written 2023-11-14 21:56 UTC\n"
                         "230 repeated lines of it (1 different ones) were shortened; the end of its log lists them.\n"
                         "Its last error lines:\n"),
            std::string::npos)
      << summary;
  EXPECT_EQ(count_of(summary, "] [core] [critical] [Tolva render] Giving up\n"), 15u);
  EXPECT_EQ(file_in(files, "logs/tolva_20261231-130000.log"), "(absent)");
}

// Every clean quit logs "Title terminated" at info level: no error of the run.
TEST(CreateBundle, ListsNoErrorLineAfterACleanRunAndTheErrorAfterOneThatLoggedIt) {
  for (bool failed : {false, true}) {
    Installation in;
    game_log(in.data / "runtime/logs/tolva_20261231-120000.log", [&](spdlog::logger& core) {
      core.info("[Tolva] Active gamertag: Kite");
      core.info("A panicked player pressed the segmentation fault button");
      if (failed) core.error("The swap chain could not be made: out of memory");
      core.info("Title terminated; hard-exiting process.");
    });
    fs::create_directories(in.out().parent_path());
    ASSERT_TRUE(create(in.sources, in.out(), {}, {"x"}, services()));
    const auto summary = file_in(unzip(in.out()), "summary.txt");
    if (!failed) {
      EXPECT_NE(summary.find("\nNo error lines in it.\n"), std::string::npos) << summary;
      continue;
    }
    static const std::regex listed(
        R"(\nIts last error lines:\n  \[[0-9-]+ [0-9:.]+\] \[[0-9]+\] \[core\] \[error\] The swap chain could not be made: out of memory\n\n)");
    EXPECT_TRUE(std::regex_search(summary, listed)) << summary;
  }
}

// A common account name is no reason to garble the placeholders, and the
// kit's revision ends in a build key that support compares, no secret.
TEST(CreateBundle, KeepsThePlaceholdersAndTheKitsRevisionWhateverTheUsersName) {
  Installation in;
  const auto [home, users] = home_and_users(env_of({{"HOME", "/home/user"}, {"USER", "user"}}));
  in.sources.private_values = {.home = home, .users = users, .gamertags = {"User"}};
  const std::string revision = "tolva 0.6.14 " + std::string(32, 'a') + "0123456789abcdef0123456789abcdef";
  in.sources.kit = write_kit(in.dir / "kit", revision);
  write_file(in.data / "build/w9/build.log", "user built in /home/user/work with " + revision + "\n");
  ASSERT_TRUE(builder::write_state(in.data / "build/w9", {.kitRevision = revision, .compiler = "clang 19.1.7"}));
  in.log("tolva_run.log", "[1] [Tolva] Active gamertag: user\n[2] [info] token " + std::string(40, 'b') + "12\n");
  fs::create_directories(in.out().parent_path());
  ASSERT_TRUE(create(in.sources, in.out(), {}, {"x"}, services()));
  const auto files = unzip(in.out());
  const auto summary = file_in(files, "summary.txt");
  EXPECT_NE(summary.find("Kit revision: " + revision + "\nGame build: w9\nBuilt by kit " + revision +
                         " with clang 19.1.7\n"),
            std::string::npos)
      << summary;
  EXPECT_TRUE(summary.ends_with(
      "Private data is replaced by <home>, <user>, <gamertag>, <game>, <saves>, <host>, <ip>, <mac>,\n"
      "<email>, <room>, <device> and <secret>.\n"))
      << summary;
  EXPECT_EQ(file_in(files, "build/build.log"), "<user> built in <home>/work with " + revision + "\n");
  EXPECT_EQ(file_in(files, "logs/tolva_run.log"), "[1] [Tolva] Active gamertag: <user>\n[2] [info] token <secret>\n");
}

}  // namespace
}  // namespace tolva::diagnostics

namespace tolva::diagnostics {
namespace {

using namespace testing;

// A pid that no program has any more.
long gone_pid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// The record names `part`, with the device and inode of `file` (none when empty).
std::string record_of(long pid, const fs::path& part, const fs::path& file) {
  struct stat st {};
  const bool with_inode = !file.empty();
  if (with_inode) ::stat(file.c_str(), &st);
  std::string hex;
  for (unsigned char c : part.string()) hex += fmt::format("{:02x}", c);
  return fmt::format("{} {} {} {}\n", pid, with_inode ? st.st_dev : 0, with_inode ? st.st_ino : 0, hex);
}

// A launcher killed while it wrote a bundle leaves the part file and its
// record; the next bundle (or start) removes that file, and only that file.
TEST(CreateBundle, RemovesThePartFileAKilledRunLeftAndNothingElse) {
  struct Case {
    std::string what;
    bool ours;          // the record names this very file
    bool with_inode;    // killed after the record said which file
    std::string bytes;  // what the part file holds
    bool alive;         // the program that wrote the record still runs
    bool removed;
  };
  const Case cases[] = {
      {"killed while writing", true, true, std::string(3000, 'P'), false, true},
      {"killed before the record named the file", true, false, "", false, true},
      {"a file of the player's own by that name since", false, true, "my notes\n", false, false},
      {"named but not empty, no inode", true, false, "my notes\n", false, false},
      {"another launcher writes it now", true, true, "PK", true, false},
  };
  for (const auto& c : cases) {
    Installation in;
    const auto part = in.dir / "elsewhere/old.zip.part";
    write_file(part, c.bytes);
    // Not ours: the record's inode is another file's, as after the player put a file there.
    const auto other = in.dir / "elsewhere/other";
    write_file(other, "x");
    const fs::path inode_of = !c.with_inode ? fs::path() : c.ours ? part : other;
    const long pid = c.alive ? ::getppid() : gone_pid();
    write_file(part_record(in.data, pid), record_of(pid, part, inode_of));
    fs::create_directories(in.out().parent_path());
    ASSERT_TRUE(create(in.sources, in.out(), {}, {"x"}, services())) << c.what;
    EXPECT_EQ(fs::exists(part), !c.removed) << c.what;
    if (!c.removed) EXPECT_EQ(read_file(part), c.bytes) << c.what;
    EXPECT_EQ(fs::exists(part_record(in.data, pid)), c.alive) << c.what;
    EXPECT_FALSE(fs::exists(part_record(in.data, ::getpid()))) << c.what;
    EXPECT_EQ(folder_names(in.out().parent_path()), std::vector<std::string>{"bundle.zip"}) << c.what;
  }
  // The launcher's start does the same.
  Installation in;
  const auto part = in.dir / "old.zip.part";
  write_file(part, "PK\x03\x04");
  const long pid = gone_pid();
  write_file(part_record(in.data, pid), record_of(pid, part, part));
  remove_stale_part(in.data);
  EXPECT_FALSE(fs::exists(part));
  EXPECT_FALSE(fs::exists(part_record(in.data, pid)));
}

}  // namespace
}  // namespace tolva::diagnostics

// Whatever the length of a log line and wherever a bundle cuts a log (the
// pieces of a long line, the read limit, the archive's size cap), no private
// value reaches the bundle, whole or in part.
namespace tolva::diagnostics {
namespace {

using namespace testing;

const Private kPrivate{.home = "/home/edituser", .users = {"edituser"}};

struct Value {
  std::string text;
  std::string secret;  // the part of it that is private
  std::size_t fragment;  // no piece of `secret` this long may reach a bundle
};

const std::vector<Value>& values() {
  static const std::vector<Value> v{
      {"edit.user+tolva@example.org", "edit.user+tolva@example.org", 8},
      {"/home/edituser/secret/file.txt", "edituser", 5},
      {"edituser", "edituser", 5},
      {"9f3c2a7b4d5e6f708192a3b4c5d6e7f8091a2b3c4d5e6f708192a3b4c5d6e7f8", "", 10},  // a device key
      {"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJlZGl0In0.c2lnbmF0dXJlMTIzNDU2Nzg5", "", 10},      // a token
  };
  return v;
}

// Every piece of every private value that must not appear.
const std::set<std::string>& fragments() {
  static const std::set<std::string> all = [] {
    std::set<std::string> out;
    for (const auto& v : values()) {
      const std::string& s = v.secret.empty() ? v.text : v.secret;
      for (std::size_t i = 0; i + v.fragment <= s.size(); ++i) out.insert(s.substr(i, v.fragment));
    }
    return out;
  }();
  return all;
}

std::string leak_in(std::string_view text) {
  for (const auto& f : fragments())
    if (text.find(f) != std::string_view::npos) return f;
  return {};
}

// The start of a line as each program writes it, taken from its real logger.
std::string game_prefix(const fs::path& dir, spdlog::level::level_enum level) {
  const auto file = dir / "prefix.log";
  auto config = rex::BuildLogConfig(file.c_str(), "info", {});
  config.log_to_console = false;
  rex::InitLogging(config);
  rex::log::core()->log(level, "x");
  rex::FlushLogging();
  rex::InitLogging(rex::BuildLogConfig(nullptr, "off", {}));
  std::string line = read_file(file);
  return line.substr(0, line.size() - 2);
}

std::string launcher_prefix(spdlog::level::level_enum level) {
  std::ostringstream out;
  spdlog::logger logger("tolva_launcher_lib", std::make_shared<spdlog::sinks::ostream_sink_mt>(out));
  logger.log(level, "x");
  const std::string line = out.str();
  return line.substr(0, line.size() - 2);
}

enum class Filler { words, no_spaces };

// A line's text of about `bytes` bytes: filler with private values between,
// every `gap` bytes or so, so that every place a cut can fall lies in or near one.
std::string body(std::size_t bytes, Filler filler, std::mt19937& rng, std::size_t gap = 300) {
  static const std::vector<std::string> words{"frame", "took", "ms", "render", "pass", "queue", "shader",
                                              "ok",    "zone", "wave", "42",     "7.5",  "of",    "the"};
  static const std::string letters = "zqwkjv";
  std::string out;
  out.reserve(bytes + 200);
  std::uniform_int_distribution<std::size_t> next_gap(1, gap), pick_word(0, words.size() - 1),
      pick_letter(0, letters.size() - 1), pick_value(0, values().size() - 1);
  std::size_t until_value = next_gap(rng);
  while (out.size() < bytes) {
    if (until_value == 0) {
      out += filler == Filler::words ? " " : "|";
      out += values()[pick_value(rng)].text;
      out += filler == Filler::words ? " " : "|";
      until_value = next_gap(rng);
    } else if (filler == Filler::words) {
      out += words[pick_word(rng)];
      out += ' ';
      until_value = until_value > 4 ? until_value - 4 : 0;
    } else {
      out += letters[pick_letter(rng)];
      --until_value;
    }
  }
  return out;
}

struct Logs : Installation {
  Logs() {
    sources.private_values = kPrivate;
    fs::create_directories(out().parent_path());
  }
  Files bundle(const BundleServices& s) const {
    auto created = create(sources, out(), {}, {"x"}, s);
    EXPECT_TRUE(created) << (created ? "" : nlohmann::ordered_json(created.error()).dump());
    EXPECT_FALSE(fs::exists(out("bundle.zip.part")));
    return unzip(out());
  }
};

void expect_no_leak(const Files& files, const std::string& what) {
  for (const auto& [name, text] : files) {
    const auto leak = leak_in(text);
    EXPECT_TRUE(leak.empty()) << what << ": " << name << " holds \"" << leak << "\" at "
                              << text.find(leak) << ": ..."
                              << text.substr(text.find(leak) - std::min<std::size_t>(text.find(leak), 60), 120);
  }
}

// Lines of 1 KiB to 8 MiB in both programs' layouts, at the real sizes: a
// long line goes in pieces, and each comes out as the whole line cleaned at
// once would; the summary's long error lines are cut where no value lies.
TEST(PrivateValues, NeverCrossAPieceOfALongLineAtTheRealSizes) {
  std::mt19937 rng(7);
  const Redactor redactor(kPrivate);
  struct Layout {
    std::string name;
    bool game;
    Filler filler;
    std::vector<std::size_t> info, error;  // line sizes
  };
  const Layout layouts[] = {
      {"game", true, Filler::words, {1024, kLongestLine + 1, 8 * kLongestLine}, {kLongestLine - 1, 3 * kLongestLine}},
      {"launcher", false, Filler::no_spaces, {100'000, 3 * kLongestLine}, {kLongestLine + 1, 2 * kLongestLine + 5}},
  };
  for (const auto& layout : layouts) {
    Logs logs;
    auto prefix = [&](spdlog::level::level_enum level) {
      return layout.game ? game_prefix(logs.dir / "", level) : launcher_prefix(level);
    };
    std::string raw = prefix(spdlog::level::info) + "[Tolva] Active gamertag: nobody\n";
    std::vector<std::string> error_lines;
    for (std::size_t i = 0; i < std::max(layout.info.size(), layout.error.size()); ++i) {
      if (i < layout.info.size()) raw += prefix(spdlog::level::info) + body(layout.info[i], layout.filler, rng) + "\n";
      if (i < layout.error.size()) {
        error_lines.push_back(prefix(spdlog::level::err) + body(layout.error[i], layout.filler, rng));
        raw += error_lines.back() + "\n";
      }
    }
    logs.log("tolva_" + layout.name + ".log", raw, 1'699'000'000);
    const auto files = logs.bundle(services());
    expect_no_leak(files, layout.name);
    const auto& got = file_in(files, "logs/tolva_" + layout.name + ".log");
    const auto want = redactor.clean(raw);
    EXPECT_EQ(got.size(), want.size()) << layout.name;
    EXPECT_TRUE(got == want) << layout.name << ": the pieces were not cleaned as the whole";

    // The summary's error lines: each the start of its line cleaned whole.
    const auto& summary = file_in(files, "summary.txt");
    const auto at = summary.find("Its last error lines:\n");
    ASSERT_NE(at, std::string::npos) << layout.name;
    std::size_t line_start = at + 22;
    for (const auto& line : error_lines) {
      ASSERT_EQ(summary.substr(line_start, 2), "  ") << layout.name;
      const auto end = summary.find('\n', line_start);
      const auto shown = summary.substr(line_start + 2, end - line_start - 2);
      EXPECT_TRUE(redactor.clean(line).starts_with(shown)) << layout.name << ": " << shown.substr(0, 80);
      EXPECT_GT(shown.size(), std::min<std::size_t>(line.size(), kLongestLine) / 2) << layout.name;
      line_start = end + 1;
    }
  }
}

// The same at small pieces, at many sizes and seeds, so that every offset of
// a value against a cut comes up.
TEST(PrivateValues, NeverCrossAPieceAtAnyOffset) {
  const Redactor redactor(kPrivate);
  for (std::size_t piece : {4096u, 16'384u, 20'011u}) {
    Logs logs;
    std::mt19937 rng(static_cast<unsigned>(piece));
    std::string raw;
    for (int i = 0; i < 60; ++i)
      raw += "[2027-01-01 12:00:00.000] [1] [core] [info] " +
             body(std::uniform_int_distribution<std::size_t>(piece, 6 * piece)(rng),
                  i % 2 ? Filler::words : Filler::no_spaces, rng, 40) +
             "\n";
    logs.log("tolva_a.log", raw, 1'699'000'000);
    auto s = services();
    s.line_piece = piece;
    const auto files = logs.bundle(s);
    expect_no_leak(files, fmt::format("pieces of {}", piece));
    EXPECT_TRUE(file_in(files, "logs/tolva_a.log") == redactor.clean(raw)) << "pieces of " << piece;
  }
}

// The read limit cuts each part of a long log to its start and its end, and
// the size cap cuts the cleaned text again; lines are long, so both cuts
// fall inside lines, next to values.
TEST(PrivateValues, NeverSurviveTheReadLimitOrTheSizeCap) {
  std::mt19937 rng(11);
  for (int round = 0; round < 24; ++round) {
    Logs logs;
    const int parts = 1 + round % 3;
    for (int p = 0; p < parts; ++p) {
      std::string text;
      while (text.size() < 400'000)
        text += "[2027-01-01 12:00:00.000] [tolva_launcher_lib] [info] " +
                body(std::uniform_int_distribution<std::size_t>(20'000, 150'000)(rng),
                     round % 2 ? Filler::words : Filler::no_spaces, rng, 60) +
                "\n";
      logs.log(p == 0 ? "tolva_a.log" : fmt::format("tolva_a.{}.log", p), text, 1'699'000'000 + p);
    }
    auto s = services();
    s.log_read_limit = std::uniform_int_distribution<std::uint64_t>(100'000, 350'000)(rng);
    const std::uint64_t cap = std::uniform_int_distribution<std::uint64_t>(20'000, 90'000)(rng);
    s.game_caps = {cap * 4, cap * 2, cap, cap / 2, cap / 3, cap / 4};
    s.mail_limit = round % 4 == 0 ? 1 : std::uint64_t{1} << 40;
    const auto files = logs.bundle(s);
    expect_no_leak(files, fmt::format("round {}", round));
    const auto& log = file_in(files, "logs/tolva_a.log");
    for (std::string_view stand_in : {"<email>", "<home>", "<user>", "<secret>"})
      EXPECT_NE(log.find(stand_in), std::string::npos) << "round " << round << ": " << stand_in;
    EXPECT_NE(log.find("bytes of this file left out"), std::string::npos) << "round " << round;
  }
}

}  // namespace
}  // namespace tolva::diagnostics
