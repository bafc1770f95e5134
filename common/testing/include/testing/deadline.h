// Deadlines of the tests' waits. Each wait is for an event; its deadline only
// stops a test whose event never comes. The base lengths hold on a machine
// with every core busy; TOLVA_TEST_TIME_SCALE (a positive number, default 1)
// stretches them all for a slower machine or a sanitizer build.
#pragma once

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace tolva::testing {

inline double TimeScale() {
  static const double scale = [] {
    const char* text = std::getenv("TOLVA_TEST_TIME_SCALE");
    if (text == nullptr || *text == '\0') return 1.0;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    return (end != text && *end == '\0' && value > 0) ? value : 1.0;
  }();
  return scale;
}

template <class Rep, class Period>
std::chrono::milliseconds Scaled(std::chrono::duration<Rep, Period> base) {
  const auto ms = std::chrono::duration_cast<std::chrono::duration<double, std::milli>>(base);
  return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(ms.count() * TimeScale()));
}

// Polls `done` until it holds or the scaled deadline passes; true when it held.
template <class Pred, class Rep, class Period>
bool WaitUntil(Pred done, std::chrono::duration<Rep, Period> base,
               std::chrono::milliseconds poll = std::chrono::milliseconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + Scaled(base);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(poll);
  }
  return true;
}

}  // namespace tolva::testing
