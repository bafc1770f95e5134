// The game program the launcher builds with the project's kit, as the
// program-level tests use it: installed through the commands' bodies, given
// the fixture edition's scripted calls, started through the launcher's own
// start path, and read back from its output once it has ended.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "process/tests/recorder.h"
#include "runtime_status/tests/helpers.h"

namespace tolva::game_program {

namespace fs = std::filesystem;
using runtime::testing::Launcher;
using Json = nlohmann::ordered_json;

inline const fs::path kKit = TOLVA_KIT_DIR;

// The Quit Game entry of the patched main menu, which ends the fixture game.
inline constexpr const char* kQuit =
    "body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0\n";

// Points the launcher at the project's kit and the compilers on PATH.
void use_kit(Launcher& l);

// Builds and installs the game with the project's kit, as the launcher's Play does.
void commands_install(Launcher& l, const std::shared_ptr<runtime::testing::FakeApp>& app);

// The fixture game with the menus the patches read, built with the project's
// kit and installed; `titled`: with title data of two achievements.
void install_menus_game(Launcher& l, const std::shared_ptr<runtime::testing::FakeApp>& app, bool titled = false);

// The fixture edition's calls with `world` before their first call: the
// hooks learn the guest's names on their first call.
std::string fixture_calls_with(const std::string& world);

// Each wanted text in some line, after the line that held the one before.
::testing::AssertionResult in_order(const std::vector<std::string>& lines, const std::vector<std::string>& wanted);

// How many lines hold `text`.
std::ptrdiff_t count_lines(const std::vector<std::string>& lines, const std::string& text);

// The installed program draws with the null graphics plugin; `options` go into its tolva.toml too.
void configure(Launcher& l, const std::string& options);

// Waits for the game's end, however long a loaded machine takes to get there;
// the limit only stops a game that hangs.
bool wait_for_game_exit(const runtime::testing::FakeApp& app);

// What a game wrote, its error stream first.
std::vector<std::string> game_lines(const runtime::testing::FakeApp& app);

// Waits until a line of the game's output holds `text`; false once the game
// has ended without one.
bool wait_for_game_line(const runtime::testing::FakeApp& app, const std::string& text);

// Starts the installed game through the launcher's own start path with a
// room code, offline unless `online`, and gives back its output once it has ended.
std::vector<std::string> play(Launcher& l, const std::shared_ptr<runtime::testing::FakeApp>& app,
                              const std::string& options, bool online = false);

// The options that hand the game the stand-in service `toml` describes.
std::string stand_in(const Launcher& l, const std::string& toml);

// Plays `script` and then Quit as the installed game's calls, `options` in tolva.toml.
std::vector<std::string> play_calls(Launcher& l, const std::shared_ptr<runtime::testing::FakeApp>& app,
                                    const std::string& script, const std::string& options, bool online);

}  // namespace tolva::game_program
