// A bundle that cannot be written: a full disk, a destination in the way, a
// folder it may not write in, and the part file a killed run left.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "diagnostics/bundle.h"
#include "diagnostics/tests/bundle_fixture.h"

namespace tolva::diagnostics {
namespace {

using namespace testing;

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
    if (!c.removed) {
      EXPECT_EQ(read_file(part), c.bytes) << c.what;
    }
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
  // and so is a record that run was still writing; another launcher's stays.
  const auto half = in.data / fmt::format("{}{}.txt.tmp.Ab3dEf7h", kPartRecordPrefix, pid);
  const auto others = in.data / fmt::format("{}{}.txt.tmp.Ab3dEf7h", kPartRecordPrefix, ::getppid());
  write_file(half, "1");
  write_file(others, "1");
  remove_stale_part(in.data);
  EXPECT_FALSE(fs::exists(part));
  EXPECT_FALSE(fs::exists(part_record(in.data, pid)));
  EXPECT_FALSE(fs::exists(half));
  EXPECT_TRUE(fs::exists(others));
}

}  // namespace
}  // namespace tolva::diagnostics
