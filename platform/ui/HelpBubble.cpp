#include "platform/ui/HelpBubble.h"

#include <gtkmm.h>

namespace platform::ui {

// 2 points between border and text; the text in the program's help font at
// 13 points (one point is one pixel here).
void installHelpBubbleStyle() {
  static const bool installed = [] {
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(
        "popover.vh-help-bubble { background-color: rgba(26, 26, 26, 0.7529); border: 2px solid rgb(255, 255, 255); "
        "border-radius: 8px; padding: 2px; box-shadow: none; }\n"
        "popover.vh-help-bubble textview, popover.vh-help-bubble textview text { background-color: transparent; "
        "color: rgb(255, 255, 255); font-family: \"Lucida Grande\", \"DejaVu Sans\", sans-serif; font-size: 13px; "
        "}\n");
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), provider,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    return true;
  }();
  (void)installed;
}

}  // namespace platform::ui
