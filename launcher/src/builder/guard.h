// The runtime folder's guard across processes: a build, a copy install, the
// repair at start-up and a running game each hold it, so a second launcher,
// tolva-invoke or tolva-build never works in the folder at the same time.
// The kernel frees it when its holder ends, however it ends.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace tolva::builder {

class RuntimeGuard {
 public:
  struct Refusal {
    bool busy = false;  // another holder has it; else `text` says what failed
    std::string text;
  };

  // Never waits: refused at once while another holder has it.
  static std::expected<RuntimeGuard, Refusal> take(const std::filesystem::path& runtime);

  RuntimeGuard(RuntimeGuard&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  RuntimeGuard& operator=(RuntimeGuard&& other) noexcept;
  RuntimeGuard(const RuntimeGuard&) = delete;
  RuntimeGuard& operator=(const RuntimeGuard&) = delete;
  ~RuntimeGuard();

 private:
  explicit RuntimeGuard(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace tolva::builder
