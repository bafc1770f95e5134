// One call from a page: the command's name and arguments, who called, and an
// answer channel used exactly once. The call may be moved into a task and
// answered from any thread; dropped unanswered, it rejects, so no page waits
// for ever.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "shell/context.h"
#include "shell/result.h"

namespace tolva::shell {

inline constexpr std::string_view kNoAnswerText = "the command ended without an answer";

// Receives the answer: ok, and the value as compact JSON text.
using AnswerSink = std::function<void(bool ok, std::string json)>;

std::string not_found_text(std::string_view command);    // "Command X not found"
std::string not_allowed_text(std::string_view command);  // "Command X not allowed by ACL"
std::string not_supported_text(std::string_view command);

class CommandCall {
 public:
  CommandCall(std::string name, nlohmann::json args, Caller caller, AnswerSink sink);
  CommandCall(CommandCall&&) noexcept = default;
  CommandCall& operator=(CommandCall&& other) noexcept;
  ~CommandCall();

  const std::string& name() const { return name_; }
  const nlohmann::json& args() const { return args_; }
  const Caller& caller() const { return caller_; }

  // The first answer counts; later ones are ignored. A value that cannot be
  // serialised is answered with the serialiser's message as a JSON string.
  void resolve(const nlohmann::ordered_json& value);
  void reject(const nlohmann::ordered_json& error);
  bool answered() const { return !channel_ || channel_->done; }

  // Typed argument readers; optional<T> takes an absent or null key as none.
  // Errors are the bridge's texts, ready to reject the call with.
  template <class T>
  Result<T> arg(std::string_view key) const;

  std::string invalid_args(std::string_view key, std::string_view reason) const;

 private:
  struct Channel {
    AnswerSink sink;
    bool done = false;
  };
  void answer(bool ok, const nlohmann::ordered_json& value);

  template <class T>
  Result<T> convert(std::string_view key, const nlohmann::json& value) const {
    try {
      return value.get<T>();
    } catch (const nlohmann::json::exception& e) {
      return fail(invalid_args(key, reader_message(e)));
    }
  }
  static std::string reader_message(const nlohmann::json::exception& e);

  std::string name_;
  nlohmann::json args_;
  Caller caller_;
  std::unique_ptr<Channel> channel_;
};

namespace detail {
template <class T> struct optional_of { using type = void; };
template <class U> struct optional_of<std::optional<U>> { using type = U; };
}  // namespace detail

template <class T>
Result<T> CommandCall::arg(std::string_view key) const {
  const nlohmann::json* found = nullptr;
  if (args_.is_object()) {
    auto it = args_.find(std::string(key));
    if (it != args_.end()) found = &*it;
  }
  using Inner = typename detail::optional_of<T>::type;
  if constexpr (!std::is_void_v<Inner>) {
    if (!found || found->is_null()) return T{};
    auto v = convert<Inner>(key, *found);
    if (!v) return fail(v.error());
    return T{std::move(*v)};
  } else {
    if (!found) return fail(invalid_args(key, "command " + name_ + " missing required key " + std::string(key)));
    return convert<T>(key, *found);
  }
}

}  // namespace tolva::shell
