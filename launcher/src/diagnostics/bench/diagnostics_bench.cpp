// A diagnostic bundle of one big game log and the usual files, against
// `zip -6` of the same files: each runs in a child process, whose time and
// peak memory (max RSS) are printed.
//
//   tolva_diagnostics_bench [--log-bytes N] [--folder DIR] [--line run|private|random]
//
// By default the game log is 1 GiB and the files lie in a new folder under
// the system's temporary folder, removed at the end. With --line the big log
// is one line of N bytes (64 MiB by default): a run of letters and digits,
// e-mail addresses and keys written one against the other, or random bytes
// with values among them.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "diagnostics/bundle.h"

namespace fs = std::filesystem;
using namespace tolva::diagnostics;

namespace {

struct Measure {
  double seconds = 0;
  long max_rss_kib = 0;
  int status = -1;
};

// Runs `work` in a child process and measures it.
template <typename Work>
Measure in_child(Work work) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(work());
  Measure m;
  int status = 0;
  rusage usage{};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return m;
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.max_rss_kib = usage.ru_maxrss;
  m.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return m;
}

// A game log as the game writes it: frame lines that repeat under one key,
// varied lines of words, paths in the home folder, addresses, error lines.
void write_game_log(const fs::path& path, std::uint64_t bytes) {
  std::ofstream out(path, std::ios::binary);
  std::mt19937_64 random(7);
  std::string line, buffer;
  std::uint64_t written = 0;
  const char* levels[] = {"info", "info", "info", "warning", "error"};
  for (std::uint64_t n = 0; written < bytes; ++n) {
    const unsigned ms = static_cast<unsigned>(n % 1000), s = static_cast<unsigned>(n / 1000 % 60);
    line = fmt::format("[2026-12-31 12:{:02}:{:02}.{:03}] [{}] [core] ", n / 60000 % 60, s, ms,
                       10230 + random() % 8);
    switch (random() % 10) {
      case 0: case 1: case 2: case 3:
        line += fmt::format("[info] [Tolva render] Frame {} took {:.1f} ms", n, 16 + (random() % 40) / 10.0);
        break;
      case 4:
        line += fmt::format("[{}] [Tolva input] Opened /home/ann/.local/share/tolva/pads/{}.txt from 192.168.0.{}",
                            levels[random() % 5], random() % 100000, random() % 250);
        break;
      default: {
        line += "[info] ";
        for (int w = 0, words = 4 + static_cast<int>(random() % 10); w < words; ++w) {
          for (int c = 0, len = 2 + static_cast<int>(random() % 8); c < len; ++c)
            line += static_cast<char>('a' + random() % 26);
          line += ' ';
        }
        line += std::to_string(random());
      }
    }
    line += '\n';
    buffer += line;
    written += line.size();
    if (buffer.size() > (1 << 20)) {
      out << buffer;
      buffer.clear();
    }
  }
  out << buffer;
}

// The big log as one line of `bytes` bytes of the kind asked for.
bool write_long_line(const fs::path& path, std::uint64_t bytes, const std::string& kind) {
  static const std::string values[] = {"edit.user+tolva@example.org", "mara.qz@priv-qzx.org",
                                       "9f3c2a7b4d5e6f708192a3b4c5d6e7f8091a2b3c4d5e6f708192a3b4c5d6e7f8",
                                       "a7Kq93LmZx0Pw4Rt8Vn2Yb6Hc1Jd5Fg0"};
  if (kind != "run" && kind != "private" && kind != "random") return false;
  std::ofstream out(path, std::ios::binary);
  out << "[2026-12-31 12:00:00.000] [1] [core] [info] [Tolva] Active gamertag: Kite\n"
      << "[2026-12-31 12:00:00.001] [1] [core] [info] ";
  std::mt19937_64 random(3);
  std::string buffer;
  for (std::uint64_t written = 0; written < bytes;) {
    if (kind == "run") buffer += "k3";
    else if (kind == "private") buffer += values[random() % 4];
    else {
      for (int i = 0; i < 512; ++i) buffer += static_cast<char>(random());
      buffer += " " + values[random() % 4] + " ";
    }
    if (buffer.size() > (1 << 20) || written + buffer.size() >= bytes) {
      written += buffer.size();
      out << buffer;
      buffer.clear();
    }
  }
  out << "\n";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::uint64_t> log_bytes;
  fs::path parent = fs::temp_directory_path();
  std::string line;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--log-bytes") log_bytes = std::stoull(argv[i + 1]);
    else if (flag == "--folder") parent = argv[i + 1];
    else if (flag == "--line") line = argv[i + 1];
    else {
      std::fprintf(stderr, "usage: %s [--log-bytes N] [--folder DIR] [--line run|private|random]\n", argv[0]);
      return 2;
    }
  }
  std::string made = (parent / "tolva-diagnostics-bench-XXXXXX").string();
  if (!::mkdtemp(made.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path root = made, data = root / "data", out = root / "out";
  fs::create_directories(data / "runtime/logs");
  fs::create_directories(data / "build/w1");
  fs::create_directories(out);
  std::ofstream(data / "runtime/tolva.toml") << "gpu_plugin = \"vulkan\"\nuser_name = \"Kite\"\nfield_of_view = 90.0\n";
  std::ofstream(data / "launcher.toml") << "ui_language = \"en\"\naccount = \"local\"\n";
  const auto big = data / "runtime/logs/tolva_20261231-120000.log";
  if (line.empty()) {
    write_game_log(big, log_bytes.value_or(1ull << 30));
  } else if (!write_long_line(big, log_bytes.value_or(64 << 20), line)) {
    std::fprintf(stderr, "--line takes run, private or random\n");
    return 2;
  }
  const std::uint64_t small = log_bytes.value_or(1ull << 30);
  write_game_log(data / "runtime/logs/tolva_20261230-120000.log", std::min<std::uint64_t>(small, 8 << 20));
  fs::last_write_time(data / "runtime/logs/tolva_20261230-120000.log",
                      fs::last_write_time(data / "runtime/logs/tolva_20261231-120000.log") - std::chrono::hours(24));
  write_game_log(data / "build/w1/build.log", std::min<std::uint64_t>(small, 3 << 20));

  Sources sources;
  sources.folder = data;
  sources.version = "0.6.14";
  sources.system = {.chip = "Ryzen 7", .gpus = {"Radeon"}, .memory_gb = 32, .arch = "x86_64", .os = "linux"};
  sources.private_values = {.home = "/home/ann", .users = {"ann"}, .gamertags = {"Kite"}, .hosts = {"annbox"}};
  BundleServices services;
  services.run = [](const std::vector<std::string>&) -> std::expected<std::string, std::string> {
    return std::unexpected(std::string("not in a benchmark"));
  };

  std::uint64_t input = 0;
  for (const auto& e : fs::recursive_directory_iterator(data))
    if (e.is_regular_file()) input += e.file_size();
  std::printf("input: %.1f MiB in %s\n", input / 1048576.0, data.c_str());

  const auto bundle = in_child([&] {
    auto created = create(sources, out / "bundle.zip", {}, {"game output"}, services);
    return created ? 0 : 1;
  });
  std::error_code ec;
  const auto bundle_bytes = fs::file_size(out / "bundle.zip", ec);
  std::printf("bundle: %.2f s, max RSS %.1f MiB, archive %.1f MiB%s\n", bundle.seconds, bundle.max_rss_kib / 1024.0,
              bundle_bytes / 1048576.0, bundle.status == 0 ? "" : " (FAILED)");

  const auto zip = in_child([&] {
    ::chdir(data.c_str());
    ::execlp("zip", "zip", "-6", "-q", "-r", (out / "plain.zip").c_str(), ".", static_cast<char*>(nullptr));
    return 127;
  });
  const auto zip_bytes = fs::file_size(out / "plain.zip", ec);
  if (zip.status == 0)
    std::printf("zip -6: %.2f s, max RSS %.1f MiB, archive %.1f MiB\nbundle / zip time: %.2f\n", zip.seconds,
                zip.max_rss_kib / 1024.0, zip_bytes / 1048576.0, bundle.seconds / zip.seconds);
  else
    std::printf("zip -6 did not run (status %d)\n", zip.status);
  fs::remove_all(root, ec);
  return bundle.status == 0 ? 0 : 1;
}
