/*
 * Runs a function on a new pthread by passing it a heap record that the thread takes over, names
 * itself from and frees, while a flag lets the returned handle be joined or detached just once.
 */
#include "shell/thread.h"

#include <cerrno>

#include "host_env/command.h"

namespace tolva::shell {
namespace {

struct Start {
  std::string name;
  std::function<void()> body;
};

void* thread_main(void* arg) {
  std::unique_ptr<Start> start(static_cast<Start*>(arg));
  pthread_setname_np(pthread_self(), start->name.c_str());
  start->body();
  return nullptr;
}

}  // namespace

Thread::~Thread() {
  if (joinable_) pthread_detach(handle_);
}

void Thread::join() {
  if (joinable_) pthread_join(handle_, nullptr);
  joinable_ = false;
}

void Thread::detach() {
  if (joinable_) pthread_detach(handle_);
  joinable_ = false;
}

Result<Thread> start_thread(std::string name, std::size_t stack_size, std::function<void()> body) {
  if (name.size() > 15) name.resize(15);
  pthread_attr_t attr;
  if (int err = pthread_attr_init(&attr)) return fail(os::os_error_text(err));
  int err = pthread_attr_setstacksize(&attr, stack_size);
  auto start = std::make_unique<Start>(Start{std::move(name), std::move(body)});
  Thread thread;
  if (!err) err = pthread_create(&thread.handle_, &attr, thread_main, start.get());
  pthread_attr_destroy(&attr);
  if (err) return fail(os::os_error_text(err));
  // Once pthread_create succeeds the new thread owns the record, so it must not be deleted here;
  // on a failure `start` still frees it.
  start.release();
  thread.joinable_ = true;
  return thread;
}

}  // namespace tolva::shell
