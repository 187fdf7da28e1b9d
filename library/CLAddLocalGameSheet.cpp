#include "library/CLAddLocalGameSheet.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>

#include "platform/Assert.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/HelpBubble.h"
#include "platform/ui/LeftMouseDown.h"
#include "platform/ui/SheetHost.h"
#include "platform/ui/WindowLayout.h"

namespace {

constexpr const char* kLayoutName = "AddLocalGame";
// Without its layout the sheet has no window to show a panel on: every
// request is cancelled.
class CancelledPanel : public CLLocatePanelPresenter {
 public:
  void beginSheet(const CLLocatePanelOptions&, Completion completion) override {
    platform::postToMain([completion] { completion(kCancel, ""); });
  }
};

}  // namespace

// ---- The sheet window ----

CLAddLocalGameWindow::CLAddLocalGameWindow(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>&)
    : Gtk::Window(cobject) {
  // Seen on the way down to the clicked widget and left unclaimed, so the
  // widget still gets its click afterwards.
  mouseDown_ = Gtk::GestureMultiPress::create(*this);
  mouseDown_->set_button(GDK_BUTTON_PRIMARY);
  mouseDown_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  mouseDown_->signal_pressed().connect([this](int clickCount, double x, double y) { sendEvent(clickCount, x, y); });
}

CLAddLocalGameWindow::~CLAddLocalGameWindow() = default;

void CLAddLocalGameWindow::sendEvent(int clickCount, double x, double y) {
  if (separate_) {
    GdkEvent* event = gtk_get_current_event();
    GtkWidget* target = event ? gtk_get_event_widget(event) : nullptr;
    const bool inside = target && (target == separate_->gobj() || gtk_widget_is_ancestor(target, separate_->gobj()));
    if (event) gdk_event_free(event);
    if (inside) return;
  }
  platform::NotificationCenter::defaultCenter().post(
      NSLeftMouseDown, platform::Value(std::make_shared<platform::ui::LeftMouseDownEvent>(
                           gobj(), x, y, clickCount, gtk_get_current_event_time())));
}

// ---- The sheet ----

CLAddLocalGameSheet::CLAddLocalGameSheet(Gtk::Window& mainWindow) : mainWindow_(mainWindow.gobj()) {
  CL_ASSERT_MAIN_THREAD();
  g_object_add_weak_pointer(G_OBJECT(mainWindow_), reinterpret_cast<gpointer*>(&mainWindow_));
  if (!loadLayout()) {
    window_.reset();
    browsePanel_ = std::make_unique<CancelledPanel>();
    return;
  }
  makeHelpWindow();
  browsePanel_ = std::make_unique<CLLocatePanelSheet>(*window_);

  mAddLocalOKButton->signal_clicked().connect([this] {
    if (actions_.ok) actions_.ok();
  });
  mAddLocalCancelButton->signal_clicked().connect([this] {
    if (actions_.cancel) actions_.cancel();
  });
  mAddLocalBrowseButton->signal_clicked().connect([this] {
    if (actions_.browse) actions_.browse();
  });
  mCurrentHelpButton->signal_toggled().connect([this] {
    if (actions_.help) actions_.help(mCurrentHelpButton->get_active());
  });
  // Closing the sheet, or Escape, is its Cancel.
  window_->signal_delete_event().connect([this](GdkEventAny*) {
    if (actions_.cancel) actions_.cancel();
    return true;
  });
  window_->signal_key_press_event().connect(
      [this](GdkEventKey* event) {
        if (event->keyval != GDK_KEY_Escape) return false;
        if (actions_.cancel) actions_.cancel();
        return true;
      },
      false);
}

CLAddLocalGameSheet::~CLAddLocalGameSheet() {
  browsePanel_.reset();
  // The bubble points at a button of the window: it goes first.
  mHelpWindow.reset();
  if (window_ && mainWindow_) platform::ui::SheetHost::forWindow(*Glib::wrap(mainWindow_)).endSheet(*window_);
  window_.reset();
  if (mainWindow_) g_object_remove_weak_pointer(G_OBJECT(mainWindow_), reinterpret_cast<gpointer*>(&mainWindow_));
}

bool CLAddLocalGameSheet::loadLayout() {
  builder_ = platform::ui::loadWindowLayout(kLayoutName);
  if (!builder_) return false;
  CLAddLocalGameWindow* window = nullptr;
  builder_->get_widget_derived("mAddLocalGameWindow", window);
  window_.reset(window);
  builder_->get_widget("mAddLocalTitleField", mAddLocalTitleField);
  builder_->get_widget("mAddLocalGenreField", mAddLocalGenreField);
  builder_->get_widget("mAddLocalPathField", mAddLocalPathField);
  builder_->get_widget("mAddLocalLinkCloudToLocalCheckBox", mAddLocalLinkCloudToLocalCheckBox);
  builder_->get_widget("mAddLocalLinkLocalToCloudCheckBox", mAddLocalLinkLocalToCloudCheckBox);
  builder_->get_widget("mAddLocalOKButton", mAddLocalOKButton);
  builder_->get_widget("mAddLocalCancelButton", mAddLocalCancelButton);
  builder_->get_widget("mAddLocalBrowseButton", mAddLocalBrowseButton);
  builder_->get_widget("mAddLocalHelpButton", mCurrentHelpButton);
  builder_->get_widget("mHelpView", mHelpView);
  builder_->get_widget("mHelpText", mHelpText);
  if (!window_ || !mAddLocalTitleField || !mAddLocalGenreField || !mAddLocalPathField ||
      !mAddLocalLinkCloudToLocalCheckBox || !mAddLocalLinkLocalToCloudCheckBox || !mAddLocalOKButton ||
      !mAddLocalCancelButton || !mAddLocalBrowseButton || !mCurrentHelpButton || !mHelpView || !mHelpText) {
    platform::ui::logWindowLayoutIncomplete(kLayoutName);
    return false;
  }
  window_->set_default(*mAddLocalOKButton);
  return true;
}

void CLAddLocalGameSheet::makeHelpWindow() {
  platform::ui::installHelpBubbleStyle();
  // Not modal: a click elsewhere reaches its widget, and the announced
  // mouse-down closes the bubble.
  mHelpWindow = std::make_unique<Gtk::Popover>(*mCurrentHelpButton);
  mHelpWindow->set_modal(false);
  mHelpWindow->set_transitions_enabled(false);
  mHelpWindow->set_position(Gtk::POS_BOTTOM);
  mHelpWindow->get_style_context()->add_class(platform::ui::kHelpBubbleClass);
  mHelpWindow->add(*mHelpView);
  mHelpWindow->set_pointing_to(Gdk::Rectangle(0, 0, 1, kHelpBubbleDistance));
  mHelpText->get_buffer()->set_text(" ");
  // Shown, never edited or selected: presses on the text go nowhere.
  mHelpText->signal_button_press_event().connect([](GdkEventButton*) { return true; }, false);
  window_->setSeparateWindowContent(mHelpWindow.get());
}

// ---- Fields and boxes ----

std::string CLAddLocalGameSheet::titleField() const { return mAddLocalTitleField ? mAddLocalTitleField->get_text() : ""; }
void CLAddLocalGameSheet::setTitleField(const std::string& text) {
  if (mAddLocalTitleField) mAddLocalTitleField->set_text(text);
}
std::string CLAddLocalGameSheet::genreField() const { return mAddLocalGenreField ? mAddLocalGenreField->get_text() : ""; }
void CLAddLocalGameSheet::setGenreField(const std::string& text) {
  if (mAddLocalGenreField) mAddLocalGenreField->set_text(text);
}
std::string CLAddLocalGameSheet::pathField() const { return mAddLocalPathField ? mAddLocalPathField->get_text() : ""; }
void CLAddLocalGameSheet::setPathField(const std::string& text) {
  if (mAddLocalPathField) mAddLocalPathField->set_text(text);
}

Gtk::CheckButton* CLAddLocalGameSheet::checkBox(CLAddLocalLinkBox box) const {
  return box == CLAddLocalLinkBox::CloudToLocal ? mAddLocalLinkCloudToLocalCheckBox
                                                : mAddLocalLinkLocalToCloudCheckBox;
}

CLAddLocalLinkBoxState CLAddLocalGameSheet::linkBox(CLAddLocalLinkBox box) const {
  Gtk::CheckButton* button = checkBox(box);
  if (!button) return {};
  return {.visible = button->get_visible(), .ticked = button->get_active(), .enabled = button->get_sensitive()};
}

void CLAddLocalGameSheet::setLinkBox(CLAddLocalLinkBox box, const CLAddLocalLinkBoxState& state) {
  Gtk::CheckButton* button = checkBox(box);
  if (!button) return;
  button->set_visible(state.visible);
  button->set_active(state.ticked);
  button->set_sensitive(state.enabled);
}

// ---- The sheet on the main window ----

bool CLAddLocalGameSheet::beginSheet() {
  CL_ASSERT_MAIN_THREAD();
  if (!window_ || !mainWindow_) return false;
  if (!platform::ui::SheetHost::forWindow(*Glib::wrap(mainWindow_)).beginSheet(*window_)) return false;
  window_->present();
  mAddLocalTitleField->grab_focus();
  return true;
}

void CLAddLocalGameSheet::endSheet() {
  CL_ASSERT_MAIN_THREAD();
  if (!window_) return;
  if (mainWindow_) platform::ui::SheetHost::forWindow(*Glib::wrap(mainWindow_)).endSheet(*window_);
  window_->hide();
}

bool CLAddLocalGameSheet::isSheetVisible() const { return window_ && window_->get_visible(); }

CLLocatePanelPresenter& CLAddLocalGameSheet::browsePanel() { return *browsePanel_; }

CLLocatePanelSheet* CLAddLocalGameSheet::browseSheet() const {
  return dynamic_cast<CLLocatePanelSheet*>(browsePanel_.get());
}

// ---- The help bubble ----

int CLAddLocalGameSheet::helpTextHeight(const std::string& text) const {
  int viewWidth = 0, viewHeight = 0;
  mHelpView->get_size_request(viewWidth, viewHeight);
  const int textWidth = std::max(1, viewWidth - mHelpText->get_left_margin() - mHelpText->get_right_margin());
  Glib::RefPtr<Pango::Layout> layout = mHelpText->create_pango_layout(text);
  layout->set_width(textWidth * PANGO_SCALE);
  layout->set_wrap(Pango::WRAP_WORD_CHAR);
  int width = 0, height = 0;
  layout->get_pixel_size(width, height);
  return height;
}

void CLAddLocalGameSheet::showHelpWindow(const std::string& text) {
  CL_ASSERT_MAIN_THREAD();
  if (!mHelpWindow) return;
  mHelpText->get_buffer()->set_text(text);
  int width = 0, height = 0;
  mHelpView->get_size_request(width, height);
  mHelpView->set_size_request(width, helpTextHeight(text) + kHelpTextVerticalMargins);
  positionHelpWindow();
  mHelpWindow->show_all();
}

void CLAddLocalGameSheet::hideHelpWindow() {
  CL_ASSERT_MAIN_THREAD();
  if (!mHelpWindow) return;
  mHelpWindow->hide();
  mCurrentHelpButton->set_active(false);
}

bool CLAddLocalGameSheet::isHelpWindowVisible() const { return mHelpWindow && mHelpWindow->get_visible(); }

void CLAddLocalGameSheet::positionHelpWindow() {
  if (!mHelpWindow) return;
  // The arrow's tip lies the bubble's distance below the button's centre.
  const int x = mCurrentHelpButton->get_allocated_width() / 2;
  const int y = mCurrentHelpButton->get_allocated_height() / 2;
  mHelpWindow->set_pointing_to(Gdk::Rectangle(x, y, 1, kHelpBubbleDistance));
}

bool CLAddLocalGameSheet::isClickOnHelpButtonThatIsOn(const platform::Value& event) const {
  auto click = event.objectAs<platform::ui::LeftMouseDownEvent>();
  if (!click || !window_ || click->window != window_->gobj() || !mCurrentHelpButton->get_active()) return false;
  int left = 0, top = 0;
  if (!mCurrentHelpButton->translate_coordinates(*window_, 0, 0, left, top)) return false;
  return click->x >= left && click->x < left + mCurrentHelpButton->get_allocated_width() && click->y >= top &&
         click->y < top + mCurrentHelpButton->get_allocated_height();
}
