// The Add Your Own sheet as a GTK window of the main window, from the layout
// "AddLocalGame": its fields and link boxes, the Browse panel (a folder
// chooser on the sheet, since an application is a bundle folder here) and the
// help bubble, a pop-over pointing at the help button.
//
// The sheet window announces every left mouse-down (NSLeftMouseDown, with a
// platform::ui::LeftMouseDownEvent) before the click reaches its widget, as
// the main window does, so the help bubble closes on a click anywhere else.
// The bubble stands for a window of its own: clicks inside it are not
// announced, and do not close it.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "library/CLAddLocalGameView.h"
#include "library/CLLocatePanelSheet.h"

class CLAddLocalGameWindow : public Gtk::Window {
 public:
  // Made by the window layout (Gtk::Builder::get_widget_derived).
  CLAddLocalGameWindow(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);
  ~CLAddLocalGameWindow() override;

  // Presses inside this widget belong to another window and are not announced.
  void setSeparateWindowContent(Gtk::Widget* widget) { separate_ = widget; }
  // Announces a left mouse-down at (x, y) of this window.
  void sendEvent(int clickCount, double x, double y);

 private:
  Glib::RefPtr<Gtk::GestureMultiPress> mouseDown_;
  Gtk::Widget* separate_ = nullptr;
};

class CLAddLocalGameSheet : public CLAddLocalGameView {
 public:
  // The bubble's arrow points this far below the help button's centre.
  static constexpr int kHelpBubbleDistance = 8;
  // The text's margins above and below, added to its measured height.
  static constexpr int kHelpTextVerticalMargins = 22;

  // Loads the layout; when it cannot be loaded (logged) the sheet never opens.
  explicit CLAddLocalGameSheet(Gtk::Window& mainWindow);
  ~CLAddLocalGameSheet() override;
  CLAddLocalGameSheet(const CLAddLocalGameSheet&) = delete;
  CLAddLocalGameSheet& operator=(const CLAddLocalGameSheet&) = delete;

  bool isLoaded() const { return window_ != nullptr; }

  // ---- CLAddLocalGameView ----
  void setActions(Actions actions) override { actions_ = std::move(actions); }
  std::string titleField() const override;
  void setTitleField(const std::string& text) override;
  std::string genreField() const override;
  void setGenreField(const std::string& text) override;
  std::string pathField() const override;
  void setPathField(const std::string& text) override;
  CLAddLocalLinkBoxState linkBox(CLAddLocalLinkBox box) const override;
  void setLinkBox(CLAddLocalLinkBox box, const CLAddLocalLinkBoxState& state) override;
  bool beginSheet() override;
  void endSheet() override;
  bool isSheetVisible() const override;
  CLLocatePanelPresenter& browsePanel() override;
  void showHelpWindow(const std::string& text) override;
  void hideHelpWindow() override;
  bool isHelpWindowVisible() const override;
  void positionHelpWindow() override;
  bool isClickOnHelpButtonThatIsOn(const platform::Value& event) const override;

  // ---- The layout's parts. ----
  CLAddLocalGameWindow* window() const { return window_.get(); }
  Gtk::Entry* titleEntry() const { return mAddLocalTitleField; }
  Gtk::Entry* genreEntry() const { return mAddLocalGenreField; }
  Gtk::Entry* pathEntry() const { return mAddLocalPathField; }
  Gtk::CheckButton* checkBox(CLAddLocalLinkBox box) const;
  Gtk::Button* okButton() const { return mAddLocalOKButton; }
  Gtk::Button* cancelButton() const { return mAddLocalCancelButton; }
  Gtk::Button* browseButton() const { return mAddLocalBrowseButton; }
  Gtk::ToggleButton* helpButton() const { return mCurrentHelpButton; }
  Gtk::Popover* helpBubble() const { return mHelpWindow.get(); }
  Gtk::Box* helpView() const { return mHelpView; }
  Gtk::TextView* helpTextView() const { return mHelpText; }
  CLLocatePanelSheet* browseSheet() const;

 private:
  bool loadLayout();
  void makeHelpWindow();
  // The height the help text takes at the text view's width in its font.
  int helpTextHeight(const std::string& text) const;

  Glib::RefPtr<Gtk::Builder> builder_;
  GtkWindow* mainWindow_;  // weak: cleared when the window goes away
  std::unique_ptr<CLAddLocalGameWindow> window_;
  Gtk::Entry* mAddLocalTitleField = nullptr;
  Gtk::Entry* mAddLocalGenreField = nullptr;
  Gtk::Entry* mAddLocalPathField = nullptr;
  Gtk::CheckButton* mAddLocalLinkCloudToLocalCheckBox = nullptr;
  Gtk::CheckButton* mAddLocalLinkLocalToCloudCheckBox = nullptr;
  Gtk::Button* mAddLocalOKButton = nullptr;
  Gtk::Button* mAddLocalCancelButton = nullptr;
  Gtk::Button* mAddLocalBrowseButton = nullptr;
  Gtk::ToggleButton* mCurrentHelpButton = nullptr;
  Gtk::Box* mHelpView = nullptr;
  Gtk::TextView* mHelpText = nullptr;
  std::unique_ptr<Gtk::Popover> mHelpWindow;
  std::unique_ptr<CLLocatePanelPresenter> browsePanel_;
  Actions actions_;
};
