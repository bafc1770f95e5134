/*
 * Keeps the UI drawers sorted by their order value and draws them lowest first, so higher ones
 * land on top.
 */
#include "rex/ui/presenter.h"

#include <algorithm>

namespace rex::ui {

void Presenter::AddUIDrawer(UIDrawer* drawer, std::uint32_t order) {
  // Adding a drawer again moves it instead of listing it twice.
  RemoveUIDrawer(drawer);
  auto at = std::find_if(drawers_.begin(), drawers_.end(),
                         [&](const Entry& e) { return e.order > order; });
  drawers_.insert(at, {drawer, order});
}

void Presenter::RemoveUIDrawer(UIDrawer* drawer) {
  std::erase_if(drawers_, [&](const Entry& e) { return e.drawer == drawer; });
}

bool Presenter::CaptureGuestOutput(RawImage& out) {
  out = {};
  return false;
}

void Presenter::DrawUIDrawers(UIDrawContext& context) {
  // A Draw may add or remove drawers, so the loop walks a copy and skips those already gone.
  auto copy = drawers_;
  for (const auto& e : copy) {
    if (std::any_of(drawers_.begin(), drawers_.end(), [&](const Entry& d) { return d.drawer == e.drawer; }))
      e.drawer->Draw(context);
  }
}

bool Presenter::AnyDrawerNeedsContinuousPaint() const {
  return std::any_of(drawers_.begin(), drawers_.end(),
                     [](const Entry& e) { return e.drawer->NeedsContinuousPaint(); });
}

}  // namespace rex::ui
