#include "library/CLRemoveLocalGameSheet.h"

#include "platform/Assert.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/Strings.h"
#include "platform/ui/SheetHost.h"

namespace {

constexpr int kIconSize = 64;

}  // namespace

struct CLRemoveLocalGameSheet::Sheet {
  Glib::RefPtr<Gtk::Builder> builder;
  std::unique_ptr<Gtk::Window> window;
  Gtk::Label* mRemoveLocalGameWindowTitle = nullptr;
  Gtk::Image* mRemoveLocalGameWindowIcon = nullptr;
  Completion completion;
};

CLRemoveLocalGameSheet::CLRemoveLocalGameSheet(Gtk::Window& mainWindow) : window_(mainWindow.gobj()) {
  g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
}

CLRemoveLocalGameSheet::~CLRemoveLocalGameSheet() {
  if (sheet_ && window_) platform::ui::SheetHost::forWindow(*Glib::wrap(window_)).endSheet(*sheet_->window);
  if (window_) g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
}

Gtk::Window* CLRemoveLocalGameSheet::currentSheet() const { return sheet_ ? sheet_->window.get() : nullptr; }

void CLRemoveLocalGameSheet::refuse(const char* reason, Completion completion) {
  CLLog("The keep-or-Trash sheet cannot be shown: %s", reason);
  platform::postToMain([completion = std::move(completion)] {
    if (completion) completion(kCancel);
  });
}

void CLRemoveLocalGameSheet::beginSheet(const std::string& title, const std::string& iconPath, Completion completion) {
  CL_ASSERT_MAIN_THREAD();
  if (sheet_ || !window_) return refuse(sheet_ ? "one is up already" : "there is no main window", completion);
  auto& host = platform::ui::SheetHost::forWindow(*Glib::wrap(window_));
  if (host.hasSheet()) return refuse("the window shows another sheet", completion);

  auto sheet = std::make_unique<Sheet>();
  const std::string layout = platform::Bundle::mainBundle().pathForResource("RemoveLocalGame", "ui", "ui");
  try {
    if (!layout.empty()) sheet->builder = Gtk::Builder::create_from_file(layout);
  } catch (const Glib::Error& e) {
    CLLog("Unable to load the window layout RemoveLocalGame: %@", std::string(e.what()));
  }
  if (!sheet->builder) return refuse("its layout is missing", completion);
  Gtk::Window* window = nullptr;
  Gtk::Label* message = nullptr;
  Gtk::Button *keep = nullptr, *trash = nullptr, *cancel = nullptr;
  sheet->builder->get_widget("window", window);
  sheet->window.reset(window);
  sheet->builder->get_widget("titleField", sheet->mRemoveLocalGameWindowTitle);
  sheet->builder->get_widget("iconView", sheet->mRemoveLocalGameWindowIcon);
  sheet->builder->get_widget("messageField", message);
  sheet->builder->get_widget("keepButton", keep);
  sheet->builder->get_widget("trashButton", trash);
  sheet->builder->get_widget("cancelButton", cancel);
  if (!window || !sheet->mRemoveLocalGameWindowTitle || !sheet->mRemoveLocalGameWindowIcon || !message || !keep ||
      !trash || !cancel)
    return refuse("an outlet of its layout is missing", completion);

  // The layout's texts are the keys of the default table; the game's title is
  // shown as it is.
  window->set_title(CLLocalizedString(window->get_title().raw()));
  message->set_text(CLLocalizedString(message->get_text().raw()));
  for (Gtk::Button* button : {keep, trash, cancel}) {
    button->set_use_underline(false);
    button->set_label(CLLocalizedString(button->get_label().raw()));
  }
  sheet->mRemoveLocalGameWindowTitle->set_text(title);
  if (!iconPath.empty()) {
    try {
      sheet->mRemoveLocalGameWindowIcon->set(
          Gdk::Pixbuf::create_from_file(iconPath, kIconSize, kIconSize, /*preserve_aspect_ratio=*/true));
    } catch (const Glib::Error& e) {
      CLLog("The keep-or-Trash sheet shows no icon: %@: %@", iconPath, std::string(e.what()));
    }
  }
  keep->signal_clicked().connect([this] { onActionRemoveLocalKeep(); });
  trash->signal_clicked().connect([this] { onActionRemoveLocalMoveToTrash(); });
  cancel->signal_clicked().connect([this] { onActionRemoveLocalCancel(); });
  window->signal_delete_event().connect([this](GdkEventAny*) {
    onActionRemoveLocalCancel();
    return true;
  });
  window->signal_key_press_event().connect(
      [this](GdkEventKey* event) {
        if (event->keyval != GDK_KEY_Escape) return false;
        onActionRemoveLocalCancel();
        return true;
      },
      false);
  keep->grab_default();
  sheet->completion = std::move(completion);
  sheet_ = std::move(sheet);
  host.beginSheet(*sheet_->window);
}

void CLRemoveLocalGameSheet::endSheet(int returnCode) {
  if (!sheet_) return;
  std::unique_ptr<Sheet> sheet = std::move(sheet_);
  if (window_) platform::ui::SheetHost::forWindow(*Glib::wrap(window_)).endSheet(*sheet->window);
  sheet->window->hide();
  // The sheet goes, and its answer is given, after the button's handler has returned.
  Sheet* released = sheet.release();
  platform::postToMain([released, returnCode] {
    std::unique_ptr<Sheet> gone(released);
    if (gone->completion) gone->completion(returnCode);
  });
}
