// The shell without a window system, for command tests and developer tools:
// pages are stood in for by direct calls, events and window requests are
// recorded, the opener records addresses, dialogs come from the builder's
// provider (scripted in tests).
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/app.h"

namespace tolva::shell {

class HeadlessHost;

struct Answer {
  bool ok = false;
  nlohmann::json value;
};

struct WindowRecord {
  std::string label;
  bool visible = false, minimized = false, focused = false;
  std::vector<std::string> requests;  // "show", "hide", "focus", "minimize", "unminimize", "close"
};

class HeadlessShell {
 public:
  // Creates the declared windows and runs the set-up hook on this thread.
  HeadlessShell(Builder builder, Context context);
  ~HeadlessShell();

  App app() const;
  const Result<>& setup_result() const { return setup_; }

  // Calls as a page of `window` on the own origin would, from this thread
  // standing for the main loop; waits up to `limit` for the answer.
  Result<Answer> invoke(std::string name, nlohmann::json args, std::string window = "main",
                        std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Every event sent to the pages so far, in order.
  std::vector<std::pair<std::string, nlohmann::ordered_json>> events() const;
  std::vector<std::string> opened() const;  // addresses given to the opener
  std::vector<WindowRecord> windows() const;
  void set_window_state(const std::string& label, bool minimized, bool focused);

 private:
  std::shared_ptr<AppCore> core_;
  HeadlessHost* host_;
  Result<> setup_;
};

}  // namespace tolva::shell
