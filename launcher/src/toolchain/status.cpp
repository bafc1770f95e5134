/*
 * Joins the compiler search, its verdict and the install guidance into one CompilerStatus, and
 * writes that as the JSON the front end gets. Both status() paths end in described(); the cached
 * one keeps only what was found and its verdict, behind a mutex. The status commands also turn a
 * std::exception into a JSON error.
 */
#include "toolchain/status.h"

namespace tolva::toolchain {
namespace {

nlohmann::ordered_json or_null(const std::optional<std::string>& s) {
  return s ? nlohmann::ordered_json(*s) : nlohmann::ordered_json(nullptr);
}

// Reads the verdict only when a compiler was found. A passing one returns before install_method(),
// so a ready status carries no guidance.
CompilerStatus described(const System& system, const std::optional<Compiler>& found,
                         const std::expected<std::string, std::string>& verdict) {
  CompilerStatus s;
  if (found) {
    if (verdict) {
      s.version = *verdict;
      return s;
    }
    s.found = found->label;
    s.problem = verdict.error();
  }
  auto g = install_method(system);
  s.install = g.method;
  s.manual = manual_instruction(g);
  if (g.os.id == "steamos") s.manual_note = "steamos";
  return s;
}

template <class Judge>
Answer answered(const Judge& judge) {
  try {
    return nlohmann::ordered_json(judge());
  } catch (const std::exception& e) {
    return std::unexpected(nlohmann::ordered_json(e.what()));
  }
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const CompilerStatus& s) {
  if (s.version) {
    j = {{"status", "ready"}, {"version", *s.version}};
    return;
  }
  j = nlohmann::ordered_json::object();
  j["status"] = "missing";
  j["found"] = or_null(s.found);
  j["problem"] = or_null(s.problem);
  j["install"] = s.install;
  j["manual"] = s.manual;
  j["manualNote"] = or_null(s.manual_note);
  j["installerRunning"] = false;
}

CompilerStatus status(const System& system, const Probe& probe) {
  auto found = find_compiler(system.path);
  // With nothing found the verdict is a filler: default-constructed, it holds a value, which
  // described() does not look at.
  return described(system, found, found ? judge(*found, probe) : std::expected<std::string, std::string>());
}

CompilerStatus StatusCache::status(const System& system, const std::string& key, const Probe& probe, bool fresh) {
  // Taken before the search: a compiler replaced while judging changes the next fingerprint, so
  // the older verdict is not reused.
  const auto print = search_fingerprint(system.path) + '\n' + key;
  {
    std::lock_guard lock(mutex_);
    // The guidance is built anew even on a hit; the lock stays held because kept points into the
    // map.
    if (auto kept = kept_.find(print); kept != kept_.end() && !fresh)
      return described(system, kept->second.found, kept->second.verdict);
  }
  // Judged without the lock, so a slow probe holds up no other caller; the last to finish is kept.
  Judgement j{find_compiler(system.path), {}};
  if (j.found) j.verdict = judge(*j.found, probe);
  {
    std::lock_guard lock(mutex_);
    kept_.insert_or_assign(print, j);
  }
  return described(system, j.found, j.verdict);
}

void StatusCache::forget() {
  std::lock_guard lock(mutex_);
  kept_.clear();
}

Answer get_compiler_status(const System& system, const Probe& probe) {
  return answered([&] { return status(system, probe); });
}

Answer get_compiler_status(StatusCache& cache, const std::string& key, const Probe& probe, bool fresh,
                           const System& system) {
  return answered([&] { return cache.status(system, key, probe, fresh); });
}

Answer install_compiler(const System& system) {
  if (auto r = install(system); !r) return std::unexpected(nlohmann::ordered_json(r.error()));
  return nlohmann::ordered_json(nullptr);
}

}  // namespace tolva::toolchain
