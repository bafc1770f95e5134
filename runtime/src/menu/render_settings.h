#pragma once
// How the render options reach the SDK's renderer and presenter flags.
#include <functional>
#include <optional>
#include <vector>

#include "menu/option_table.h"

namespace tolva::menu {

// vsync and the guest's vertical blank rate from frame_rate_limit.
void ApplyFrameRateLimit();
// The presenter's sharpening from upscaling_sharpness; `notify` calls the
// sharpness-changed handler afterwards.
void ApplyUpscalingSharpness(bool notify);
// Kept for the program that links the kit; changes nothing.
void ApplyPresentMode();
// Draw scale and texture cache limits from render_resolution and
// upscaling_preset; called once at start, before the renderer reads them.
void ApplyRenderResolution();
void SetUpscalingSupport(UpscalingSupport support);
void SetSharpnessChangedHandler(std::function<void()> handler);
// The kitobj023 flag as it was at the first call.
bool UseGraphicsMenu();

}  // namespace tolva::menu
