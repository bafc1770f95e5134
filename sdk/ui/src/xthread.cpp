#include "rex/system/xthread.h"

namespace rex::system {

void XObject::Release() {
  if (ref_count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void XObject::Wait() {
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [&] { return signalled_; });
}

bool XObject::signalled() const {
  std::lock_guard lock(mutex_);
  return signalled_;
}

void XObject::Signal() {
  {
    std::lock_guard lock(mutex_);
    signalled_ = true;
  }
  cv_.notify_all();
}

XThread::XThread(std::string name, std::function<void()> body)
    : name_(std::move(name)), body_(std::move(body)), thread_([this] { Run(); }) {}

XThread::~XThread() {
  {
    // A thread never resumed ends without running its body.
    std::lock_guard lock(suspend_mutex_);
    cancelled_ = true;
  }
  suspend_cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void XThread::Run() {
  {
    std::unique_lock lock(suspend_mutex_);
    suspend_cv_.wait(lock, [&] { return suspend_count_ == 0 || cancelled_; });
    if (cancelled_ && suspend_count_ != 0) {
      lock.unlock();
      Signal();
      return;
    }
  }
  if (body_) body_();
  Signal();
}

void XThread::Resume(std::uint32_t* previous_count) {
  {
    std::lock_guard lock(suspend_mutex_);
    if (previous_count) *previous_count = suspend_count_;
    if (suspend_count_ > 0) --suspend_count_;
  }
  suspend_cv_.notify_all();
}

void XThread::Suspend(std::uint32_t* previous_count) {
  // A running host thread cannot be stopped from outside; the count only
  // holds a thread that has not started yet.
  std::lock_guard lock(suspend_mutex_);
  if (previous_count) *previous_count = suspend_count_;
  ++suspend_count_;
}

}  // namespace rex::system
