// The licence-agreement window: the bundle's "EULA.rtf" in the layout "EULA".
//
// At the first launch it runs modally until the user ticks "I Agree..." and
// presses OK (without the box a reminder sheet asks for it) or quits. From the
// About box it opens read-only, one window at a time, the agree box and the
// Quit and OK buttons hidden; closing that window releases its controller.
#pragma once

#include <glib.h>
#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/CLRTFReader.h"

namespace platform::ui {
class AlertSheetPresenter;
}

class CLEULAWindowController {
 public:
  // Loads the layout "EULA" and the agreement text into it.
  CLEULAWindowController();
  ~CLEULAWindowController();
  CLEULAWindowController(const CLEULAWindowController&) = delete;
  CLEULAWindowController& operator=(const CLEULAWindowController&) = delete;

  // Read-only display from the About box: the open window comes to the front,
  // or a new controller opens one.
  static void showEULAWindowFromAboutBox();
  // The controller opened from the About box, while its window is open.
  static CLEULAWindowController* aboutBoxController();

  void windowDidLoad();
  void windowWillClose();

  // Modal agreement at first launch: answers true once the user agreed (then
  // the window is hidden), false when the window could not be loaded. Quit
  // ends the program, as does closing the window.
  bool showEULAWindowAndWaitForResponse();
  // Makes the window a read-only viewer and shows it.
  void showEULAWindow();

  void onButtonOK();
  void onButtonQuit();
  void onButtonPrint();
  // Prints the agreement into a PDF file instead of to a printer.
  bool exportToPDF(const std::string& path);

  Gtk::Window* window() const { return window_.get(); }
  // What Quit does; by default it asks the application to terminate.
  void setQuitAction(std::function<void()> action) { quitAction_ = std::move(action); }

  // The layout's outlets.
  Gtk::TextView* textView = nullptr;
  Gtk::CheckButton* agreeCheckBox = nullptr;
  Gtk::ScrolledWindow* scrollView = nullptr;
  Gtk::Button* printButton = nullptr;
  Gtk::Button* quitButton = nullptr;
  Gtk::Button* okayButton = nullptr;

 private:
  int runModal();
  void stopModal(int code);
  bool print(Gtk::PrintOperationAction action, const std::string& exportPath);

  Glib::RefPtr<Gtk::Builder> builder_;
  std::unique_ptr<Gtk::Window> window_;
  std::vector<CLRTFRun> runs_;
  GMainLoop* modalLoop_ = nullptr;
  int modalCode_ = 0;
  bool modal_ = false;
  bool readOnly_ = false;
  std::shared_ptr<platform::ui::AlertSheetPresenter> sheets_;
  std::function<void()> quitAction_;
};
