#include "library/CLPreOrderLinkSheet.h"

#include <algorithm>

#include "library/CLCellImages.h"
#include "library/CLCenteredTextFieldCell.h"
#include "library/CLGameTableBinding.h"
#include "platform/Assert.h"
#include "platform/Strings.h"
#include "platform/ui/SheetHost.h"
#include "platform/ui/WindowLayout.h"

namespace {

constexpr const char* kLayoutName = "PreOrderLink";

}  // namespace

// The sheet's table: the controller's snapshot, one row per account game,
// columns that neither move nor sort.
class CLPreOrderLinkSheet::Binding : public CLTableBinding {
 public:
  Binding(Gtk::TreeView& view, const std::shared_ptr<CLPreOrderLinkController>& controller)
      : CLTableBinding(view), controller_(controller) {}
  ~Binding() override { detach(); }

  static std::shared_ptr<Binding> bind(CLDefaultTableView& view,
                                       const std::shared_ptr<CLPreOrderLinkController>& controller) {
    auto binding = std::make_shared<Binding>(view, controller);
    attach(binding, view);
    view.setRowHeight(CLDefaultTableController::kImageCellDrawSize);
    binding->addColumns();
    binding->connectSignals();
    return binding;
  }

  std::shared_ptr<CLPreOrderLinkController> controller() const { return controller_.lock(); }

  void moveColumn(int, int) override {}
  void setIndicatorImage(const std::string&, const std::string&) override {}
  void updateRowMenu() override {}

 protected:
  int numberOfRows() override {
    auto list = controller();
    return list ? list->numberOfRowsInTableView() : 0;
  }
  std::shared_ptr<CLMouseOverTableController> mouseController() const override { return nullptr; }
  void sendAction(const std::string&) override {}

 private:
  void addColumns() {
    auto data = [this](auto set) { return cellData<Binding>(set); };
    Gtk::TreeViewColumn* image =
        newColumn({CLPreOrderLinkController::kColumnImage, "", CLPreOrderLinkSheet::kImageColumnWidth});
    platform::ui::CLImageCellRenderer& imageRenderer = packImageCell(*image);
    platform::ui::CLImageCell& imageCell = imageRenderer.cell();
    image->set_cell_data_func(imageRenderer, data([&imageCell](CLPreOrderLinkController& list, int row) {
      // Only a box shot that loads comes with the badge; otherwise the row
      // shows no box shot at all.
      std::optional<CLPreOrderLinkController::ImageCell> content = list.imageCellForRow(row);
      platform::ui::PixbufRef picture = content ? CLGameTableBinding::imageOfFile(content->path) : nullptr;
      imageCell.setImage(picture);
      imageCell.setBadge(picture ? CLCellImages::imageNamed(content->badge) : nullptr);
    }));

    Gtk::TreeViewColumn* title =
        newColumn({CLPreOrderLinkController::kColumnTitle, CLLocalizedString("Title", "MyGames"), 200});
    title->set_expand(true);
    auto* titleRenderer = Gtk::manage(new CLCenteredTextFieldCellRenderer());
    CLCenteredTextFieldCell& titleCell = titleRenderer->cell();
    title->pack_start(*titleRenderer, true);
    title->set_cell_data_func(*titleRenderer, data([&titleCell](CLPreOrderLinkController& list, int row) {
      titleCell.setStringValue(list.objectValueForTableColumn(CLPreOrderLinkController::kColumnTitle, row).value_or(""));
    }));

    for (Gtk::TreeViewColumn* column : {image, title}) {
      column->set_clickable(true);
      column->set_reorderable(false);
      view_->append_column(*column);
    }
  }

  void connectSignals() {
    for (Gtk::TreeViewColumn* column : view_->get_columns()) connectHeaderClick<Binding>(*column);
    connectDoubleClick<Binding>(
        [](CLPreOrderLinkController& list, const platform::Value& sender) { list.onDoubleClick(sender); });
  }

  std::weak_ptr<CLPreOrderLinkController> controller_;
};

CLPreOrderLinkSheet::CLPreOrderLinkSheet(Gtk::Window& mainWindow) : mainWindow_(mainWindow.gobj()) {
  CL_ASSERT_MAIN_THREAD();
  g_object_add_weak_pointer(G_OBJECT(mainWindow_), reinterpret_cast<gpointer*>(&mainWindow_));
  builder_ = platform::ui::loadWindowLayout(kLayoutName);
  if (!builder_) return;
  Gtk::Window* window = nullptr;
  builder_->get_widget("mLinkWindow", window);
  window_.reset(window);
  builder_->get_widget_derived("mTableView", mTableView);
  builder_->get_widget("mLinkButton", mLinkButton);
  builder_->get_widget("mCloseButton", mCloseButton);
  if (!window_ || !mTableView || !mLinkButton || !mCloseButton) {
    platform::ui::logWindowLayoutIncomplete(kLayoutName);
    window_.reset();
    return;
  }
  window_->set_default(*mLinkButton);
}

CLPreOrderLinkSheet::~CLPreOrderLinkSheet() {
  if (window_ && mainWindow_) platform::ui::SheetHost::forWindow(*Glib::wrap(mainWindow_)).endSheet(*window_);
  binding_.reset();
  window_.reset();
  if (mainWindow_) g_object_remove_weak_pointer(G_OBJECT(mainWindow_), reinterpret_cast<gpointer*>(&mainWindow_));
}

void CLPreOrderLinkSheet::connect(const std::shared_ptr<CLPreOrderLinkController>& controller) {
  CL_ASSERT_MAIN_THREAD();
  CL_ASSERT(controller);
  controller_ = controller;
  controller->setLinkWindow(shared_from_this());
  if (!window_) return;
  binding_ = Binding::bind(*mTableView, controller);
  controller->setTableView(binding_);
  std::weak_ptr<CLPreOrderLinkController> weak = controller;
  mLinkButton->signal_clicked().connect([weak] {
    if (auto c = weak.lock()) c->onActionLink(platform::Value());
  });
  mCloseButton->signal_clicked().connect([weak] {
    if (auto c = weak.lock()) c->onLinkWindowClose(platform::Value());
  });
  // Closing the sheet's window is its close button.
  window_->signal_delete_event().connect([weak](GdkEventAny*) {
    if (auto c = weak.lock()) c->onLinkWindowClose(platform::Value());
    return true;
  });
}

CLLinkTableMetrics CLPreOrderLinkSheet::tableMetrics() const {
  CLLinkTableMetrics metrics;
  if (!mTableView) return metrics;
  if (mTableView->get_headers_visible() && mTableView->get_n_columns() > 0) {
    Gtk::Widget* header = mTableView->get_column(0)->get_button();
    int minimum = 0, natural = 0;
    if (header) header->get_preferred_height(minimum, natural);
    metrics.headerHeight = std::max(natural, header ? header->get_allocated_height() : 0);
  }
  // The rows' own height and the gap the table puts under each, as the
  // table is set up; the rows need not be laid out yet.
  gint separator = 0;
  gtk_widget_style_get(GTK_WIDGET(mTableView->gobj()), "vertical-separator", &separator, nullptr);
  metrics.rowHeight = mTableView->rowHeight();
  metrics.intercellSpacing = separator;
  return metrics;
}

bool CLPreOrderLinkSheet::beginSheet(double contentHeight) {
  CL_ASSERT_MAIN_THREAD();
  if (!window_ || !mainWindow_) return false;
  // Rows that all fit need no scroll bar, which would ask for more height
  // than a short table has.
  const size_t rows = mTableView->get_model() ? mTableView->get_model()->children().size() : 0;
  if (auto* scroll = dynamic_cast<Gtk::ScrolledWindow*>(mTableView->get_parent()))
    scroll->set_policy(Gtk::POLICY_NEVER, rows > static_cast<size_t>(CLPreOrderLinkController::kMaximumShownRows)
                                              ? Gtk::POLICY_AUTOMATIC
                                              : Gtk::POLICY_NEVER);
  int width = 0, height = 0;
  window_->get_size(width, height);
  window_->resize(width, static_cast<int>(contentHeight + 0.5));
  // The sheet opens with no game chosen: a table that takes the focus would
  // choose its first row.
  mTableView->get_selection()->unselect_all();
  window_->set_focus(*mCloseButton);
  return platform::ui::SheetHost::forWindow(*Glib::wrap(mainWindow_)).beginSheet(*window_);
}

void CLPreOrderLinkSheet::endSheet() {
  CL_ASSERT_MAIN_THREAD();
  if (!window_) return;
  if (mainWindow_) platform::ui::SheetHost::forWindow(*Glib::wrap(mainWindow_)).endSheet(*window_);
  window_->hide();
}
