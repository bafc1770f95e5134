/*
 * Carries one call's answer from the handler to the sink as JSON text. resolve(), reject(), the
 * destructor and move assignment all go through answer(), which lets just the first one reach the
 * sink. A moved-from call has no channel and counts as answered, so destroying it sends nothing.
 */
#include "shell/command.h"

namespace tolva::shell {

std::string not_found_text(std::string_view command) { return "Command " + std::string(command) + " not found"; }
std::string not_allowed_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}
std::string not_supported_text(std::string_view command) {
  return "Command " + std::string(command) + " is not supported";
}

CommandCall::CommandCall(std::string name, nlohmann::json args, Caller caller, AnswerSink sink)
    : name_(std::move(name)), args_(std::move(args)), caller_(std::move(caller)),
      channel_(std::make_unique<Channel>(Channel{std::move(sink)})) {}

CommandCall& CommandCall::operator=(CommandCall&& other) noexcept {
  if (this != &other) {
    // The call being overwritten is rejected first; once its channel is replaced, nothing could
    // answer its page.
    if (!answered()) answer(false, kNoAnswerText);
    name_ = std::move(other.name_);
    args_ = std::move(other.args_);
    caller_ = std::move(other.caller_);
    channel_ = std::move(other.channel_);
  }
  return *this;
}

CommandCall::~CommandCall() {
  if (!answered()) answer(false, kNoAnswerText);
}

void CommandCall::resolve(const nlohmann::ordered_json& value) { answer(true, value); }
void CommandCall::reject(const nlohmann::ordered_json& error) { answer(false, error); }

void CommandCall::answer(bool ok, const nlohmann::ordered_json& value) {
  if (answered()) return;
  // Set before the sink runs, so an answer made from inside the sink is ignored.
  channel_->done = true;
  std::string text;
  try {
    text = value.dump();
  } catch (const nlohmann::json::exception& e) {
    // The page gets the writer's message as an error, never a success without its value.
    ok = false;
    // The message may quote invalid bytes; replacing them keeps this second dump from throwing
    // too.
    text = nlohmann::json(std::string(e.what())).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  if (channel_->sink) channel_->sink(ok, std::move(text));
}

std::string CommandCall::invalid_args(std::string_view key, std::string_view reason) const {
  return "invalid args `" + std::string(key) + "` for command `" + name_ + "`: " + std::string(reason);
}

std::string CommandCall::reader_message(const nlohmann::json::exception& e) {
  // Drop the library's "[json.exception.type_error.302] " prefix.
  std::string_view text = e.what();
  if (text.starts_with('[')) {
    // "[json.exception.type_error.302] type must be string" becomes "type must be string"; without
    // "] " the text stays whole.
    if (auto end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

}  // namespace tolva::shell
