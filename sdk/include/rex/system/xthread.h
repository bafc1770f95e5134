#pragma once
// Kernel objects and guest threads. A guest thread is a host thread that runs
// one host function of the recompiled code; it starts suspended.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace rex::system {

class XObject {
 public:
  virtual ~XObject() = default;
  XObject(const XObject&) = delete;
  XObject& operator=(const XObject&) = delete;

  void Retain() { ref_count_.fetch_add(1, std::memory_order_relaxed); }
  void Release();

  // Blocks until the object is signalled, without a time limit.
  void Wait();
  bool signalled() const;

 protected:
  XObject() = default;
  void Signal();

 private:
  std::atomic<int> ref_count_{1};
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool signalled_ = false;
};

// A counted reference; adopting takes over one reference.
template <typename T>
class object_ref {
 public:
  object_ref() = default;
  explicit object_ref(T* adopted) : p_(adopted) {}
  object_ref(const object_ref& o) : p_(o.p_) {
    if (p_) p_->Retain();
  }
  object_ref(object_ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  object_ref& operator=(object_ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~object_ref() { reset(); }

  void reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

template <typename T>
object_ref<T> retain_object(T* p) {
  if (p) p->Retain();
  return object_ref<T>(p);
}

class XThread final : public XObject {
 public:
  // `body` runs on the thread's own host thread once it is resumed; the
  // object is signalled when it returns.
  XThread(std::string name, std::function<void()> body);
  ~XThread() override;

  const std::string& name() const { return name_; }
  // Suspend counts work as on the console: the thread runs while it is 0.
  void Resume(std::uint32_t* previous_count = nullptr);
  void Suspend(std::uint32_t* previous_count = nullptr);

 private:
  void Run();

  std::string name_;
  std::function<void()> body_;
  std::mutex suspend_mutex_;
  std::condition_variable suspend_cv_;
  std::uint32_t suspend_count_ = 1;
  bool cancelled_ = false;
  std::thread thread_;  // last: starts in the constructor
};

}  // namespace rex::system
