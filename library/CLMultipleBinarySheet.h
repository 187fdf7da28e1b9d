// The chooser's sheet window and table: the GTK side of
// CLMultipleBinaryTableViewController.
//
// The window holds the table (columns "image", "title" and "action", rows as
// tall as the icons, scrolling when there are more rows than the sheet shows)
// over a bar with the close button. It is shown as a sheet of the main window
// through platform::ui::SheetHost. The table's binding feeds it from the
// controller: the icon per row (drawn 50 x 50 with the icon mask), the title,
// and the action cell whose button plays the row's application and whose
// menu offers Play and Show in Folder; a double click plays, a header click
// deselects.
//
// The layout makes the sheet once the main window exists and keeps it:
//
//     auto sheet = CLMultipleBinarySheet::create(mainWindow, chooser);   // connects the chooser
//     uiController->mMultipleBinaryWindow = &sheet->window();
#pragma once

#include <gtkmm.h>

#include <map>
#include <memory>
#include <string>

#include "library/CLDefaultTableView.h"
#include "library/CLMultipleBinaryTableViewController.h"
#include "library/CLTableBinding.h"

class CLMultipleBinaryTableBinding : public CLTableBinding {
 public:
  // Rows are as tall as the icons.
  static constexpr int kRowHeight = CLDefaultTableController::kImageCellDrawSize;

  // Connects the chooser and its table: the chooser's table outlet, the
  // columns and their cells, the double click, the header clicks and the
  // action cell's menu (nullptr: the standard one, owned by the binding).
  static std::shared_ptr<CLMultipleBinaryTableBinding> bind(
      CLDefaultTableView& view, const std::shared_ptr<CLMultipleBinaryTableViewController>& chooser,
      Gtk::Menu* rowMenu = nullptr);

  // ---- CLTableViewInterface ----
  // The columns stay where they are; nothing is sorted.
  void moveColumn(int, int) override {}
  void setIndicatorImage(const std::string&, const std::string&) override {}
  void reloadData() override;

  // Every item of the menu shown and enabled, as the chooser says.
  void updateRowMenu() override;

  std::shared_ptr<CLMultipleBinaryTableViewController> controller() const { return controller_.lock(); }

 protected:
  int numberOfRows() override;
  std::shared_ptr<CLMouseOverTableController> mouseController() const override { return controller(); }
  void sendAction(const std::string& action) override;

 private:
  CLMultipleBinaryTableBinding(Gtk::TreeView& view, const std::shared_ptr<CLMultipleBinaryTableViewController>& chooser)
      : CLTableBinding(view), controller_(chooser) {}
  void addColumn(const CLGameTableColumn& spec);
  // The icon file as an image, decoded once per showing of the sheet; none
  // when it does not decode.
  platform::ui::PixbufRef iconImage(const std::string& path);

  std::weak_ptr<CLMultipleBinaryTableViewController> controller_;
  std::map<std::string, platform::ui::PixbufRef> icons_;
};

class CLMultipleBinarySheet : public CLMultipleBinaryWindowInterface {
 public:
  // The sheet's width until the user's layout changes it.
  static constexpr int kDefaultWidth = 500;

  // Makes the sheet for the main window, binds its table to the chooser,
  // connects the chooser's window and table outlets.
  static std::shared_ptr<CLMultipleBinarySheet> create(
      Gtk::Window& mainWindow, const std::shared_ptr<CLMultipleBinaryTableViewController>& chooser,
      Gtk::Menu* rowMenu = nullptr);
  ~CLMultipleBinarySheet() override;
  CLMultipleBinarySheet(const CLMultipleBinarySheet&) = delete;
  CLMultipleBinarySheet& operator=(const CLMultipleBinarySheet&) = delete;

  Gtk::Window& window() { return window_; }
  CLDefaultTableView& table() { return table_; }
  Gtk::ScrolledWindow& scroller() { return scroller_; }
  Gtk::Button& closeButton() { return closeButton_; }

  // ---- CLMultipleBinaryWindowInterface ----
  double contentWidth() override;
  void setContentSize(double width, double height) override;
  void setTitle(const std::string& title) override;
  bool beginSheet() override;
  void endSheet() override;
  double tableHeaderHeight() override;
  double tableRowHeight() override;
  double tableIntercellSpacingHeight() override;

 private:
  CLMultipleBinarySheet(Gtk::Window& mainWindow, const std::shared_ptr<CLMultipleBinaryTableViewController>& chooser);

  GtkWindow* mainWindow_;  // weak: cleared when the window goes away
  std::weak_ptr<CLMultipleBinaryTableViewController> chooser_;
  Gtk::Window window_;
  Gtk::Box box_{Gtk::ORIENTATION_VERTICAL};
  Gtk::ScrolledWindow scroller_;
  CLDefaultTableView table_;
  Gtk::Box bar_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Button closeButton_;
};
