// An unbounded queue of empty messages with many senders and one receiver:
// relay threads tell the watcher that their stream has ended.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>

namespace tolva::runtime {

// Messages carry no data, so the queue is just a counter beside a count of live senders, both
// guarded by the mutex of a state that the two ends share. A sender raises the sender count when
// it is built or copied and lowers it when destroyed; the receiver sleeps until a message waits,
// no sender is left or its deadline passes.
class FinishedQueue {
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t messages = 0;
    std::size_t senders = 0;
  };

 public:
  class Sender {
   public:
    Sender(const Sender& other) : state_(other.state_) { join(); }
    // A move leaves the source's pointer null, so the sender count stays as it is and the source's
    // destructor returns early.
    Sender(Sender&& other) noexcept = default;
    Sender& operator=(const Sender&) = delete;
    Sender& operator=(Sender&&) = delete;
    ~Sender() {
      if (!state_) return;
      {
        std::lock_guard lock(state_->mutex);
        --state_->senders;
      }
      state_->changed.notify_all();
    }

    void post() const {
      {
        std::lock_guard lock(state_->mutex);
        ++state_->messages;
      }
      state_->changed.notify_all();
    }

   private:
    friend class FinishedQueue;
    explicit Sender(std::shared_ptr<State> state) : state_(std::move(state)) { join(); }
    void join() {
      if (!state_) return;
      std::lock_guard lock(state_->mutex);
      ++state_->senders;
    }
    std::shared_ptr<State> state_;
  };

  enum class Received { message, timed_out, no_senders };

  class Receiver {
   public:
    // A message waiting is taken before "no senders" is reported.
    Received receive_until(std::chrono::steady_clock::time_point deadline) const {
      std::unique_lock lock(state_->mutex);
      // The predicate is tested before sleeping too, so a message posted earlier is found at once,
      // even when the deadline has already passed.
      state_->changed.wait_until(lock, deadline, [&] { return state_->messages > 0 || state_->senders == 0; });
      if (state_->messages > 0) {
        --state_->messages;
        return Received::message;
      }
      return state_->senders == 0 ? Received::no_senders : Received::timed_out;
    }

   private:
    friend class FinishedQueue;
    explicit Receiver(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
  };

  // The count is 1 on return, so no_senders is reported only after this sender and its copies are
  // gone.
  static std::pair<Sender, Receiver> make() {
    auto state = std::make_shared<State>();
    return {Sender(state), Receiver(state)};
  }
};

}  // namespace tolva::runtime
