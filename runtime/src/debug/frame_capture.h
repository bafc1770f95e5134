#pragma once
// Frame capture: the game's current output picture as a binary PPM file, on
// demand (the debug script's "capture") and, when TOLVA_CAPTURE_DIR names a
// folder, every TOLVA_CAPTURE_EVERY seconds for the whole run.
#include <filesystem>
#include <string>

#include "rex/ui/presenter.h"

namespace tolva::hle_gfx {

// Empty on success, else the failure. Any thread but the presenting one.
std::string CaptureGuestOutputTo(const std::string& file);
// Once, when the presenter exists (it may be null).
void StartFrameCapture(rex::ui::Presenter* presenter);

// Writes through a temporary file renamed over `path`; false when any write fails.
bool WritePpm(const std::filesystem::path& path, const rex::ui::RawImage& image);
// Seconds between periodic captures from TOLVA_CAPTURE_EVERY's text (null: unset).
int CaptureInterval(const char* every);
// "frame_0005.ppm" for 5.
std::string FrameFileName(int frame);

}  // namespace tolva::hle_gfx
