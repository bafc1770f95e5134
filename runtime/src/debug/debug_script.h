#pragma once
// The debug-script runtime: runs a text file of commands, one a line, while
// the game plays, for unattended test runs. Commands run on the runtime's own
// thread; game actions run on the game thread from inside the next
// OnGameFrame call. A run starts only when TOLVA_DEBUG_SCRIPT names a script
// file; without one nothing here ever runs a command.
//
// Script lines: `name word key=value "quoted words"`; blank lines and lines
// whose first non-blank is '#' are skipped. A non-empty reply fails the line
// and ends the run. Built in: `wait_loaded [timeout=120]` (waits until the
// level the last travel announced has arrived) and `wait <seconds>`.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "rex/ppc/context.h"

namespace tolva::debug_script {

// Empty: success; anything else is the failure, worded for the script's author.
using Error = std::string;

struct Args {
  std::vector<std::string> positional{};
  std::map<std::string, std::string> named{};
  int line = 0;

  std::string Get(const std::string& key, const std::string& def) const;
  // The named value as a number; `def` when it is missing or not a number.
  double GetNumber(const std::string& key, double def) const;
};

// What a game action gets (as its void*) for the frame it runs in.
struct DebugScriptFrame {
  PPCContext* ctx = nullptr;
  std::uint8_t* base = nullptr;
};

using CommandHandler = std::function<Error(const Args&)>;
using GameActionHandler = std::function<Error(const Args&, void*)>;

// One table holds both kinds by name; a later registration of a name replaces it.
void RegisterCommand(std::string name, std::string usage, CommandHandler handler);
void RegisterGameAction(std::string name, std::string usage, GameActionHandler handler);

// From the game thread once per game frame while Active(): runs the game
// action that waits for a frame, if any, with `frame`.
void OnGameFrame(DebugScriptFrame* frame);
// From the presenting thread once per presented frame.
void OnPresentedFrame();

bool Active();
// Seconds since the run started.
double Seconds();
// Told every game frame which world is loaded; `serial` changes with the world.
void NoteWorld(std::uint64_t serial, const std::string& level);
// A travel to `level` has started: TravelPending() until a new world of that name is noted.
void ExpectLevel(const std::string& level);
bool TravelPending();

// Appends {"<key>": <json_value>} as one line to results.jsonl in OutputDir().
void AddResult(const std::string& key, const std::string& json_value);
std::string JsonEscape(const std::string& text);
std::string OutputDir();
std::string Label();
std::string StatusLine();

// Splits one script line into its command name and arguments; false for a
// blank or comment line. `error` is set for an unclosed quote.
bool ParseLine(const std::string& text, int line, std::string& name, Args& args, Error& error);

struct RunOptions {
  std::filesystem::path script{};
  std::filesystem::path output_dir{};  // empty: <user_data_root>/debug-runs/<label>
  std::string label{};               // empty: the script file's stem
};

// Starts a run on its own thread; false (logged) when one runs already or
// the script cannot be read or the output folder made.
bool StartRun(const RunOptions& options);
// The run that TOLVA_DEBUG_SCRIPT (and TOLVA_DEBUG_OUTPUT) name; false when none.
bool StartFromEnvironment();
// Waits for the run's thread to end.
void WaitForRun();
// Ends the run (a waiting line fails with "the run was stopped") and waits for it.
void StopRun();

struct RunOutcome {
  bool finished = false;  // a run has ended
  bool passed = false;
  int line = 0;           // the failed line
  std::string message{};
};
RunOutcome LastOutcome();

}  // namespace tolva::debug_script
