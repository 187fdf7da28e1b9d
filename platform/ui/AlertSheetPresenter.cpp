#include "platform/ui/AlertSheetPresenter.h"

#include "platform/Assert.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/ui/SheetHost.h"

namespace platform::ui {

namespace {

constexpr int kDefaultResponse = 1;
constexpr int kAlternateResponse = 2;
constexpr int kOtherResponse = 3;

// The suppression box's title is set in this family at 11 px, with a fallback
// family that every installation has.
constexpr const char* kBoxFontFamily = "Lucida Grande,DejaVu Sans";
constexpr int kBoxFontSize = 11;

struct AlertDialog {
  std::unique_ptr<Gtk::MessageDialog> dialog;
  Gtk::CheckButton* box = nullptr;
};

void addButton(Gtk::Dialog& dialog, const std::string& title, int response) {
  Gtk::Button* button = dialog.add_button(title, response);
  // Titles are shown as they are: an underscore is not a mnemonic.
  button->set_use_underline(false);
  button->set_label(title);
}

AlertDialog makeAlertDialog(const AlertContent& content) {
  AlertDialog made;
  made.dialog = std::make_unique<Gtk::MessageDialog>(content.title, false,
                                                     content.critical ? Gtk::MESSAGE_WARNING : Gtk::MESSAGE_INFO,
                                                     Gtk::BUTTONS_NONE, true);
  Gtk::MessageDialog& dialog = *made.dialog;
  if (!content.message.empty()) dialog.set_secondary_text(content.message, false);
  // The default button sits rightmost, the alternate left of it, the other
  // button furthest left.
  if (content.otherButton) addButton(dialog, *content.otherButton, kOtherResponse);
  if (content.alternateButton) addButton(dialog, *content.alternateButton, kAlternateResponse);
  addButton(dialog, content.defaultButton, kDefaultResponse);
  dialog.set_default_response(kDefaultResponse);

  if (content.suppressionTitle) {
    auto* box = Gtk::manage(new Gtk::CheckButton(*content.suppressionTitle, false));
    if (auto* label = dynamic_cast<Gtk::Label*>(box->get_child())) {
      Pango::FontDescription font;
      font.set_family(kBoxFontFamily);
      font.set_absolute_size(kBoxFontSize * PANGO_SCALE);
      Pango::AttrList attrs;
      auto attr = Pango::Attribute::create_attr_font_desc(font);
      attrs.insert(attr);
      label->set_attributes(attrs);
    }
    dialog.get_message_area()->pack_start(*box, Gtk::PACK_SHRINK);
    box->show();
    made.box = box;
  }
  return made;
}

// Escape and the close button count as the button the alert names for them,
// else as the last button given, the one that backs out of the question (a
// one-button alert has only its default button).
AlertButton buttonForResponse(int response, const AlertContent& content) {
  switch (response) {
    case kDefaultResponse:
      return AlertButton::Default;
    case kAlternateResponse:
      return AlertButton::Alternate;
    case kOtherResponse:
      return AlertButton::Other;
    default:
      if (content.cancelButton) return *content.cancelButton;
      if (content.otherButton) return AlertButton::Other;
      if (content.alternateButton) return AlertButton::Alternate;
      return AlertButton::Default;
  }
}

}  // namespace

AlertSheetPresenter::AlertSheetPresenter(Gtk::Window& window) : window_(window.gobj()) {
  g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
}

AlertSheetPresenter::AlertSheetPresenter() = default;

AlertSheetPresenter::~AlertSheetPresenter() {
  if (SheetHost* h = host(); h && observerToken_) h->removeSheetEndedObserver(observerToken_);
  if (window_) g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
}

SheetHost* AlertSheetPresenter::host() const {
  if (!window_) return nullptr;
  return &SheetHost::forWindow(*Glib::wrap(window_));
}

bool AlertSheetPresenter::hasSheet() const {
  CL_ASSERT_MAIN_THREAD();
  if (SheetHost* h = host()) return h->hasSheet();
  return panelUp_;
}

void AlertSheetPresenter::setSheetEndedHandler(std::function<void()> handler) {
  CL_ASSERT_MAIN_THREAD();
  sheetEnded_ = std::move(handler);
  if (SheetHost* h = host()) {
    if (observerToken_) h->removeSheetEndedObserver(observerToken_);
    observerToken_ = 0;
    if (sheetEnded_) observerToken_ = h->addSheetEndedObserver(sheetEnded_);
  }
}

void AlertSheetPresenter::present(const AlertContent& content, Ended ended, Gone gone) {
  CL_ASSERT_MAIN_THREAD();
  AlertDialog made = makeAlertDialog(content);
  Gtk::MessageDialog* dialog = made.dialog.release();
  Gtk::CheckButton* box = made.box;
  current_ = dialog;

  SheetHost* sheetHost = host();
  bool isPanel = !(sheetHost && sheetHost->beginSheet(*dialog));
  if (isPanel) {
    if (sheetHost) CLLog("A sheet is already attached; the alert is shown as a panel");
    // No window: an application-modal panel (modal without a parent blocks every
    // window of the program).
    panelUp_ = true;
    dialog->set_modal(true);
    dialog->show();
  }

  std::weak_ptr<bool> alive = alive_;
  auto answered = std::make_shared<bool>(false);
  dialog->signal_response().connect(
      [this, alive, dialog, box, content, isPanel, ended, gone, answered](int response) {
        if (*answered) return;
        *answered = true;
        AlertResult result{buttonForResponse(response, content), box && box->get_active()};
        bool presenterAlive = !alive.expired();
        if (presenterAlive && current_ == dialog) current_ = nullptr;
        // Hiding a sheet ends it on its window, and the window's observers hear of it.
        dialog->hide();
        if (presenterAlive && isPanel) panelEnded();
        if (ended) ended(result);
        // The dialog is released after this handler has returned.
        platform::postToMain([dialog, gone] {
          delete dialog;
          if (gone) gone();
        });
      });
}

void AlertSheetPresenter::panelEnded() {
  panelUp_ = false;
  if (sheetEnded_) sheetEnded_();
}

std::optional<AlertResult> AlertSheetPresenter::runModal(const AlertContent& content) {
  CL_ASSERT_MAIN_THREAD();
  AlertDialog made = makeAlertDialog(content);
  if (window_) made.dialog->set_transient_for(*Glib::wrap(window_));
  made.dialog->set_modal(true);
  Gtk::MessageDialog* outer = current_;
  current_ = made.dialog.get();
  int response = made.dialog->run();
  current_ = outer;
  made.dialog->hide();
  return AlertResult{buttonForResponse(response, content), made.box && made.box->get_active()};
}

}  // namespace platform::ui
