#include "shell/CLCategorySourceTables.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "library/CLTexturedView.h"
#include "platform/ui/CellDrawing.h"
#include "shell/CLCategorySource.h"
#include "shell/CLImageAndTextCell.h"

using platform::ui::CellPoint;
using platform::ui::CellRect;
using platform::ui::ViewAnimationEffect;
using platform::ui::ViewAnimationTarget;

namespace {

// Each icon state is read from the bundle once.
platform::ui::PixbufRef iconPixbuf(const std::string& name) {
  static std::map<std::string, platform::ui::PixbufRef> loaded;
  auto it = loaded.find(name);
  if (it == loaded.end()) it = loaded.emplace(name, platform::ui::bundlePixbuf(name)).first;
  return it->second;
}

constexpr platform::ui::CellColor kChildShadowColor = platform::ui::CellColor::fromBytes(43, 51, 62, 255);
// Light names over the sidebar's dark texture, their shadow below them.
constexpr platform::ui::CellColor kChildTextColor = platform::ui::CellColor::fromBytes(214, 220, 226, 255);

// The tables draw over the sidebar's texture: no background of their own, no
// space between cells, and the child tables draw their selection themselves.
void styleSidebarTable(Gtk::TreeView& view, bool drawsOwnSelection) {
  static Glib::RefPtr<Gtk::CssProvider> plain = [] {
    auto p = Gtk::CssProvider::create();
    p->load_from_data(
        "treeview.view { background-color: transparent; -GtkTreeView-horizontal-separator: 0; "
        "-GtkTreeView-vertical-separator: 0; }");
    return p;
  }();
  static Glib::RefPtr<Gtk::CssProvider> ownSelection = [] {
    auto p = Gtk::CssProvider::create();
    p->load_from_data("treeview.view:selected, treeview.view:selected:focus { background: none; }");
    return p;
  }();
  view.get_style_context()->add_provider(plain, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  if (drawsOwnSelection) view.get_style_context()->add_provider(ownSelection, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// The whole image stretched over the rectangle, source-over at full opacity;
// its edge pixels reach the rectangle's edges.
void paintStretched(const Cairo::RefPtr<Cairo::Context>& cr, const Glib::RefPtr<Gdk::Pixbuf>& image,
                    const CellRect& rect) {
  if (!image || rect.isEmpty()) return;
  cr->save();
  cr->rectangle(rect.x, rect.y, rect.width, rect.height);
  cr->clip();
  cr->translate(rect.x, rect.y);
  cr->scale(rect.width / image->get_width(), rect.height / image->get_height());
  Gdk::Cairo::set_source_pixbuf(cr, image, 0, 0);
  cairo_pattern_set_extend(cairo_get_source(cr->cobj()), CAIRO_EXTEND_PAD);
  cr->set_operator(Cairo::OPERATOR_OVER);
  cr->paint();
  cr->restore();
}

}  // namespace

// ---------------------------------------------------------------- the child tables' view

CLCategoryView::CLCategoryView() { styleSidebarTable(*this, true); }

void CLCategoryView::setHighlightImage(const Glib::RefPtr<Gdk::Pixbuf>& image) {
  mHighlightImage = image;
  queue_draw();
}

void CLCategoryView::highlightSelectionInClipRect(const Cairo::RefPtr<Cairo::Context>& cr, const CellRect& rect) {
  paintStretched(cr, mHighlightImage, rect);
}

std::optional<CellRect> CLCategoryView::selectedRowRect() {
  Gtk::TreeModel::iterator it = get_selection()->get_selected();
  Gtk::TreeViewColumn* column = get_column(0);
  if (!it || !column) return std::nullopt;
  Gdk::Rectangle area;
  get_background_area(get_model()->get_path(it), *column, area);
  int x = 0, y = 0;
  convert_bin_window_to_widget_coords(area.get_x(), area.get_y(), x, y);
  return CellRect{0, double(y), double(get_allocated_width()), double(area.get_height())};
}

bool CLCategoryView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // Behind the rows, once: while the rows' own window is drawn.
  if (Glib::RefPtr<Gdk::Window> bin = get_bin_window(); bin && gtk_cairo_should_draw_window(cr->cobj(), bin->gobj()))
    if (std::optional<CellRect> rect = selectedRowRect()) highlightSelectionInClipRect(cr, *rect);
  return Gtk::TreeView::on_draw(cr);
}

// ---------------------------------------------------------------- a layer of placed views

CLSidebarLayer::CLSidebarLayer() { set_has_window(true); }

void CLSidebarLayer::put(Gtk::Widget& child, Sizing sizing, int x, int y) {
  sizing_[&child] = sizing;
  Gtk::Fixed::put(child, x, y);
}

CellRect CLSidebarLayer::bounds() const {
  return {0, 0, double(get_allocated_width()), double(get_allocated_height())};
}

void CLSidebarLayer::get_preferred_width_vfunc(int& minimum, int& natural) const { minimum = natural = 0; }

void CLSidebarLayer::get_preferred_height_vfunc(int& minimum, int& natural) const { minimum = natural = 0; }

void CLSidebarLayer::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  if (get_realized())
    get_window()->move_resize(allocation.get_x(), allocation.get_y(), allocation.get_width(), allocation.get_height());
  const int width = allocation.get_width(), height = allocation.get_height();
  for (Gtk::Widget* child : get_children()) {
    if (!child->get_visible()) continue;
    int minW = 0, natW = 0, minH = 0, natH = 0;
    child->get_preferred_width(minW, natW);
    child->get_preferred_height(minH, natH);
    auto it = sizing_.find(child);
    const Sizing sizing = it == sizing_.end() ? Sizing::Natural : it->second;
    int w = natW, h = natH;
    if (sizing == Sizing::Fill || sizing == Sizing::FillWidth) w = std::max(minW, width);
    if (sizing == Sizing::Fill || sizing == Sizing::RightStrip) h = std::max(minH, height);
    int x = child_property_x(*child), y = child_property_y(*child);
    if (sizing == Sizing::RightStrip) x = width - w;
    // The children's places are in this layer's own window.
    child->size_allocate(Gtk::Allocation(x, y, w, h));
  }
}

// ---------------------------------------------------------------- an image behind a row

void CLSidebarImageBox::setImage(const Glib::RefPtr<Gdk::Pixbuf>& image) {
  image_ = image;
  queue_resize();
}

void CLSidebarImageBox::get_preferred_height_vfunc(int& minimum, int& natural) const {
  Gtk::Box::get_preferred_height_vfunc(minimum, natural);
  if (image_) {
    minimum = std::max(minimum, image_->get_height());
    natural = std::max(natural, image_->get_height());
  }
}

bool CLSidebarImageBox::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  paintStretched(cr, image_, {0, 0, double(get_allocated_width()), double(get_allocated_height())});
  return Gtk::Box::on_draw(cr);
}

// ---------------------------------------------------------------- one table

CLSidebarTable::CLSidebarTable(Gtk::TreeView& view, const std::shared_ptr<CLCategorySource>& source, int table,
                               int rowHeight)
    : view_(view), source_(source), table_(table), rowHeight_(rowHeight) {
  record_.add(rowColumn_);
  store_ = Gtk::ListStore::create(record_);
  view_.set_model(store_);
  view_.set_headers_visible(false);
  view_.set_enable_search(false);
  auto* renderer = Gtk::make_managed<CLImageAndTextCellRenderer>();
  auto* column = Gtk::make_managed<Gtk::TreeViewColumn>();
  renderer_ = renderer;
  column_ = column;
  column->pack_start(*renderer, true);
  column->set_expand(true);
  column->set_cell_data_func(*renderer, sigc::mem_fun(*this, &CLSidebarTable::setUpRow));
  view_.append_column(*column);

  Glib::RefPtr<Gtk::TreeSelection> selection = view_.get_selection();
  selection->set_mode(Gtk::SELECTION_SINGLE);
  selection->set_select_function([this](const Glib::RefPtr<Gtk::TreeModel>&, const Gtk::TreeModel::Path& path,
                                        bool currentlySelected) {
    if (currentlySelected || path.empty()) return true;
    auto source = source_.lock();
    return source && source->shouldSelectRow(table_, path[0]);
  });
  view_.add_events(Gdk::BUTTON_RELEASE_MASK);
  connections_.push_back(view_.signal_button_release_event().connect(
      sigc::mem_fun(*this, &CLSidebarTable::onButtonRelease), false));
}

CLSidebarTable::~CLSidebarTable() {
  // The view may outlive this object for a moment: it calls back into nothing.
  column_->unset_cell_data_func(*renderer_);
  view_.get_selection()->set_select_function(
      [](const Glib::RefPtr<Gtk::TreeModel>&, const Gtk::TreeModel::Path&, bool) { return true; });
  pendingAction_.disconnect();
  for (sigc::connection& c : connections_) c.disconnect();
}

void CLSidebarTable::setUpRow(Gtk::CellRenderer* renderer, const Gtk::TreeModel::iterator& it) {
  auto* cellRenderer = dynamic_cast<CLImageAndTextCellRenderer*>(renderer);
  auto source = source_.lock();
  if (!cellRenderer || !source) return;
  const int row = (*it)[rowColumn_];
  std::optional<CLSidebarRowLook> look = source->rowLook(table_, row);
  // Rows outside the list are left alone.
  if (!look) return;
  CLImageAndTextCell& cell = cellRenderer->cell();
  renderer->set_fixed_size(-1, source->heightOfRow(table_, row, rowHeight_));
  cell.setStringValue(look->name);
  platform::ui::CellTextAttributes attributes = cell.textAttributes();
  attributes.font.size = look->fontSize;
  attributes.color = kChildTextColor;
  cell.setTextAttributes(attributes);
  cell.setEnabled(look->enabled);
  cell.setBadgeValue(look->badge);
  cell.setDrawBadgeInCorner(look->badgeInCorner);
  if (table_ == kCLSidebarParentTable) {
    cell.setMultiImage(iconPixbuf(look->icon + "_0"), iconPixbuf(look->icon + "_1"), iconPixbuf(look->icon + "_2"));
    return;
  }
  cell.setIndentText(look->indentText);
  cell.setOffset({12, 0});
  cell.setHighlightIgnoresBackgroundStyle(true);
  cell.setShadowColor(kChildShadowColor);
  cell.setShadowOffset({1, 1});
}

bool CLSidebarTable::onButtonRelease(GdkEventButton* event) {
  if (event->button != GDK_BUTTON_PRIMARY) return false;
  Gtk::TreeModel::Path path;
  Gtk::TreeViewColumn* column = nullptr;
  int cellX = 0, cellY = 0;
  if (!view_.get_path_at_pos(static_cast<int>(event->x), static_cast<int>(event->y), path, column, cellX, cellY) ||
      path.empty())
    return false;
  // The action runs once the click's own handling has chosen the row, and
  // only for the row clicked.
  const int clicked = path[0];
  pendingAction_.disconnect();
  pendingAction_ = Glib::signal_idle().connect([this, clicked] {
    auto source = source_.lock();
    if (!source || selectedRow() != clicked) return false;
    if (table_ == kCLSidebarParentTable) {
      source->onParentSelected();
    } else {
      source->onChildSelected(table_);
    }
    return false;
  });
  return false;
}

void CLSidebarTable::reloadData() {
  auto source = source_.lock();
  const int rows = source ? source->numberOfRows(table_) : 0;
  int have = static_cast<int>(store_->children().size());
  while (have > rows) {
    store_->erase(store_->get_iter(Gtk::TreeModel::Path(std::to_string(have - 1))));
    --have;
  }
  // Rows that stay keep their selection; each is measured and drawn again.
  for (int i = 0; i < have; ++i) {
    Gtk::TreeModel::Path path(std::to_string(i));
    store_->row_changed(path, store_->get_iter(path));
  }
  for (; have < rows; ++have) (*store_->append())[rowColumn_] = have;
}

int CLSidebarTable::selectedRow() const {
  Gtk::TreeModel::iterator it = view_.get_selection()->get_selected();
  return it ? (*it)[rowColumn_] : -1;
}

void CLSidebarTable::selectRow(int row) {
  if (row < 0 || row >= static_cast<int>(store_->children().size())) {
    deselectAll();
    return;
  }
  Gtk::TreeModel::Path path(std::to_string(row));
  view_.get_selection()->select(path);
  view_.scroll_to_row(path);
}

void CLSidebarTable::deselectAll() {
  if (view_.get_selection()->get_mode() == Gtk::SELECTION_BROWSE) return;
  view_.get_selection()->unselect_all();
}

void CLSidebarTable::setAllowsEmptySelection(bool allow) {
  view_.get_selection()->set_mode(allow ? Gtk::SELECTION_SINGLE : Gtk::SELECTION_BROWSE);
}

// ---------------------------------------------------------------- the sidebar

std::shared_ptr<CLSidebarTables> CLSidebarTables::create(Gtk::Box& place,
                                                         const std::shared_ptr<CLCategorySource>& source,
                                                         Gtk::Window* mainWindow) {
  auto tables = std::make_shared<CLSidebarTables>(place, source, mainWindow);
  source->setViews(tables);
  return tables;
}

CLSidebarTables::CLSidebarTables(Gtk::Box& place, const std::shared_ptr<CLCategorySource>& source,
                                 Gtk::Window* mainWindow)
    : source_(source),
      mainWindow_(mainWindow),
      sidebarView_(std::make_unique<CLTexturedView>()),
      webViewShadow_(std::make_unique<CLTexturedView>()) {
  // The parent table with the fade-out below its last icon.
  parentView_.set_size_request(kParentTableWidth, -1);
  styleSidebarTable(parentView_, false);
  parentLayer_.set_size_request(kParentTableWidth, -1);
  parentLayer_.put(parentView_, CLSidebarLayer::Sizing::Fill);
  parentLayer_.put(fadeOut_, CLSidebarLayer::Sizing::FillWidth);
  tables_.pack_start(parentLayer_, Gtk::PACK_SHRINK);

  // The two child tables, one on screen, in the container they slide in.
  for (Gtk::ScrolledWindow* scroll : {&child1Scroll_, &child2Scroll_}) {
    scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    container_.put(*scroll, CLSidebarLayer::Sizing::Fill);
  }
  child1Scroll_.add(child1View_);
  child2Scroll_.add(child2View_);
  container_.set_hexpand(true);
  tables_.pack_start(container_, Gtk::PACK_EXPAND_WIDGET);
  tables_.set_vexpand(true);

  content_.pack_start(topper_, Gtk::PACK_SHRINK);
  content_.pack_start(tables_, Gtk::PACK_EXPAND_WIDGET);
  content_.pack_start(logo_, Gtk::PACK_SHRINK);
  logo_.set_halign(Gtk::ALIGN_CENTER);

  // The base: background, content, the shadow strip at the edge towards the
  // page, and the progress row in front, waiting below the base.
  base_.put(*sidebarView_, CLSidebarLayer::Sizing::Fill);
  base_.put(content_, CLSidebarLayer::Sizing::Fill);
  base_.put(*webViewShadow_, CLSidebarLayer::Sizing::RightStrip);
  base_.put(progressBackground_, CLSidebarLayer::Sizing::FillWidth);
  base_.set_vexpand(true);
  // The sidebar keeps the width the window gives it; the page beside it takes the rest.
  base_.set_hexpand(false);
  place.pack_start(base_, Gtk::PACK_EXPAND_WIDGET);
  base_.show_all();
  progressBackground_.hide();
  // The first child table is the one on screen at the start.
  child2Scroll_.hide();
  connections_.push_back(base_.signal_size_allocate().connect([this](Gtk::Allocation& a) {
    // A progress row at rest keeps its place at the base's foot.
    if (a.get_height() == baseHeight_) return;
    baseHeight_ = a.get_height();
    if (mGlobalProgressAnimation.isAnimating() || progressPlacement_.connected()) return;
    progressPlacement_ = Glib::signal_idle().connect([this] {
      if (!mGlobalProgressAnimation.isAnimating()) placeGlobalProgressRow();
      return false;
    });
  }));

  if (mainWindow_) {
    // The fly-in's layer covers the whole window and lets every click through.
    overlay_ = Gtk::make_managed<Gtk::Overlay>();
    if (Gtk::Widget* content = mainWindow_->get_child()) {
      content->reference();
      mainWindow_->remove();
      overlay_->add(*content);
      content->unreference();
    }
    mainWindow_->add(*overlay_);
    flyLayer_.put(boxshotView_, 0, 0);
    overlay_->add_overlay(flyLayer_);
    overlay_->set_overlay_pass_through(flyLayer_, true);
    overlay_->show();
    flyLayer_.show();
    boxshotView_.hide();
  }

  parent_ = std::make_shared<CLSidebarTable>(parentView_, source, kCLSidebarParentTable, kParentRowHeight);
  child1_ = std::make_shared<CLSidebarTable>(child1View_, source, 1, kChildRowHeight);
  child2_ = std::make_shared<CLSidebarTable>(child2View_, source, 2, kChildRowHeight);
  source->setParentTableView(parent_);
  source->setChildTableViews(child1_, child2_);
}

CLSidebarTables::~CLSidebarTables() {
  progressPlacement_.disconnect();
  for (sigc::connection& c : connections_) c.disconnect();
  mViewAnimation.setDelegate(nullptr);
  mBoxshotAnimation.setDelegate(nullptr);
  mViewAnimation.stopAnimation();
  mBoxshotAnimation.stopAnimation();
  mGlobalProgressAnimation.stopAnimation();
  // A reply still on its way to the sidebar finds no tables.
  if (auto source = source_.lock()) {
    source->setParentTableView(nullptr);
    source->setChildTableViews(nullptr, nullptr);
  }
}

void CLSidebarTables::carryGlobalProgressRow(Gtk::Widget& row) {
  row.reference();
  if (Gtk::Container* parent = row.get_parent()) parent->remove(row);
  progressBackground_.pack_start(row, Gtk::PACK_EXPAND_WIDGET);
  row.unreference();
  row.show();
}

void CLSidebarTables::setUpAppearance() {
  sidebarView_->setTexture(platform::ui::bundlePixbuf("sb_texture"));
  webViewShadow_->setTexture(platform::ui::bundlePixbuf("sb_shadow_texture"));
  if (auto shadow = platform::ui::bundlePixbuf("sb_shadow_texture"))
    webViewShadow_->set_size_request(static_cast<int>(platform::ui::pixbufSize(shadow).width), -1);
  fadeOut_.setImage(platform::ui::bundleImage("sb_fadeout_texture"));
  fadeOut_.setDrawScaled(true);
  for (CLCategoryView* view : {&child1View_, &child2View_})
    view->setHighlightImage(platform::ui::bundleImage("sb_highlight"));
  topper_.setImage(platform::ui::bundleImage("sb_topper"));
  logo_.setImage(platform::ui::bundleImage("sb_logo"));
  progressBackground_.setImage(platform::ui::bundleImage("sb_globalprogress_texture"));
  // The fly-in's view keeps its place, has no size and draws its image scaled.
  platform::ui::setFrameOfView(boxshotView_, {0, 0, 0, 0});
  boxshotView_.setDrawScaled(true);
  placeGlobalProgressRow();
}

void CLSidebarTables::placeParentTableFadeOut(uint32_t parents) {
  parentLayer_.move(fadeOut_, 0, static_cast<int>(std::lround(CLSidebarFadeOutY(parents, kParentRowHeight))));
}

// ---- the swap

void CLSidebarTables::animateTransition(int incoming, bool topDown, double duration) {
  CLAnimationScrollViewDelegate& in = incoming == 1 ? child1Scroll_ : child2Scroll_;
  CLAnimationScrollViewDelegate& out = incoming == 1 ? child2Scroll_ : child1Scroll_;
  const CLSidebarSwapFrames frames = CLSidebarSwapFramesFor(container_.bounds(), topDown);
  platform::ui::setFrameOfView(in, frames.inStart);
  in.show();
  swapDelegate_.outgoing = &out;
  swapDelegate_.incoming = &in;
  mViewAnimation.setViewAnimations({{&out, frames.outStart, frames.outEnd, ViewAnimationEffect::FadeOut},
                                    {&in, frames.inStart, frames.inEnd, ViewAnimationEffect::FadeIn}});
  mViewAnimation.setDuration(duration);
  mViewAnimation.setDelegate(&swapDelegate_);
  mViewAnimation.startAnimation();
}

void CLSidebarTables::SwapDelegate::animationDidStop(platform::ui::ViewAnimation* animation) {
  if (outgoing) outgoing->animationDidStop(animation);
  owner_.settleChildTables();
}

void CLSidebarTables::SwapDelegate::animationDidEnd(platform::ui::ViewAnimation* animation) {
  if (outgoing) outgoing->animationDidEnd(animation);
  owner_.settleChildTables();
}

void CLSidebarTables::settleChildTables() {
  // A swap cut short leaves the new list where it belongs, not half way.
  if (CLAnimationScrollViewDelegate* in = swapDelegate_.incoming) {
    container_.move(*in, 0, 0);
    in->set_opacity(1);
  }
  for (Gtk::Widget* scroll : {static_cast<Gtk::Widget*>(&child1Scroll_), static_cast<Gtk::Widget*>(&child2Scroll_)})
    scroll->set_size_request(-1, -1);
}

// ---- the progress row

CellRect CLSidebarTables::globalProgressFrame(bool shown) {
  int minimum = 0, natural = 0;
  progressBackground_.get_preferred_height(minimum, natural);
  const CellRect base = base_.bounds();
  const CellRect row{0, 0, base.width, double(std::max(minimum, natural))};
  return shown ? CLGlobalProgressShownFrame(base, row) : CLGlobalProgressHiddenFrame(base, row);
}

void CLSidebarTables::placeGlobalProgressRow() {
  platform::ui::setFrameOfView(progressBackground_, globalProgressFrame(progressShown_));
  progressBackground_.set_size_request(-1, -1);
}

void CLSidebarTables::animateGlobalProgress(bool show, double duration) {
  progressShown_ = show;
  progressBackground_.show();
  const CellRect hidden = globalProgressFrame(false), shown = globalProgressFrame(true);
  mGlobalProgressAnimation.setViewAnimations({{&progressBackground_, show ? hidden : shown, show ? shown : hidden,
                                               show ? ViewAnimationEffect::FadeIn : ViewAnimationEffect::FadeOut}});
  mGlobalProgressAnimation.setDuration(duration);
  mGlobalProgressAnimation.startAnimation();
}

// ---- the fly-in

std::optional<CellRect> CLSidebarTables::parentRowInFlyInLayer(uint32_t row) {
  Gtk::TreeViewColumn* column = parentView_.get_column(0);
  if (!mainWindow_ || !column || row >= parentView_.get_model()->children().size()) return std::nullopt;
  Gdk::Rectangle area;
  parentView_.get_background_area(Gtk::TreeModel::Path(std::to_string(row)), *column, area);
  int x = 0, y = 0, lx = 0, ly = 0;
  parentView_.convert_bin_window_to_widget_coords(area.get_x(), area.get_y(), x, y);
  if (!parentView_.translate_coordinates(flyLayer_, x, y, lx, ly)) return std::nullopt;
  return CellRect{double(lx), double(ly), double(area.get_width()), double(area.get_height())};
}

void CLSidebarTables::flyBoxshot(const NSImageEx::ImageRef& image, CellPoint pointer, uint32_t myGamesRow,
                                 double duration) {
  if (!mainWindow_ || !image || !image->pixbuf()) return;
  const std::optional<CellRect> row = parentRowInFlyInLayer(myGamesRow);
  if (!row) return;
  // The pointer was read in the window's coordinates; the layer may sit lower.
  int lx = 0, ly = 0;
  if (!mainWindow_->translate_coordinates(flyLayer_, static_cast<int>(std::lround(pointer.x)),
                                          static_cast<int>(std::lround(pointer.y)), lx, ly))
    return;
  Glib::RefPtr<Gdk::Pixbuf> pixbuf = Glib::wrap(image->pixbuf(), true);
  boxshotView_.setImage(pixbuf);
  const CellRect start =
      CLBoxshotStartFrame({double(lx), double(ly)}, {double(pixbuf->get_width()), double(pixbuf->get_height())});
  platform::ui::setFrameOfView(boxshotView_, start);
  boxshotView_.show();
  // A fly-in on its way takes the new frames and goes on; it is not stopped.
  mBoxshotAnimation.setViewAnimations({{&boxshotView_, start, CLBoxshotEndFrame(*row), ViewAnimationEffect::None}});
  mBoxshotAnimation.setDuration(duration);
  mBoxshotAnimation.setDelegate(&boxshotView_);
  mBoxshotAnimation.startAnimation();
}

// ---- all three

bool CLSidebarTables::isAnimating(CLSidebarAnimation animation) const {
  switch (animation) {
    case CLSidebarAnimation::TableSwap:
      return mViewAnimation.isAnimating();
    case CLSidebarAnimation::BoxshotFlyIn:
      return mBoxshotAnimation.isAnimating();
    case CLSidebarAnimation::GlobalProgress:
      return mGlobalProgressAnimation.isAnimating();
  }
  return false;
}

void CLSidebarTables::stopAnimation(CLSidebarAnimation animation) {
  switch (animation) {
    case CLSidebarAnimation::TableSwap:
      mViewAnimation.stopAnimation();
      break;
    case CLSidebarAnimation::BoxshotFlyIn:
      mBoxshotAnimation.stopAnimation();
      break;
    case CLSidebarAnimation::GlobalProgress:
      // The row has no delegate; stopped, it rests where it was going.
      mGlobalProgressAnimation.stopAnimation();
      progressBackground_.set_opacity(1);
      progressBackground_.set_visible(progressShown_);
      placeGlobalProgressRow();
      break;
  }
}

std::optional<CellPoint> CLSidebarTables::pointerLocation() const {
  if (!mainWindow_) return std::nullopt;
  Glib::RefPtr<const Gdk::Window> window = mainWindow_->get_window();
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!window || !pointer) return std::nullopt;
  double x = 0, y = 0;
  gdk_window_get_device_position_double(const_cast<GdkWindow*>(window->gobj()), pointer, &x, &y, nullptr);
  return CellPoint{x, y};
}

bool CLSidebarTables::shiftKeyDown() const {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return false;
  return (gdk_keymap_get_modifier_state(gdk_keymap_get_for_display(display)) & GDK_SHIFT_MASK) != 0;
}
