#include "shell/CLSecondaryWindow.h"

#include <glib.h>

#include <string>

#include "platform/Log.h"
#include "platform/Workspace.h"
#include "platform/ui/CellDrawing.h"

namespace {

const platform::ui::PixbufRef& titleBarTexture() {
  static const platform::ui::PixbufRef texture = platform::ui::bundlePixbuf("js_texture");
  return texture;
}

}  // namespace

Gtk::Label* CLInstallSecondaryTitleBar(Gtk::Window& window) {
  static const bool styled = [] {
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(
        "headerbar.vh-secondary-titlebar { background: none; border: none; box-shadow: none; padding-top: 0; "
        "padding-bottom: 0; }\n"
        "headerbar.vh-secondary-titlebar button.titlebutton { color: rgb(230, 231, 233); }\n"
        "headerbar.vh-secondary-titlebar label.vh-secondary-title { color: rgb(230, 231, 233); "
        "font-family: \"Lucida Grande\", \"DejaVu Sans\", sans-serif; font-size: 12px; font-weight: normal; }\n");
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), provider,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    return true;
  }();
  (void)styled;
  auto* bar = Gtk::manage(new Gtk::HeaderBar);
  bar->set_show_close_button(true);
  bar->set_size_request(-1, kCLSecondaryTitleBarHeight);
  bar->get_style_context()->add_class("vh-secondary-titlebar");
  auto* title = Gtk::manage(new Gtk::Label);
  title->get_style_context()->add_class("vh-secondary-title");
  title->set_justify(Gtk::JUSTIFY_CENTER);
  title->set_ellipsize(Pango::ELLIPSIZE_END);
  bar->set_custom_title(*title);
  // Painted the same whether the window is main or not.
  bar->signal_draw().connect(
      [bar](const Cairo::RefPtr<Cairo::Context>& cr) {
        if (const platform::ui::PixbufRef& texture = titleBarTexture())
          platform::ui::fillWithPattern(cr->cobj(), texture,
                                        {0, 0, double(bar->get_allocated_width()), double(bar->get_allocated_height())},
                                        {0, 0});
        return false;
      },
      false);
  bar->show_all();
  window.set_titlebar(*bar);
  return title;
}

void CLCentreSecondaryWindow(Gtk::Window& window, int width, int height) {
  window.resize(width, height);
  Glib::RefPtr<Gdk::Screen> screen = window.get_screen();
  Glib::RefPtr<Gdk::Display> display = screen->get_display();
  Glib::RefPtr<Gdk::Monitor> monitor = display->get_primary_monitor();
  if (!monitor && display->get_n_monitors() > 0) monitor = display->get_monitor(0);
  if (!monitor) {
    window.set_position(Gtk::WIN_POS_CENTER);
    return;
  }
  Gdk::Rectangle area;
  monitor->get_workarea(area);
  window.move(area.get_x() + (area.get_width() - width) / 2,
              area.get_y() + (area.get_height() - height - kCLSecondaryTitleBarHeight) / 2);
}

bool CLOpenInBrowserIfWeb(const std::string& url) {
  char* scheme = g_uri_parse_scheme(url.c_str());
  std::string s = scheme ? scheme : "";
  g_free(scheme);
  for (char& c : s) c = g_ascii_tolower(c);
  if (s != "http" && s != "https") {
    CLLog("A page asked for %@ in a new window; only web addresses go to the browser", url);
    return false;
  }
  std::string error;
  if (!platform::Workspace::openURL(url, &error)) {
    CLLog("Could not open %@ in the browser: %@", url, error);
    return false;
  }
  return true;
}
