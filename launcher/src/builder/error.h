// The build's one error type, its phases and progress events.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tolva::builder {

enum class Phase { preparing, translating, compiling, linking, installing };
std::string_view to_string(Phase phase);

struct Progress {
  Phase phase = Phase::preparing;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  bool operator==(const Progress&) const = default;
};
void to_json(nlohmann::ordered_json& j, const Progress& p);

// Called from the build thread and from every compile worker.
class BuildEvents {
 public:
  virtual ~BuildEvents() = default;
  virtual void progress(const Progress& p) = 0;
};

struct BuildError {
  enum class Kind { noCompiler, noKit, wrongKit, unsupportedGame, notEnoughSpace, stepFailed, alreadyRunning, io };
  static constexpr std::uint64_t kNeededMb = 1024;

  Kind kind = Kind::io;
  std::string text;  // wrongKit: reason; stepFailed: summary; io: the message
  Phase phase = Phase::preparing;  // stepFailed
  std::string log;                 // stepFailed: the log's path
  std::uint64_t free_mb = 0;       // notEnoughSpace

  static BuildError of(Kind kind) {
    BuildError e;
    e.kind = kind;
    return e;
  }
  static BuildError wrong_kit(std::string reason) { return with_text(Kind::wrongKit, std::move(reason)); }
  static BuildError io(std::string message) { return with_text(Kind::io, std::move(message)); }
  static BuildError not_enough_space(std::uint64_t free_mb) {
    BuildError e = of(Kind::notEnoughSpace);
    e.free_mb = free_mb;
    return e;
  }
  static BuildError with_text(Kind kind, std::string text) {
    BuildError e = of(kind);
    e.text = std::move(text);
    return e;
  }
  std::string_view kind_name() const;
  bool operator==(const BuildError&) const = default;
};
void to_json(nlohmann::ordered_json& j, const BuildError& e);

BuildError step_failed(Phase phase, std::string summary, const std::filesystem::path& log);
// An operating-system error as "io" with its own message.
BuildError io_error(const std::error_code& ec);

}  // namespace tolva::builder
