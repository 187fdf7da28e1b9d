#include "shell/CLEULAWindowController.h"

#include <pango/pangocairo.h>

#include "platform/Assert.h"
#include "platform/Bundle.h"
#include "platform/FileUtil.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/Strings.h"
#include "platform/ui/AlertSheetPresenter.h"
#include "shell/CLAppDelegate.h"

namespace {

CLEULAWindowController* gAboutBoxController = nullptr;

constexpr int kAgreed = 1;
constexpr int kNotAgreed = 0;

// Fills a text buffer with the runs, one tag per style.
void fillBuffer(const Glib::RefPtr<Gtk::TextBuffer>& buffer, const std::vector<CLRTFRun>& runs) {
  buffer->set_text("");
  for (const auto& run : runs) {
    auto tag = buffer->create_tag();
    tag->property_size_points() = run.pointSize;
    if (run.bold) tag->property_weight() = Pango::WEIGHT_BOLD;
    if (run.italic) tag->property_style() = Pango::STYLE_ITALIC;
    if (run.underline) tag->property_underline() = Pango::UNDERLINE_SINGLE;
    buffer->insert_with_tag(buffer->end(), run.text, tag);
  }
}

}  // namespace

CLEULAWindowController::CLEULAWindowController() {
  CL_ASSERT_MAIN_THREAD();
  const std::string layout = platform::Bundle::mainBundle().pathForResource("EULA", "ui", "ui");
  try {
    if (!layout.empty()) builder_ = Gtk::Builder::create_from_file(layout);
  } catch (const Glib::Error& e) {
    CLLog("Unable to load the window layout EULA: %@", std::string(e.what()));
  }
  if (!builder_) {
    if (layout.empty()) CLLog("Unable to load the window layout EULA: no such resource");
    return;
  }
  Gtk::Window* window = nullptr;
  builder_->get_widget("window", window);
  window_.reset(window);
  builder_->get_widget("textView", textView);
  builder_->get_widget("agreeCheckBox", agreeCheckBox);
  builder_->get_widget("scrollView", scrollView);
  builder_->get_widget("printButton", printButton);
  builder_->get_widget("quitButton", quitButton);
  builder_->get_widget("okayButton", okayButton);
  if (!window_ || !textView || !agreeCheckBox || !scrollView || !printButton || !quitButton || !okayButton) {
    CLLog("Unable to load the window layout EULA: an outlet is missing");
    window_.reset();
    return;
  }
  okayButton->signal_clicked().connect([this] { onButtonOK(); });
  quitButton->signal_clicked().connect([this] { onButtonQuit(); });
  printButton->signal_clicked().connect([this] { onButtonPrint(); });
  window_->signal_delete_event().connect([this](GdkEventAny*) {
    // Closing the agreement while it waits for an answer declines it.
    if (modal_) {
      onButtonQuit();
      return true;
    }
    window_->hide();
    windowWillClose();
    return true;
  });
  sheets_ = std::make_shared<platform::ui::AlertSheetPresenter>(*window_);
  windowDidLoad();
}

CLEULAWindowController::~CLEULAWindowController() {
  if (gAboutBoxController == this) gAboutBoxController = nullptr;
  stopModal(kNotAgreed);
  sheets_.reset();
}

CLEULAWindowController* CLEULAWindowController::aboutBoxController() { return gAboutBoxController; }

void CLEULAWindowController::windowDidLoad() {
  const std::string path = platform::Bundle::mainBundle().pathForResource("EULA", "rtf");
  if (!path.empty()) {
    if (auto bytes = platform::readFileBytes(path)) runs_ = CLReadRTF(std::string(bytes->begin(), bytes->end()));
  }
  fillBuffer(textView->get_buffer(), runs_);
  window_->set_position(Gtk::WIN_POS_CENTER);
  window_->present();
}

void CLEULAWindowController::windowWillClose() {
  // The controller goes once the close has been handled.
  if (gAboutBoxController == this) platform::postToMain([this] { delete this; });
}

int CLEULAWindowController::runModal() {
  modalCode_ = kNotAgreed;
  modalLoop_ = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(modalLoop_);
  g_main_loop_unref(modalLoop_);
  modalLoop_ = nullptr;
  return modalCode_;
}

void CLEULAWindowController::stopModal(int code) {
  modalCode_ = code;
  if (modalLoop_) g_main_loop_quit(modalLoop_);
}

bool CLEULAWindowController::showEULAWindowAndWaitForResponse() {
  CL_ASSERT_MAIN_THREAD();
  if (!window_) return false;
  modal_ = true;
  window_->set_modal(true);
  window_->present();
  while (runModal() == kNotAgreed) {
    platform::AlertContent reminder;
    reminder.title = CLLocalizedString("Please select the \"I Agree...\" checkbox below.");
    reminder.defaultButton = CLLocalizedString("OK", "Alerts");
    // The sheet sits on the window, which takes no answer until it is gone.
    if (!sheets_->hasSheet()) sheets_->present(reminder, nullptr, nullptr);
  }
  modal_ = false;
  window_->set_modal(false);
  window_->hide();
  return true;
}

void CLEULAWindowController::showEULAWindow() {
  if (!window_) return;
  readOnly_ = true;
  window_->set_resizable(false);
  window_->set_deletable(true);
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{agreeCheckBox, quitButton, okayButton}) {
    w->set_sensitive(false);
    w->hide();
  }
  // The scroll view takes the room the hidden controls leave.
  scrollView->set_vexpand(true);
  window_->set_modal(false);
  window_->present();
}

void CLEULAWindowController::showEULAWindowFromAboutBox() {
  CL_ASSERT_MAIN_THREAD();
  if (gAboutBoxController) {
    if (Gtk::Window* w = gAboutBoxController->window()) w->present();
    return;
  }
  auto* controller = new CLEULAWindowController();
  if (!controller->window()) {
    delete controller;
    return;
  }
  gAboutBoxController = controller;
  controller->showEULAWindow();
}

void CLEULAWindowController::onButtonOK() {
  if (!modal_ || modalLoop_ == nullptr) return;
  stopModal(agreeCheckBox->get_active() ? kAgreed : kNotAgreed);
}

void CLEULAWindowController::onButtonQuit() {
  if (quitAction_) {
    quitAction_();
  } else if (CLAppDelegate* app = CLAppDelegate::sharedDelegate()) {
    app->terminate();
  } else {
    CLLog("Quit: no application to terminate");
  }
}

void CLEULAWindowController::onButtonPrint() { print(Gtk::PRINT_OPERATION_ACTION_PRINT_DIALOG, ""); }

bool CLEULAWindowController::exportToPDF(const std::string& path) {
  return print(Gtk::PRINT_OPERATION_ACTION_EXPORT, path);
}

bool CLEULAWindowController::print(Gtk::PrintOperationAction action, const std::string& exportPath) {
  if (!window_) return false;
  struct Line {
    int top;       // Pango units from the top of the text
    int baseline;  // Pango units from the top of the text
    int x;
    PangoLayoutLine* line;
  };
  struct Pages {
    Glib::RefPtr<Pango::Layout> layout;
    std::vector<Line> lines;
    std::vector<size_t> firstLine;  // per page
  };
  auto pages = std::make_shared<Pages>();
  auto op = Gtk::PrintOperation::create();
  Gtk::PrintOperation* operation = op.get();  // the handlers live as long as the operation
  const std::string markup = CLRTFRunsAsMarkup(runs_);
  op->signal_begin_print().connect([pages, markup, operation](const Glib::RefPtr<Gtk::PrintContext>& context) {
    pages->layout = context->create_pango_layout();
    pages->layout->set_width(static_cast<int>(context->get_width() * PANGO_SCALE));
    pages->layout->set_wrap(Pango::WRAP_WORD_CHAR);
    pages->layout->set_markup(markup);
    const int pageHeight = static_cast<int>(context->get_height() * PANGO_SCALE);
    PangoLayoutIter* iter = pango_layout_get_iter(pages->layout->gobj());
    int pageTop = 0;
    do {
      PangoRectangle logical;
      pango_layout_iter_get_line_extents(iter, nullptr, &logical);
      if (pages->firstLine.empty() || logical.y + logical.height - pageTop > pageHeight) {
        pages->firstLine.push_back(pages->lines.size());
        pageTop = logical.y;
      }
      pages->lines.push_back(
          Line{logical.y, pango_layout_iter_get_baseline(iter), logical.x, pango_layout_iter_get_line_readonly(iter)});
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    operation->set_n_pages(static_cast<int>(pages->firstLine.size()));
  });
  op->signal_draw_page().connect([pages](const Glib::RefPtr<Gtk::PrintContext>& context, int page) {
    if (page < 0 || static_cast<size_t>(page) >= pages->firstLine.size()) return;
    cairo_t* cr = context->get_cairo_context()->cobj();
    size_t first = pages->firstLine[static_cast<size_t>(page)];
    size_t end = static_cast<size_t>(page) + 1 < pages->firstLine.size()
                     ? pages->firstLine[static_cast<size_t>(page) + 1]
                     : pages->lines.size();
    const int pageTop = pages->lines[first].top;
    for (size_t i = first; i < end; ++i) {
      const Line& line = pages->lines[i];
      cairo_move_to(cr, static_cast<double>(line.x) / PANGO_SCALE,
                    static_cast<double>(line.baseline - pageTop) / PANGO_SCALE);
      pango_cairo_show_layout_line(cr, line.line);
    }
  });
  if (!exportPath.empty()) op->set_export_filename(exportPath);
  try {
    return op->run(action, *window_) != Gtk::PRINT_OPERATION_RESULT_ERROR;
  } catch (const Glib::Error& e) {
    CLLog("Printing the license agreement failed: %@", std::string(e.what()));
    return false;
  }
}
