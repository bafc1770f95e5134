/*
 * Runs tasks and coroutines on one io_context served by a fixed set of worker threads, keeps
 * blocking jobs on a second pool, and routes sleeping through a Clock. A coroutine's sleep hands
 * the clock a callback that posts the resumption to the coroutine's own executor, so the thread
 * that moves the clock does not run the task. With no clock given, timers share the same
 * io_context and fire only while the workers run.
 */
#include "shell/tasks.h"

#include <algorithm>
#include <condition_variable>

#include <asio/async_result.hpp>
#include <asio/steady_timer.hpp>
#include <spdlog/spdlog.h>

namespace tolva::shell {
namespace {

class SteadyClock : public Clock {
 public:
  explicit SteadyClock(asio::io_context& io) : io_(io) {}
  time_point now() const override { return std::chrono::steady_clock::now(); }
  void wake_at(time_point deadline, std::function<void()> done) override {
    auto timer = std::make_shared<asio::steady_timer>(io_, deadline);
    // The handler keeps the timer alive until it fires; otherwise the timer would be destroyed on
    // return and the wait cancelled.
    timer->async_wait([timer, done = std::move(done)](const std::error_code&) { done(); });
  }
  void sleep_for(duration d) override { std::this_thread::sleep_for(d); }

 private:
  asio::io_context& io_;
};

unsigned pool_size(unsigned asked) {
  return asked ? asked : std::max(4u, std::thread::hardware_concurrency());
}

}  // namespace

void Clock::sleep_for(duration d) {
  std::mutex m;
  std::condition_variable cv;
  bool woke = false;
  wake_at(now() + d, [&] {
    std::lock_guard lock(m);
    woke = true;
    cv.notify_all();
  });
  // Locked only after wake_at, which may run the callback at once on this thread, as ManualClock
  // does for d = 0; woke is then already true and the wait returns.
  std::unique_lock lock(m);
  cv.wait(lock, [&] { return woke; });
}

Clock::time_point ManualClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

void ManualClock::wake_at(time_point deadline, std::function<void()> done) {
  {
    std::lock_guard lock(mutex_);
    if (deadline > now_) {
      waiting_.emplace_back(deadline, std::move(done));
      return;
    }
  }
  done();
}

void ManualClock::advance(duration d) {
  std::vector<std::function<void()>> due;
  {
    std::lock_guard lock(mutex_);
    now_ += d;
    // Keeps registration order, not deadline order: waits of 3s then 1s, both passed by
    // advance(3s), fire in that order.
    auto keep = std::stable_partition(waiting_.begin(), waiting_.end(),
                                      [&](const auto& w) { return w.first > now_; });
    for (auto it = keep; it != waiting_.end(); ++it) due.push_back(std::move(it->second));
    waiting_.erase(keep, waiting_.end());
  }
  // Run outside the lock so that a callback may call the clock again.
  for (auto& fn : due) fn();
}

std::size_t ManualClock::pending() const {
  std::lock_guard lock(mutex_);
  return waiting_.size();
}

std::string exception_text(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "unknown exception";
  }
}

Tasks::Tasks(std::shared_ptr<Clock> clock, unsigned threads)
    : threads_(pool_size(threads)), work_(asio::make_work_guard(io_)), blocking_(threads_),
      clock_(clock ? std::move(clock) : std::make_shared<SteadyClock>(io_)) {
  workers_.reserve(threads_);
  for (unsigned i = 0; i < threads_; ++i) workers_.emplace_back([this] { io_.run(); });
}

Tasks::~Tasks() {
  work_.reset();
  // Handlers still queued are not run; a task already running must return before its worker can be
  // joined.
  io_.stop();
  for (auto& t : workers_) t.join();
  blocking_.join();
}

void Tasks::spawn(std::move_only_function<void()> task) {
  asio::post(io_, [task = std::move(task)]() mutable {
    try {
      task();
    } catch (...) {
      spdlog::error("a task ended by an exception: {}", exception_text(std::current_exception()));
    }
  });
}

void Tasks::spawn(asio::awaitable<void> task) {
  asio::co_spawn(io_, std::move(task), [](std::exception_ptr e) {
    if (e) spdlog::error("a task ended by an exception: {}", exception_text(e));
  });
}

asio::awaitable<void> Tasks::sleep(Clock::duration d) {
  auto home = co_await asio::this_coro::executor;
  auto& clock = *clock_;
  co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
      [&clock, d, home](auto handler) {
        // std::function needs a copyable callable and the handler can only be moved, so it is
        // shared.
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        clock.wake_at(clock.now() + d, [shared, home] { asio::post(home, [shared] { (*shared)(); }); });
      },
      asio::use_awaitable);
}

}  // namespace tolva::shell
