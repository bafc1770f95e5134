// What the soak measures of each process, from /proc, and what it makes of
// the samples: the summary rows and the growth the run allows.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tolva::soak {

struct Usage {
  long rss_kib = 0;
  int fds = 0;
  int threads = 0;
  // RssAnon: the heap and stacks. The rest of the resident memory is mapped
  // files, which the kernel takes back and reads in again as memory runs short.
  long anon_kib = 0;
  // What the memory rule judges: the anonymous part where it is known.
  long held_kib() const { return anon_kib > 0 ? anon_kib : rss_kib; }
};

// One process's resident memory, open descriptors and threads; none once it has ended.
std::optional<Usage> usage_of(pid_t pid, const std::filesystem::path& proc = "/proc");

// The names of a process's threads with their counts ("curl x2, main"), for the record.
std::string thread_names(pid_t pid, const std::filesystem::path& proc = "/proc");

struct ProcessInfo {
  pid_t pid = 0;
  pid_t parent = 0;
  std::string name;            // comm
  std::filesystem::path exe;   // empty when unreadable
};
std::vector<ProcessInfo> processes(const std::filesystem::path& proc = "/proc");
// Every process below `root`, its children's children included.
std::vector<ProcessInfo> descendants(const std::vector<ProcessInfo>& all, pid_t root);

struct Sample {
  double seconds = 0;
  std::string process;
  Usage usage;
};

// Each process's rows: at the start, after the warm-up, at the end, and the
// growth per hour after the warm-up, and what broke the rule: resident memory
// (its anonymous part) may grow at most 5 % or 10 MiB over the rest of the
// run, descriptors and threads not at all.
struct Summary {
  std::string process;
  Usage start, warm, end;
  double warm_seconds = 0, end_seconds = 0;
  double rss_mib_per_hour = 0, fds_per_hour = 0, threads_per_hour = 0;
  std::string memory_grew;          // empty when within the allowance
  std::vector<std::string> grew;    // descriptors and threads
};

// Descriptors and threads come and go within one cycle of the run's traffic:
// what a process holds all through one `window` after the warm-up compares
// with what it holds all through the last `window`, so a leak that stays
// shows and a request's connection or thread in passing does not.
std::vector<Summary> summarize(const std::vector<Sample>& samples, double warmup_seconds, double window_seconds);

std::string csv_header();
std::string csv_row(const Sample& s);
std::vector<Sample> read_csv(const std::filesystem::path& file);
std::string summary_table(const std::vector<Summary>& rows);

}  // namespace tolva::soak
