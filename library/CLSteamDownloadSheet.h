// The launcher's progress sheet in GTK: the client's icon, the waiting text, a
// bar that pulses until the archive's size is known, and Cancel. It drops from
// the main window as one of its sheets (platform::ui::SheetHost).
//
//     auto sheet = CLSteamDownloadSheet::create(mainWindow, launcher);  // connects the launcher
#pragma once

#include <gtkmm.h>

#include <memory>

#include "library/CLSteamDownloader.h"

class CLSteamDownloadSheet : public CLSteamDownloadWindowInterface {
 public:
  // How often the bar moves while it pulses, in milliseconds.
  static constexpr unsigned kPulseInterval = 50;

  // Makes the sheet for the main window and sets it as the launcher's progress
  // sheet; the Cancel button sends the launcher's cancel.
  static std::shared_ptr<CLSteamDownloadSheet> create(Gtk::Window& mainWindow,
                                                      const std::shared_ptr<CLSteamDownloader>& launcher);
  ~CLSteamDownloadSheet() override;
  CLSteamDownloadSheet(const CLSteamDownloadSheet&) = delete;
  CLSteamDownloadSheet& operator=(const CLSteamDownloadSheet&) = delete;

  void setIcon(const std::string& imageName) override;
  void setText(const std::string& text) override;
  void setIndeterminate(bool indeterminate) override;
  void setDoubleValue(double percent) override;
  void startAnimation() override;
  void stopAnimation() override;
  void beginSheet() override;
  void endSheet() override;

  // The parts, for the layout's owner and tests; null when the layout is missing.
  Gtk::Window* window() const { return window_.get(); }
  Gtk::Image* icon() const { return mSteamDownloadIcon; }
  Gtk::Label* text() const { return mSteamDownloadText; }
  Gtk::ProgressBar* progressBar() const { return mSteamDownloadProgressBar; }
  Gtk::Button* cancelButton() const { return mCancelButton; }
  bool isIndeterminate() const { return indeterminate_; }
  bool isPulsing() const { return pulse_.connected(); }

 private:
  explicit CLSteamDownloadSheet(Gtk::Window& mainWindow);
  void updatePulse();

  GtkWindow* mainWindow_;  // weak: cleared when the window goes away
  Glib::RefPtr<Gtk::Builder> builder_;
  std::unique_ptr<Gtk::Window> window_;
  Gtk::Image* mSteamDownloadIcon = nullptr;
  Gtk::Label* mSteamDownloadText = nullptr;
  Gtk::ProgressBar* mSteamDownloadProgressBar = nullptr;
  Gtk::Button* mCancelButton = nullptr;
  bool indeterminate_ = false;
  bool animating_ = false;
  sigc::connection pulse_;
};
