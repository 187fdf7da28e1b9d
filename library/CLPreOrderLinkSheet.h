// The link sheet as a GTK window of the main window, from the layout
// "PreOrderLink": a table of the account games (box shot and title) and the
// buttons that close it and link the chosen game. It serves its controller as
// the sheet's window and, through its table's binding, as the sheet's table.
//
//     auto sheet = std::make_shared<CLPreOrderLinkSheet>(mainWindow);
//     sheet->connect(linkController);   // outlets, buttons, double click
//
// The layout keeps the sheet; the controller holds it weakly.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "library/CLDefaultTableView.h"
#include "library/CLPreOrderLinkController.h"
#include "library/CLPreOrderLinkView.h"
#include "library/CLTableBinding.h"

class CLPreOrderLinkSheet : public CLPreOrderLinkView, public std::enable_shared_from_this<CLPreOrderLinkSheet> {
 public:
  // The table's two columns.
  static constexpr int kImageColumnWidth = 58;

  // Loads the layout; when it cannot be loaded (logged) the sheet never opens.
  explicit CLPreOrderLinkSheet(Gtk::Window& mainWindow);
  ~CLPreOrderLinkSheet() override;
  CLPreOrderLinkSheet(const CLPreOrderLinkSheet&) = delete;
  CLPreOrderLinkSheet& operator=(const CLPreOrderLinkSheet&) = delete;

  bool isLoaded() const { return window_ != nullptr; }
  // Connects the controller's table and window outlets to this sheet, and the
  // sheet's buttons, double click and header clicks to the controller.
  void connect(const std::shared_ptr<CLPreOrderLinkController>& controller);

  // ---- CLPreOrderLinkView ----
  CLLinkTableMetrics tableMetrics() const override;
  bool beginSheet(double contentHeight) override;
  void endSheet() override;

  // ---- The layout's parts. ----
  Gtk::Window* window() const { return window_.get(); }
  CLDefaultTableView* tableView() const { return mTableView; }
  Gtk::Button* linkButton() const { return mLinkButton; }
  Gtk::Button* closeButton() const { return mCloseButton; }
  std::shared_ptr<CLTableViewInterface> table() const { return binding_; }

 private:
  class Binding;

  Glib::RefPtr<Gtk::Builder> builder_;
  GtkWindow* mainWindow_;  // weak: cleared when the window goes away
  std::unique_ptr<Gtk::Window> window_;
  CLDefaultTableView* mTableView = nullptr;
  Gtk::Button* mLinkButton = nullptr;
  Gtk::Button* mCloseButton = nullptr;
  std::shared_ptr<CLTableBinding> binding_;
  std::weak_ptr<CLPreOrderLinkController> controller_;
};
