// The sidebar's widgets: the parent table of group icons at the left, beside
// it the two child tables, one on screen at a time, on a textured base with
// its decorations, and the overall-progress row that slides up from below the
// base while downloads run. Each table is one column drawn by a
// CLImageAndTextCell that the sidebar sets up for every row. A click on a row
// runs the table's action; rows selected in code, by the keyboard or by a
// reload run none.
//
// The same object is the sidebar controller's views (CLSidebarViewsInterface):
// it swaps the child tables, slides the progress row and flies box shots in a
// layer over the whole main window.
#pragma once

#include <gtkmm.h>

#include <map>
#include <memory>
#include <vector>

#include "platform/ui/TitleBarWidgets.h"
#include "platform/ui/ViewAnimation.h"
#include "shell/CLAnimationScrollViewDelegate.h"
#include "shell/CLCategorySourceViews.h"
#include "shell/CLSidebarTableInterface.h"
#include "shell/CLSimpleImageViewAnimationDelegate.h"

class CLCategorySource;
class CLTexturedView;

// A child table of the sidebar: the selected row is drawn with a highlight
// image stretched over it instead of the standard highlight; without an image
// the selection is not drawn at all.
class CLCategoryView : public Gtk::TreeView {
 public:
  CLCategoryView();
  void setHighlightImage(const Glib::RefPtr<Gdk::Pixbuf>& image);
  const Glib::RefPtr<Gdk::Pixbuf>& highlightImage() const { return mHighlightImage; }
  // Draws the highlight over `rect` (widget coordinates) when there is one.
  void highlightSelectionInClipRect(const Cairo::RefPtr<Cairo::Context>& cr, const platform::ui::CellRect& rect);
  // The selected row's rectangle across the whole table, in widget coordinates.
  std::optional<platform::ui::CellRect> selectedRowRect();

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Glib::RefPtr<Gdk::Pixbuf> mHighlightImage;
};

// A view that holds its children at fixed places and draws them clipped to its
// own bounds; each child is sized by its rule, so a child may sit partly or
// wholly outside and be moved by the view animations. It asks for no size of
// its own: it takes what its parent gives.
class CLSidebarLayer : public Gtk::Fixed {
 public:
  enum class Sizing {
    Natural,     // its own size
    Fill,        // the layer's size
    FillWidth,   // the layer's width, its own height
    RightStrip,  // its own width along the layer's right edge, the layer's height
  };
  CLSidebarLayer();
  void put(Gtk::Widget& child, Sizing sizing, int x = 0, int y = 0);
  platform::ui::CellRect bounds() const;

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  std::map<const Gtk::Widget*, Sizing> sizing_;
};

// One sidebar table over its tree view. The model holds only row numbers; the
// sidebar answers what each row shows.
class CLSidebarTable : public CLSidebarTableInterface {
 public:
  // `table` is 0 for the parent table, 1 or 2 for the child tables.
  CLSidebarTable(Gtk::TreeView& view, const std::shared_ptr<CLCategorySource>& source, int table, int rowHeight);
  ~CLSidebarTable() override;

  void reloadData() override;
  int selectedRow() const override;
  void selectRow(int row) override;
  void deselectAll() override;
  void setAllowsEmptySelection(bool allow) override;

  Gtk::TreeView& view() { return view_; }
  int rowHeight() const { return rowHeight_; }

 private:
  void setUpRow(Gtk::CellRenderer* renderer, const Gtk::TreeModel::iterator& row);
  bool onButtonRelease(GdkEventButton* event);

  Gtk::TreeView& view_;
  std::weak_ptr<CLCategorySource> source_;
  int table_;
  int rowHeight_;
  Gtk::TreeModelColumn<int> rowColumn_;
  Gtk::TreeModelColumnRecord record_;
  Glib::RefPtr<Gtk::ListStore> store_;
  Gtk::TreeViewColumn* column_ = nullptr;
  Gtk::CellRenderer* renderer_ = nullptr;
  std::vector<sigc::connection> connections_;
  sigc::connection pendingAction_;
};

// A box that draws an image stretched over its whole area behind its children;
// it is at least as tall as the image.
class CLSidebarImageBox : public Gtk::Box {
 public:
  void setImage(const Glib::RefPtr<Gdk::Pixbuf>& image);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;

 private:
  Glib::RefPtr<Gdk::Pixbuf> image_;
};

// The sidebar's widgets inside its place in the main window, with the tables
// connected to the sidebar controller and the views given to it.
class CLSidebarTables : public CLSidebarViewsInterface {
 public:
  static constexpr int kParentRowHeight = 56;
  static constexpr int kParentTableWidth = 60;
  static constexpr int kChildRowHeight = 22;

  // Fills the place and gives the sidebar its tables and its views. With a
  // main window, box shots fly in a layer over the whole window.
  static std::shared_ptr<CLSidebarTables> create(Gtk::Box& place, const std::shared_ptr<CLCategorySource>& source,
                                                 Gtk::Window* mainWindow = nullptr);
  CLSidebarTables(Gtk::Box& place, const std::shared_ptr<CLCategorySource>& source, Gtk::Window* mainWindow);
  ~CLSidebarTables() override;
  CLSidebarTables(const CLSidebarTables&) = delete;
  CLSidebarTables& operator=(const CLSidebarTables&) = delete;

  // The overall-progress row (the downloads list's table) goes into the row's
  // background, which slides.
  void carryGlobalProgressRow(Gtk::Widget& row);

  Gtk::TreeView& parentView() { return parentView_; }
  CLCategoryView& childView(int table) { return table == 1 ? child1View_ : child2View_; }
  Gtk::ScrolledWindow& childScrollView(int table) { return table == 1 ? child1Scroll_ : child2Scroll_; }
  CLSidebarLayer& sidebarBase() { return base_; }
  CLSidebarLayer& scrollViewContainer() { return container_; }
  Gtk::Widget& parentTableFadeOut() { return fadeOut_; }
  Gtk::Widget& globalProgressBackground() { return progressBackground_; }
  CLSimpleImageViewAnimationDelegate& animatedBoxshotView() { return boxshotView_; }
  // The layer over the main window the box shots fly in; none without a window.
  Gtk::Fixed* flyInLayer() { return mainWindow_ ? &flyLayer_ : nullptr; }
  // The My Games row's rectangle as the fly-in ends on it, in the layer.
  std::optional<platform::ui::CellRect> parentRowInFlyInLayer(uint32_t row);

  // CLSidebarViewsInterface
  void setUpAppearance() override;
  void placeParentTableFadeOut(uint32_t parents) override;
  void animateTransition(int incoming, bool topDown, double duration) override;
  void animateGlobalProgress(bool show, double duration) override;
  void flyBoxshot(const NSImageEx::ImageRef& image, platform::ui::CellPoint pointer, uint32_t myGamesRow,
                  double duration) override;
  bool isAnimating(CLSidebarAnimation animation) const override;
  void stopAnimation(CLSidebarAnimation animation) override;
  std::optional<platform::ui::CellPoint> pointerLocation() const override;
  bool shiftKeyDown() const override;

 private:
  // The swap's delegate: the outgoing scroll view hides itself, and both
  // tables then fill their container again.
  class SwapDelegate : public platform::ui::ViewAnimationDelegate {
   public:
    explicit SwapDelegate(CLSidebarTables& owner) : owner_(owner) {}
    void animationDidStop(platform::ui::ViewAnimation* animation) override;
    void animationDidEnd(platform::ui::ViewAnimation* animation) override;
    CLAnimationScrollViewDelegate* outgoing = nullptr;
    CLAnimationScrollViewDelegate* incoming = nullptr;

   private:
    CLSidebarTables& owner_;
  };
  void settleChildTables();
  platform::ui::CellRect globalProgressFrame(bool shown);
  void placeGlobalProgressRow();

  std::weak_ptr<CLCategorySource> source_;
  Gtk::Window* mainWindow_ = nullptr;

  // The sidebar base: the textured background, the tables with their
  // decorations, the shadow strip beside the page, and the progress row.
  CLSidebarLayer base_;
  std::unique_ptr<CLTexturedView> sidebarView_;
  std::unique_ptr<CLTexturedView> webViewShadow_;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL};
  platform::ui::SimpleImageView topper_;
  platform::ui::SimpleImageView logo_;
  Gtk::Box tables_{Gtk::ORIENTATION_HORIZONTAL};
  CLSidebarLayer parentLayer_;
  Gtk::TreeView parentView_;
  platform::ui::SimpleImageView fadeOut_;
  CLSidebarLayer container_;
  CLAnimationScrollViewDelegate child1Scroll_, child2Scroll_;
  CLCategoryView child1View_, child2View_;
  CLSidebarImageBox progressBackground_;
  bool progressShown_ = false;
  int baseHeight_ = 0;
  sigc::connection progressPlacement_;

  // Over the main window: the box shot that flies.
  Gtk::Overlay* overlay_ = nullptr;
  Gtk::Fixed flyLayer_;
  CLSimpleImageViewAnimationDelegate boxshotView_;

  platform::ui::ViewAnimation mViewAnimation;
  platform::ui::ViewAnimation mBoxshotAnimation;
  platform::ui::ViewAnimation mGlobalProgressAnimation;
  SwapDelegate swapDelegate_{*this};

  std::shared_ptr<CLSidebarTable> parent_, child1_, child2_;
  std::vector<sigc::connection> connections_;
};
