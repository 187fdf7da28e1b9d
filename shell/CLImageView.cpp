#include "shell/CLImageView.h"

#include "core/CLConfigurationManager.h"
#include "core/NSImageEx.h"
#include "platform/FileUtil.h"
#include "platform/Log.h"
#include "platform/SafePath.h"

CLImageView::CLImageView() = default;

// Letting go of the fetch cancels a running load.
CLImageView::~CLImageView() = default;

void CLImageView::setDisplaySize(int width, int height) {
  displayWidth_ = width;
  displayHeight_ = height;
  if (width > 0 && height > 0) set_size_request(width, height);
  if (shown_) setImage(shown_);
}

void CLImageView::setImage(const Glib::RefPtr<Gdk::Pixbuf>& image) {
  shown_ = image;
  if (image && displayWidth_ > 0 && displayHeight_ > 0 &&
      (image->get_width() != displayWidth_ || image->get_height() != displayHeight_))
    set(image->scale_simple(displayWidth_, displayHeight_, Gdk::INTERP_BILINEAR));
  else
    set(image);
  queue_draw();
}

void CLImageView::downloadImageFromURL(const std::string& url) {
  if (mConnection) return;
  const uint64_t generation = ++generation_;
  mConnection = CLImageFetch::start(url, [this, generation](const CLImageFetch::Result& r) {
    if (generation == generation_) finished(r);
  });
  if (!mConnection) CLLog("CLImageView does not load %@", url);
}

void CLImageView::cancelDownload() {
  ++generation_;
  if (!mConnection) return;
  std::shared_ptr<CLImageFetch> running = std::move(mConnection);
  running->cancel();
}

void CLImageView::finished(const CLImageFetch::Result& r) {
  // The fetch object may go only after its answer is handled.
  std::shared_ptr<CLImageFetch> done = std::move(mConnection);
  if (!r.ok || r.status < 200 || r.status > 299) return;  // the previous image stays
  NSImageEx::ImageRef image = NSImageEx::Image::imageWithData(r.body);
  if (!image) return;
  mSaveFileName = platform::safeLastPathComponentOfURL(r.url).value_or("");
  setImage(Glib::wrap(image->pixbuf(), true));
  if (mSaveFileName.empty()) return;
  std::optional<std::string> folder = CLConfigurationManager::defaultManager()->imageCacheDirectory();
  std::string error;
  if (folder && !platform::writeFileAtomically(*folder + "/" + mSaveFileName, r.body, &error))
    CLLog("CLImageView could not keep %@: %@", mSaveFileName, error);
}
