/*
 * Samples the memory, descriptors and threads of processes from a proc folder, finds a process's
 * offspring, and judges from a run's samples whether a process kept growing. The samples can go
 * out as CSV rows and come back through the reader, so a finished run can be judged again from its
 * file. Judging groups the samples by process name and relies on each group being in time order.
 * The table then prints each verdict. No state is kept between calls, and processes that end while
 * being read are expected.
 */
#include "samples.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include <fmt/format.h>

namespace tolva::soak {

namespace fs = std::filesystem;

std::optional<Usage> usage_of(pid_t pid, const fs::path& proc) {
  const fs::path dir = proc / std::to_string(pid);
  std::ifstream status(dir / "status");
  if (!status) return std::nullopt;
  Usage u;
  bool zombie = false;
  for (std::string line; std::getline(status, line);) {
    // atol skips the blanks after the label and stops at the unit, so "VmRSS:   2048 kB" gives
    // 2048.
    if (line.starts_with("VmRSS:")) u.rss_kib = std::atol(line.c_str() + 6);
    else if (line.starts_with("RssAnon:")) u.anon_kib = std::atol(line.c_str() + 8);
    else if (line.starts_with("Threads:")) u.threads = std::atoi(line.c_str() + 8);
    else if (line.starts_with("State:")) zombie = line.find('Z') != std::string::npos;
  }
  // A zombie still has a readable status file, but it has already let go of its memory and
  // descriptors; its figures would read as a sudden drop.
  if (zombie) return std::nullopt;
  std::error_code ec;
  for (fs::directory_iterator it(dir / "fd", ec), end; !ec && it != end; it.increment(ec)) ++u.fds;
  // The fd folder may be barred to this user, or vanish midway. No sample is better than one with
  // a count cut short.
  if (ec) return std::nullopt;
  return u;
}

// Names come out sorted, with repeats folded: two "pool" threads and one "main" give "main, pool
// x2". A process that is gone gives an empty string, and a thread that ends before its name is
// read is left out.
std::string thread_names(pid_t pid, const fs::path& proc) {
  std::map<std::string, int> names;
  std::error_code ec;
  for (fs::directory_iterator it(proc / std::to_string(pid) / "task", ec), end; !ec && it != end; it.increment(ec)) {
    std::ifstream comm(it->path() / "comm");
    std::string name;
    if (std::getline(comm, name)) ++names[name];
  }
  std::string out;
  for (const auto& [name, count] : names)
    out += (out.empty() ? "" : ", ") + (count > 1 ? fmt::format("{} x{}", name, count) : name);
  return out;
}

std::vector<ProcessInfo> processes(const fs::path& proc) {
  std::vector<ProcessInfo> out;
  std::error_code ec;
  for (fs::directory_iterator it(proc, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(it->path() / "stat");
    std::string text;
    if (!stat || !std::getline(stat, text)) continue;
    // "pid (comm) state ppid ...": comm may hold spaces and parentheses.
    const auto open = text.find('('), close = text.rfind(')');
    // Searching for the last parenthesis keeps odd names whole: "42 (a) b) S 1" gives the name "a)
    // b", state S and parent 1.
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    ProcessInfo p;
    p.pid = std::atoi(name.c_str());
    p.name = text.substr(open + 1, close - open - 1);
    std::istringstream rest(text.substr(close + 1));
    std::string state;
    rest >> state >> p.parent;
    // An unreadable exe link leaves the path empty but keeps the process in the list. It has its
    // own error code because an error in `ec` would end the loop.
    std::error_code no_exe;
    p.exe = fs::read_symlink(it->path() / "exe", no_exe);
    out.push_back(std::move(p));
  }
  return out;
}

// The root itself is not in the result. With root 10 and the list 30 (parent 20), 20 (parent 10),
// the first sweep adds 20, the second 30, and the third finds nothing and ends the loop.
std::vector<ProcessInfo> descendants(const std::vector<ProcessInfo>& all, pid_t root) {
  std::set<pid_t> inside{root};
  std::vector<ProcessInfo> out;
  // Parents come before children in no particular order: sweep until nothing joins.
  for (bool more = true; more;) {
    more = false;
    for (const auto& p : all)
      if (!inside.contains(p.pid) && inside.contains(p.parent)) {
        inside.insert(p.pid);
        out.push_back(p);
        more = true;
      }
  }
  return out;
}

namespace {

// The least-squares slope of `value` over the samples, per hour.
template <typename F>
double per_hour(const std::vector<const Sample*>& rows, F value) {
  // One sample has no slope. Below, d is 0 when all samples share one time, which would otherwise
  // divide by zero.
  if (rows.size() < 2) return 0;
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (const Sample* s : rows) {
    const double x = s->seconds / 3600, y = value(s->usage);
    n += 1, sx += x, sy += y, sxx += x * x, sxy += x * y;
  }
  const double d = n * sxx - sx * sx;
  return d == 0 ? 0 : (n * sxy - sx * sy) / d;
}

// The least of each count over the samples between the times: what a process
// holds all through them, whatever comes and goes.
Usage least(const std::vector<const Sample*>& rows, double from, double to) {
  // The maxima give way to the first sample in the window. Both windows summarize() asks for
  // include their outer end, so each holds at least one sample.
  Usage m{LONG_MAX, INT_MAX, INT_MAX};
  for (const Sample* s : rows)
    if (s->seconds >= from && s->seconds <= to) {
      m.rss_kib = std::min(m.rss_kib, s->usage.rss_kib);
      m.fds = std::min(m.fds, s->usage.fds);
      m.threads = std::min(m.threads, s->usage.threads);
    }
  return m;
}

}  // namespace

std::vector<Summary> summarize(const std::vector<Sample>& samples, double warmup_seconds, double window_seconds) {
  std::vector<std::string> order;
  // These pointers lead into `samples`, which must stay unchanged until the summaries are made.
  std::map<std::string, std::vector<const Sample*>> by;
  for (const auto& s : samples) {
    if (!by.contains(s.process)) order.push_back(s.process);
    by[s.process].push_back(&s);
  }
  std::vector<Summary> out;
  for (const auto& name : order) {
    const auto& rows = by[name];
    Summary r;
    r.process = name;
    r.start = rows.front()->usage;
    r.end = rows.back()->usage;
    r.end_seconds = rows.back()->seconds;
    const auto warm = std::ranges::find_if(rows, [&](const Sample* s) { return s->seconds >= warmup_seconds; });
    if (warm == rows.end()) {
      // Listed as growth, so that a process seen too briefly is not taken for a steady one.
      r.grew.push_back("no sample after the warm-up");
      out.push_back(std::move(r));
      continue;
    }
    r.warm = (*warm)->usage;
    r.warm_seconds = (*warm)->seconds;
    const std::vector<const Sample*> after(warm, rows.end());
    r.rss_mib_per_hour = per_hour(after, [](const Usage& u) { return u.held_kib() / 1024.0; });
    r.fds_per_hour = per_hour(after, [](const Usage& u) { return double(u.fds); });
    r.threads_per_hour = per_hour(after, [](const Usage& u) { return double(u.threads); });

    // A twentieth of the warm figure, but at least 10 MiB: 100 MiB may grow by 10, 400 MiB by 20.
    const long allowed_kib = std::max<long>(r.warm.held_kib() / 20, 10 * 1024);
    if (r.end.held_kib() - r.warm.held_kib() > allowed_kib)
      r.memory_grew = fmt::format("resident memory {} KiB -> {} KiB (more than {} KiB)", r.warm.held_kib(),
                                  r.end.held_kib(), allowed_kib);
    // The two windows may not overlap: a run too short for both compares its halves.
    double first_to = r.warm_seconds + window_seconds, last_from = r.end_seconds - window_seconds;
    // Warm at 600 s, end at 1800 s and a window of 900 s would give 600-1500 and 900-1800; both
    // limits move to 1200.
    if (first_to > last_from) first_to = last_from = (r.warm_seconds + r.end_seconds) / 2;
    const Usage early = least(after, r.warm_seconds, first_to), late = least(after, last_from, r.end_seconds);
    // Comparing the least counts ignores passing peaks: 12, 15, 12 early and 14, 12, 13 late is no
    // growth, though the run ends one higher.
    if (late.fds > early.fds) r.grew.push_back(fmt::format("open descriptors {} -> {}", early.fds, late.fds));
    if (late.threads > early.threads) r.grew.push_back(fmt::format("threads {} -> {}", early.threads, late.threads));
    out.push_back(std::move(r));
  }
  return out;
}

std::string csv_header() { return "seconds,process,rss_kib,fds,threads,anon_kib\n"; }

// The column order must match csv_header() and read_csv(). Names are written unquoted, so a comma
// in one would shift the fields after it.
std::string csv_row(const Sample& s) {
  return fmt::format("{:.1f},{},{},{},{},{}\n", s.seconds, s.process, s.usage.rss_kib, s.usage.fds, s.usage.threads,
                     s.usage.anon_kib);
}

std::vector<Sample> read_csv(const fs::path& file) {
  std::vector<Sample> out;
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string seconds, process, rss, fds, threads, anon;
    // A row with fewer than five fields, such as a last line cut short, is skipped.
    if (!std::getline(fields, seconds, ',') || !std::getline(fields, process, ',') || !std::getline(fields, rss, ',') ||
        !std::getline(fields, fds, ',') || !std::getline(fields, threads, ','))
      continue;
    std::getline(fields, anon, ',');  // none in the files of older runs
    out.push_back({std::atof(seconds.c_str()), process,
                   {std::atol(rss.c_str()), std::atoi(fds.c_str()), std::atoi(threads.c_str()), std::atol(anon.c_str())}});
  }
  return out;
}

std::string summary_table(const std::vector<Summary>& rows) {
  // The widths here must equal those of the rows below. They are minimums, so a longer name pushes
  // its row out of line rather than being cut.
  std::string out = fmt::format("{:<16} {:>34} {:>34} {:>34} {:>24}\n", "process",
                                "start (RSS (anon) MiB/fds/threads)", "after warm-up", "end", "per hour (MiB/fds/thr)");
  auto cell = [](const Usage& u) {
    return fmt::format("{:.1f} ({:.1f}) / {} / {}", u.rss_kib / 1024.0, u.anon_kib / 1024.0, u.fds, u.threads);
  };
  for (const auto& r : rows) {
    out += fmt::format("{:<16} {:>34} {:>34} {:>34} {:>24}\n", r.process, cell(r.start),
                       fmt::format("{} @{:.0f}s", cell(r.warm), r.warm_seconds),
                       fmt::format("{} @{:.0f}s", cell(r.end), r.end_seconds),
                       fmt::format("{:+.2f} / {:+.1f} / {:+.1f}", r.rss_mib_per_hour, r.fds_per_hour, r.threads_per_hour));
    if (!r.memory_grew.empty()) out += "  grew: " + r.memory_grew + "\n";
    for (const auto& g : r.grew) out += "  grew: " + g + "\n";
  }
  return out;
}

}  // namespace tolva::soak
