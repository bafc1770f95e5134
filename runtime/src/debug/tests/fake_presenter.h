/*
 * Gives tests a presenter with no window behind it: a test hands over an image, and a capture
 * copies it out under the same mutex, so the two may happen on different threads.
 */
#pragma once
// A presenter whose guest output the test sets.
#include <mutex>

#include "rex/ui/presenter.h"

namespace tolva::testing {

class FakePresenter final : public rex::ui::Presenter {
 public:
  void AttachWindow(rex::ui::Window*) override {}
  void DetachWindow(rex::ui::Window*) override {}
  void Paint(rex::ui::Window&) override {}
  bool CaptureGuestOutput(rex::ui::RawImage& out) override {
    std::lock_guard lock(mutex_);
    // Until the first SetOutput a capture fails and out is left as it was.
    if (!has_output_) return false;
    out = image_;
    return true;
  }
  void SetOutput(rex::ui::RawImage image) {
    std::lock_guard lock(mutex_);
    image_ = std::move(image);
    has_output_ = true;
  }

 private:
  std::mutex mutex_;
  bool has_output_ = false;
  rex::ui::RawImage image_;
};

// Two pixels: (10, 20, 30) and (40, 50, 60), with a padded row.
inline rex::ui::RawImage TwoPixels() {
  return {.width = 2, .height = 1, .stride = 12, .data = {10, 20, 30, 255, 40, 50, 60, 255, 9, 9, 9, 9}};
}

}  // namespace tolva::testing
