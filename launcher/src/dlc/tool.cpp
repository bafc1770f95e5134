/*
 * Runs the runtime's `tolva` program and turns the JSON line it prints into a ToolReport. run_tool
 * starts the child, collects its stdout within the limit and hands the text to read_report, which
 * picks one line and parses it. A failure to start, finish or answer comes back as error text,
 * while a report whose ok is false is still a returned value, so callers check both.
 */
#include <ranges>

#include "dlc/dlc.h"
#include "dlc/locks.h"
#include "host_env/command.h"
#include "host_env/host_env.h"
#include "settings/text.h"

namespace tolva::dlc {

namespace {

namespace sj = builder::strict_json;

// read_report fetches fields by their position here (ok is 0, kind is 3), so reordering means
// changing its indexes too.
constexpr std::array<std::string_view, 4> kReportFields = {"ok", "display_name", "error", "kind"};

bool valid_utf8(std::string_view text) { return settings::lossy_utf8(text) == text; }

}  // namespace

std::expected<ToolReport, std::string> read_report(std::string_view output) {
  const std::string no_answer = "the runtime gave no answer";
  // One bad byte anywhere, even in a log line, discards the whole output and ends in no_answer.
  if (!valid_utf8(output)) output = {};
  std::string_view line;
  // The answer comes after any log lines: the last line that opens an object.
  std::vector<std::string_view> lines;
  for (auto part : std::views::split(output, '\n')) {
    std::string_view candidate(part.begin(), part.end());
    if (candidate.ends_with('\r')) candidate.remove_suffix(1);
    lines.push_back(candidate);
  }
  // For "log\n{\"ok\":true}\r\n" the parts are "log", the object and an empty string; going
  // backwards skips the empty one. An indented brace does not count.
  for (auto candidate : lines | std::views::reverse)
    if (candidate.starts_with('{')) {
      line = candidate;
      break;
    }
  if (line.empty()) return std::unexpected(no_answer);
  auto value = sj::parse(line);
  if (!value) return std::unexpected(no_answer);
  try {
    sj::Record record(*value, "report", kReportFields, 1);
    const auto& ok = record.at(0);
    if (ok.type != sj::Value::Type::boolean) return std::unexpected(no_answer);
    ToolReport report;
    report.ok = ok.boolean;
    if (auto* name = record.get(1)) report.display_name = sj::as_string(*name);
    if (auto* error = record.get(2)) report.error = sj::as_string(*error);
    // Unlike the two fields above, a null pointer for an absent kind is passed on to read_kind.
    report.kind = read_kind(record.get(3));
    return report;
  } catch (const sj::Error&) {
    return std::unexpected(no_answer);
  }
}

std::expected<ToolReport, std::string> run_tool(const fs::path& runtime, const std::array<std::string, 3>& args,
                                                std::chrono::milliseconds limit) {
  const fs::path program = runtime / "tolva";
  std::error_code ec;
  // With ec given, a filesystem error yields false instead of throwing.
  if (!fs::is_regular_file(program, ec)) return std::unexpected(std::string("the runtime is not installed"));
  os::Command command(program.string());
  command.args(args)
      .current_dir(runtime)
      .stdin_to(os::Stdio::null)
      .stdout_to(os::Stdio::pipe)
      .stderr_to(os::Stdio::null);
  host_env::use_host_env(command);
  command.env("SDL_MAC_BACKGROUND_APP", "1");
  auto child = command.spawn();
  if (!child) return std::unexpected("cannot run " + program.string() + ": " + child.error());
  // The pipe is drained while waiting, so a talkative program never stalls.
  auto output = child->wait_with_output(limit);
  if (!output) return std::unexpected(output.error());
  // Output cut off by the limit is never parsed.
  if (output->timed_out) return std::unexpected(std::string("the runtime did not finish"));
  return read_report(output->out);
}

}  // namespace tolva::dlc
