// Threads with a chosen stack size and a name, for the work that must not
// depend on the default stack (the application context, the launcher's own
// long-lived threads).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <pthread.h>

#include "shell/result.h"

namespace tolva::shell {

class Thread {
 public:
  Thread() = default;
  Thread(Thread&& other) noexcept : handle_(other.handle_), joinable_(other.joinable_) { other.joinable_ = false; }
  Thread& operator=(Thread&&) = delete;
  ~Thread();  // detaches a thread still running

  void join();
  void detach();
  bool joinable() const { return joinable_; }

 private:
  friend Result<Thread> start_thread(std::string, std::size_t, std::function<void()>);
  pthread_t handle_{};
  bool joinable_ = false;
};

// Fails with the system's error, as "description (os error N)". The name is
// cut to the 15 bytes the system keeps.
Result<Thread> start_thread(std::string name, std::size_t stack_size, std::function<void()> body);

}  // namespace tolva::shell
