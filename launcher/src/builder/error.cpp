/*
 * Gives the build's phases, progress and errors the names and JSON shape under which they are
 * reported, and builds the two errors that need more than a kind and a text.
 */
#include "builder/error.h"

#include "builder/text.h"

namespace tolva::builder {
namespace {

// Indexed by the enum's value, so the order must match Phase: compiling is 2 and finds
// "compiling".
constexpr std::string_view kPhaseNames[] = {"preparing", "translating", "compiling", "linking", "installing"};
// The same holds for BuildError::Kind; a new kind needs its name at the same position.
constexpr std::string_view kKindNames[] = {"noCompiler",     "noKit",     "wrongKit",       "unsupportedGame",
                                           "notEnoughSpace", "stepFailed", "alreadyRunning", "io"};

}  // namespace

std::string_view to_string(Phase phase) { return kPhaseNames[static_cast<int>(phase)]; }

void to_json(nlohmann::ordered_json& j, const Progress& p) {
  j = nlohmann::ordered_json{{"phase", to_string(p.phase)}, {"done", p.done}, {"total", p.total}};
}

std::string_view BuildError::kind_name() const { return kKindNames[static_cast<int>(kind)]; }

// Kinds without further data get no "detail" at all: alreadyRunning becomes
// {"kind":"alreadyRunning"}. For io, "detail" is a plain string, not an object.
void to_json(nlohmann::ordered_json& j, const BuildError& e) {
  j = nlohmann::ordered_json{{"kind", e.kind_name()}};
  switch (e.kind) {
    case BuildError::Kind::wrongKit:
      j["detail"] = {{"reason", e.text}};
      break;
    case BuildError::Kind::notEnoughSpace:
      j["detail"] = {{"neededMb", BuildError::kNeededMb}, {"freeMb", e.free_mb}};
      break;
    case BuildError::Kind::stepFailed:
      j["detail"] = {{"phase", to_string(e.phase)}, {"summary", e.text}, {"log", e.log}};
      break;
    case BuildError::Kind::io:
      j["detail"] = e.text;
      break;
    default:
      break;
  }
}

BuildError step_failed(Phase phase, std::string summary, const std::filesystem::path& log) {
  BuildError e = BuildError::with_text(BuildError::Kind::stepFailed, std::move(summary));
  e.phase = phase;
  e.log = path_text(log);
  return e;
}

BuildError io_error(const std::error_code& ec) { return BuildError::io(ec.message()); }

}  // namespace tolva::builder
