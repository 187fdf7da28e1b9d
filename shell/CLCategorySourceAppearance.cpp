// The sidebar's look and its three animations as the controller runs them:
// the views' one-time set-up, the swap of the child tables, the box-shot
// fly-in and the overall-progress row. The views themselves place and move
// their widgets (CLSidebarViewsInterface); here is when each animation runs
// and for how long. Main thread only.
#include <algorithm>

#include "core/CLBoxshotCache.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "shell/CLCategorySource.h"
#include "shell/CLPreferences.h"

using platform::Value;

namespace {

bool shiftHeld(const std::shared_ptr<CLSidebarViewsInterface>& views) { return views && views->shiftKeyDown(); }

}  // namespace

void CLCategorySource::awakeFromNib() {
  if (mAwoken) return;
  mAwoken = true;
  if (auto views = mViews.lock()) views->setUpAppearance();
}

void CLCategorySource::animateTransition(int incoming, bool topDown) {
  std::lock_guard lock(mViewAnimationLock);
  auto views = mViews.lock();
  if (!views) return;
  const bool animations = platform::UserDefaults::standardUserDefaults().boolForKey(SidebarAnimations);
  views->animateTransition(incoming, topDown,
                           CLSidebarAnimationDuration(CLSidebarAnimation::TableSwap, animations, shiftHeld(views)));
}

void CLCategorySource::stopAnimation() {
  for (auto [animation, lock] : {std::pair{CLSidebarAnimation::TableSwap, &mViewAnimationLock},
                                 std::pair{CLSidebarAnimation::BoxshotFlyIn, &mBoxshotAnimationLock},
                                 std::pair{CLSidebarAnimation::GlobalProgress, &mGlobalProgressAnimationLock}}) {
    std::lock_guard guard(*lock);
    auto views = mViews.lock();
    if (views && views->isAnimating(animation)) views->stopAnimation(animation);
  }
  if (mGlobalProgressController) mGlobalProgressController();
}

void CLCategorySource::showGlobalProgress(bool show) {
  if (show == mGlobalProgressVisible) return;
  mGlobalProgressVisible = show;
  std::lock_guard lock(mGlobalProgressAnimationLock);
  auto views = mViews.lock();
  if (!views) return;
  if (views->isAnimating(CLSidebarAnimation::GlobalProgress)) views->stopAnimation(CLSidebarAnimation::GlobalProgress);
  views->animateGlobalProgress(show,
                               CLSidebarAnimationDuration(CLSidebarAnimation::GlobalProgress, true, shiftHeld(views)));
}

void CLCategorySource::animateBoxshotWithName(const std::optional<std::string>& name) {
  // The pointer is read, and the notice posted, on the main thread.
  if (!platform::isMainThread()) {
    std::weak_ptr<CLCategorySource> weak = std::static_pointer_cast<CLCategorySource>(shared_from_this());
    platform::postToMain([weak, name] {
      if (auto source = weak.lock()) source->animateBoxshotWithName(name);
    });
    return;
  }
  auto views = mViews.lock();
  const platform::ui::CellPoint pointer =
      (views ? views->pointerLocation() : std::nullopt).value_or(platform::ui::CellPoint{});
  platform::NotificationCenter::defaultCenter().post(
      CLAnimateBoxshot, Value(),
      platform::Dictionary{{CLBoxshotName, Value(name.value_or(""))},
                           {CLMouseLocation, Value(CLStringFromPoint(pointer))}});
}

void CLCategorySource::onAnimateBoxshot(const platform::Notification& notice) {
  const std::string name = notice.userInfo.get(CLBoxshotName).toString();
  const std::optional<platform::ui::CellPoint> pointer =
      CLPointFromString(notice.userInfo.get(CLMouseLocation).toString());
  if (!pointer) CLLog("Box-shot fly-in of %@ without a readable pointer place; it starts at the window's corner", name);

  // The missing-box-shot image stands in for one no page has loaded.
  NSImageEx::ImageRef image = CLBoxshotCache::imageForBoxshotName(name, true);
  uint32_t myGamesRow = kCLNotFound;
  {
    std::lock_guard lock(_itemsLock);
    const CLCategoryRef myGames = catParentMyGames();
    auto it = std::find(_items.begin(), _items.end(), myGames);
    if (myGames && it != _items.end()) myGamesRow = static_cast<uint32_t>(it - _items.begin());
  }
  auto views = mViews.lock();
  if (image && image->hasRepresentation() && views && myGamesRow != kCLNotFound) {
    std::lock_guard lock(mBoxshotAnimationLock);
    views->flyBoxshot(image, pointer.value_or(platform::ui::CellPoint{}), myGamesRow,
                      CLSidebarAnimationDuration(CLSidebarAnimation::BoxshotFlyIn, true, shiftHeld(views)));
  }
  // The count rises with or without an image.
  ++mMyGamesBadgeValue;
  if (mParentTableView) mParentTableView->reloadData();
}
