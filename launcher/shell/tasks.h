// The asynchronous task run time: a pool of workers for tasks, a separate
// pool for blocking work, and timers on an injectable clock so that tests
// never wait for real time.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/this_coro.hpp>

#include "shell/result.h"

namespace tolva::shell {

class Clock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  using duration = std::chrono::steady_clock::duration;
  virtual ~Clock() = default;
  virtual time_point now() const = 0;
  // Calls `done` once, on any thread, when `deadline` has passed.
  virtual void wake_at(time_point deadline, std::function<void()> done) = 0;
  // Blocks the calling thread for `d`.
  virtual void sleep_for(duration d);
};

// A clock that moves only when told: pending wake-ups fire from advance().
class ManualClock : public Clock {
 public:
  time_point now() const override;
  void wake_at(time_point deadline, std::function<void()> done) override;
  void advance(duration d);
  std::size_t pending() const;

 private:
  mutable std::mutex mutex_;
  time_point now_{};
  std::vector<std::pair<time_point, std::function<void()>>> waiting_;
};

// Text of an exception that ended a job, as callers report it.
std::string exception_text(std::exception_ptr e);

class Tasks {
 public:
  // `threads` 0: max(4, hardware threads), for each pool.
  explicit Tasks(std::shared_ptr<Clock> clock = nullptr, unsigned threads = 0);
  ~Tasks();
  Tasks(const Tasks&) = delete;
  Tasks& operator=(const Tasks&) = delete;

  // Detached tasks; one that ends by an exception is logged.
  void spawn(std::move_only_function<void()> task);
  void spawn(asio::awaitable<void> task);

  // Blocking work on its own pool; an exception becomes the error text.
  template <class F, class R = std::invoke_result_t<F>>
  std::future<Result<R>> spawn_blocking(F fn) {
    auto promise = std::make_shared<std::promise<Result<R>>>();
    auto future = promise->get_future();
    asio::post(blocking_, [promise, fn = std::move(fn)]() mutable { promise->set_value(run_caught(fn)); });
    return future;
  }
  // The same, awaited from a task; the task resumes on its own executor.
  template <class F, class R = std::invoke_result_t<F>>
  asio::awaitable<Result<R>> blocking(F fn) {
    auto home = co_await asio::this_coro::executor;
    co_await asio::post(blocking_.get_executor(), asio::use_awaitable);
    Result<R> result = run_caught(fn);
    co_await asio::post(home, asio::use_awaitable);
    co_return result;
  }

  asio::awaitable<void> sleep(Clock::duration d);
  void sleep_for(Clock::duration d) { clock_->sleep_for(d); }
  Clock& clock() { return *clock_; }
  asio::io_context& context() { return io_; }
  unsigned threads() const { return threads_; }

 private:
  template <class F, class R = std::invoke_result_t<F>>
  static Result<R> run_caught(F& fn) {
    try {
      if constexpr (std::is_void_v<R>) {
        fn();
        return {};
      } else {
        return fn();
      }
    } catch (...) {
      return fail(exception_text(std::current_exception()));
    }
  }

  unsigned threads_;
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  asio::thread_pool blocking_;
  std::shared_ptr<Clock> clock_;
  std::vector<std::thread> workers_;
};

}  // namespace tolva::shell
