#pragma once
// Dunmere 3's application class: the shell of the game program with the
// port's own start-up work and overlays hooked in.
#include "rex_app.h"

namespace tolva {

// Defined by the generated code of the recompiled image.
const rex::PPCImageInfo& GeneratedImageInfo();

class GameApp final : public rex::ReXApp {
 public:
  static constexpr std::string_view kName = "tolva";

  explicit GameApp(rex::ui::WindowedAppContext& ctx);

 protected:
  // Logging is up and the flags are final: one-shot runs belong here, before
  // any window or runtime.
  void OnPostInitLogging() override;
  void OnPreSetup(rex::RuntimeConfig& config) override;
  // The runtime exists; the module has not started.
  void OnPostSetup() override;
  void OnCreateDialogs(rex::ui::ImGuiDrawer* drawer) override;
};

}  // namespace tolva
