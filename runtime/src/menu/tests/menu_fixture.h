#pragma once
// What every options test starts from: flags at their defaults, no option
// state, no settings path, no support test, a fresh folder and a log capture.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "menu/pc_options.h"
#include "rex/cvar.h"
#include "rex/testing/cvar_registry.h"
#include "rex/testing/log_capture.h"
#include "testing/menu_state.h"

namespace tolva::menu::testing {

class OptionsTest : public ::testing::Test {
 protected:
  OptionsTest() {
    Reset();
    dir_ = std::filesystem::temp_directory_path() /
           ("tolva_menu_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  ~OptionsTest() override {
    Reset();
    std::filesystem::remove_all(dir_);
  }

  static void Reset() {
    rex::cvar::testing::ResetRegistry();
    ResetOptionsState();
    SetUpscalingSupport(nullptr);
    SetDisplaysForTesting(nullptr);
  }

  std::filesystem::path settings() const { return dir_ / "tolva.toml"; }
  void UseSettingsFile() { SetPcOptionsConfigPath(settings()); }

  static void Write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  // What the file holds once the settings writer has saved every change.
  static std::string Read(const std::filesystem::path& path) {
    FlushSettings();
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::filesystem::path dir_;
  rex::testing::ScopedLogCapture log_;
};

}  // namespace tolva::menu::testing
