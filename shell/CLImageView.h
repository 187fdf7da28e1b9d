// An image view that loads its own image from a web address (the signed-in
// user's avatar) over the image session, and keeps what it loaded in the image
// cache folder under the last path component of the address that answered.
#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <memory>
#include <string>

#include "core/CLImageFetch.h"

class CLImageView : public Gtk::Image {
 public:
  CLImageView();
  ~CLImageView() override;

  // Starts loading unless a load is running. Only http and https addresses are
  // loaded; any other leaves the view as it is and ready for the next request.
  void downloadImageFromURL(const std::string& url);
  bool isLoading() const { return mConnection != nullptr; }
  // Stops a running load: its answer, however late, is never shown. For a
  // caller whose picture has changed (another address, another account).
  void cancelDownload();

  // Images are shown scaled to this size (the title bar's avatar slot); 0 for
  // their own size.
  void setDisplaySize(int width, int height);
  void setImage(const Glib::RefPtr<Gdk::Pixbuf>& image);
  Glib::RefPtr<Gdk::Pixbuf> shownImage() const { return shown_; }
  const std::string& saveFileName() const { return mSaveFileName; }

 private:
  void finished(const CLImageFetch::Result& result);

  std::shared_ptr<CLImageFetch> mConnection;
  // Counts the loads started and cancelled; an answer counts only for the
  // latest of them.
  uint64_t generation_ = 0;
  std::string mSaveFileName;
  Glib::RefPtr<Gdk::Pixbuf> shown_;
  int displayWidth_ = 0, displayHeight_ = 0;
};
