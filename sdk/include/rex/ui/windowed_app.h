#pragma once
// The windowed application that main creates through the registered creator.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rex/ui/windowed_app_context.h"

namespace rex::ui {

class WindowedApp {
 public:
  virtual ~WindowedApp() = default;
  WindowedApp(const WindowedApp&) = delete;
  WindowedApp& operator=(const WindowedApp&) = delete;

  // Before the program starts any thread (the UI context's included): the
  // one place that may change the process environment, which setenv beside
  // another thread's getenv would corrupt.
  virtual void OnPrepareEnvironment() {}
  virtual bool OnInitialize() = 0;
  virtual void OnDestroy() {}

  WindowedAppContext& app_context() const { return app_context_; }
  const std::string& name() const { return name_; }
  const std::string& positional_options_usage() const { return positional_options_usage_; }
  const std::vector<std::string>& positional_options() const { return positional_options_; }
  void SetParsedArguments(std::map<std::string, std::string, std::less<>> parsed) {
    parsed_args_ = std::move(parsed);
  }
  // Empty when the argument was not given.
  std::string GetArgument(std::string_view name) const;

 protected:
  WindowedApp(WindowedAppContext& app_context, std::string_view name, std::string_view usage = {})
      : app_context_(app_context), name_(name), positional_options_usage_(usage) {}
  void AddPositionalOption(std::string_view name) { positional_options_.emplace_back(name); }

  WindowedAppContext& app_context_;
  std::string name_;
  std::string positional_options_usage_;
  std::vector<std::string> positional_options_;
  std::map<std::string, std::string, std::less<>> parsed_args_;
};

using WindowedAppCreator = std::function<std::unique_ptr<WindowedApp>(WindowedAppContext&)>;

// The creator the game's application class registered (empty when none).
WindowedAppCreator GetWindowedAppCreator();
void SetWindowedAppCreator(WindowedAppCreator creator);

}  // namespace rex::ui

// Registers `AppClass` (constructible from a WindowedAppContext&) as the creator.
#define REX_DEFINE_APP(AppClass)                                                       \
  namespace {                                                                          \
  [[maybe_unused]] const bool rex_app_creator_registered_ = [] {                      \
    ::rex::ui::SetWindowedAppCreator([](::rex::ui::WindowedAppContext& context)         \
                                         -> std::unique_ptr<::rex::ui::WindowedApp> {  \
      return std::make_unique<AppClass>(context);                                      \
    });                                                                                \
    return true;                                                                       \
  }();                                                                                 \
  }
