/*
 * Exercises the pools and sleeping of Tasks, using futures to wait for an outcome rather than a
 * guessed delay. The sleep tests inject a ManualClock, wait until pending shows that the sleeper
 * has registered, and only then advance: an earlier jump would not count, since the deadline is
 * set from the time at registration.
 */
#include "shell/tasks.h"
#include "testing/deadline.h"

#include <gtest/gtest.h>

#include <latch>
#include <stdexcept>

namespace tolva::shell {
namespace {
using namespace std::chrono_literals;

TEST(Tasks, SizesEachPoolToAtLeastFourThreads) {
  Tasks tasks;
  EXPECT_GE(tasks.threads(), 4u);
}

TEST(Tasks, RunsBlockedTasksSideBySide) {
  Tasks tasks(nullptr, 4);
  // Needs all four workers at once; the fifth task gets a worker only after the latch lets them
  // go.
  std::latch all(4);
  std::promise<void> done;
  for (int i = 0; i < 4; ++i)
    tasks.spawn([&] {
      all.arrive_and_wait();  // returns only when four tasks hold a worker at once
    });
  tasks.spawn([&] { done.set_value(); });
  EXPECT_EQ(done.get_future().wait_for(tolva::testing::Scaled(10s)), std::future_status::ready);
}

TEST(Tasks, BlockingWorkAnswersItsValueOrTheExceptionText) {
  Tasks tasks(nullptr, 2);
  EXPECT_EQ(tasks.spawn_blocking([] { return 7; }).get().value(), 7);
  auto failed = tasks.spawn_blocking([]() -> int { throw std::runtime_error("disk on fire"); }).get();
  EXPECT_EQ(failed.error(), "disk on fire");
  EXPECT_TRUE(tasks.spawn_blocking([] {}).get().has_value());
}

TEST(Tasks, CoroutinesSleepOnTheInjectedClockAndAwaitBlockingWork) {
  auto clock = std::make_shared<ManualClock>();
  Tasks tasks(clock, 2);
  std::promise<int> result;
  // The coroutine uses the lambda's captures after it suspends, so the lambda is kept in a
  // variable and not made as a temporary.
  auto body = [&]() -> asio::awaitable<void> {
    co_await tasks.sleep(45s);
    auto v = co_await tasks.blocking([] { return 41; });
    result.set_value(*v + 1);
  };
  tasks.spawn(body());
  auto future = result.get_future();
  while (clock->pending() == 0) std::this_thread::yield();
  clock->advance(44s);
  EXPECT_EQ(future.wait_for(0s), std::future_status::timeout);
  // 44s + 1s reaches the 45s deadline exactly, which counts as passed; the blocking job's 41 then
  // becomes 42.
  clock->advance(1s);
  EXPECT_EQ(future.get(), 42);
}

TEST(Tasks, PlainTasksSleepOnTheInjectedClock) {
  auto clock = std::make_shared<ManualClock>();
  Tasks tasks(clock, 2);
  std::promise<void> woke;
  tasks.spawn([&] {
    tasks.sleep_for(2s);
    woke.set_value();
  });
  while (clock->pending() == 0) std::this_thread::yield();
  clock->advance(2s);
  EXPECT_EQ(woke.get_future().wait_for(tolva::testing::Scaled(10s)), std::future_status::ready);
}

TEST(Tasks, KeepsRunningAfterATaskThrows) {
  // With one worker, the second task can run only if the throw did not end that thread.
  Tasks tasks(nullptr, 1);
  tasks.spawn([] { throw std::runtime_error("boom"); });
  std::promise<void> after;
  tasks.spawn([&] { after.set_value(); });
  EXPECT_EQ(after.get_future().wait_for(tolva::testing::Scaled(10s)), std::future_status::ready);
}

}  // namespace
}  // namespace tolva::shell
