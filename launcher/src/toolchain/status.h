// What the front end is told about the player's compiler, and the bodies of
// the two compiler commands.
#pragma once

#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "toolchain/compiler.h"
#include "toolchain/guidance.h"

namespace tolva::toolchain {

struct CompilerStatus {
  std::optional<std::string> version;  // set: ready
  std::optional<std::string> found;    // missing: a compiler that failed the checks
  std::optional<std::string> problem;  // missing: why it failed
  InstallMethod install;
  std::string manual;
  std::optional<std::string> manual_note;  // "steamos"
  bool ready() const { return version.has_value(); }
  bool operator==(const CompilerStatus&) const = default;
};
// {"status":"ready","version":...} or {"status":"missing","found",...}.
void to_json(nlohmann::ordered_json& j, const CompilerStatus& s);

CompilerStatus status(const System& system, const Probe& probe = toolchain::probe);

// Judgements kept for one launcher run, per search fingerprint and a caller's
// key (the kit's build key): the probe and the kit's commands take seconds,
// and the page asks at every start. Calls may run at once; two first calls
// may both judge.
class StatusCache {
 public:
  // `fresh` judges again even when the fingerprint and key are unchanged.
  CompilerStatus status(const System& system, const std::string& key, const Probe& probe, bool fresh = false);
  void forget();

 private:
  struct Judgement {
    std::optional<Compiler> found;
    std::expected<std::string, std::string> verdict;
  };
  std::mutex mutex_;
  std::map<std::string, Judgement> kept_;
};

// "get_compiler_status" and "install_compiler": a JSON value or a JSON error.
using Answer = std::expected<nlohmann::ordered_json, nlohmann::ordered_json>;
Answer get_compiler_status(const System& system = System::current(), const Probe& probe = toolchain::probe);
Answer get_compiler_status(StatusCache& cache, const std::string& key, const Probe& probe, bool fresh,
                           const System& system = System::current());
Answer install_compiler(const System& system = System::current());

}  // namespace tolva::toolchain
