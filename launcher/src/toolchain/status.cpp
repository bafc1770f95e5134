#include "toolchain/status.h"

namespace tolva::toolchain {
namespace {

nlohmann::ordered_json or_null(const std::optional<std::string>& s) {
  return s ? nlohmann::ordered_json(*s) : nlohmann::ordered_json(nullptr);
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
  CompilerStatus s;
  if (auto found = find_compiler(system.path)) {
    auto verdict = judge(*found, probe);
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

Answer get_compiler_status(const System& system, const Probe& probe) {
  try {
    return nlohmann::ordered_json(status(system, probe));
  } catch (const std::exception& e) {
    return std::unexpected(nlohmann::ordered_json(e.what()));
  }
}

Answer install_compiler(const System& system) {
  if (auto r = install(system); !r) return std::unexpected(nlohmann::ordered_json(r.error()));
  return nlohmann::ordered_json(nullptr);
}

}  // namespace tolva::toolchain
