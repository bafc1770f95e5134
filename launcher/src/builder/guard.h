// The runtime folder's guard across processes: a build, a copy install and
// the repair at start-up each hold it alone, so a second launcher,
// tolva-invoke or tolva-build never works in the folder at the same time;
// running games share it (the game program takes its own share), so none of
// those replaces the program under a game. The kernel frees it when its
// holder ends, however it ends.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "common/folder_lock.h"

namespace tolva::builder {

class RuntimeGuard {
 public:
  struct Refusal {
    bool busy = false;  // another holder has it; else `text` says what failed
    bool game = false;  // busy, and only games hold it
    std::string text;
  };

  // Never waits: refused at once while another holder has it. A `shared`
  // guard (a game's) is refused only by a sole holder.
  static std::expected<RuntimeGuard, Refusal> take(const std::filesystem::path& runtime, bool shared = false);


 private:
  explicit RuntimeGuard(common::HeldLock lock) : lock_(std::move(lock)) {}
  common::HeldLock lock_;
};

}  // namespace tolva::builder
