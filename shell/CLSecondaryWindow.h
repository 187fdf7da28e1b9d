// What the chat and manual windows share: a free-standing window with a tall
// title bar of its own, tiled with the bundle image "js_texture", and a web
// view of its own settings.
#pragma once

#include <gtkmm.h>

#include <string>

// The title bar's height.
inline constexpr int kCLSecondaryTitleBarHeight = 38;

// Puts a header bar as `window`'s title bar and answers the label that shows
// its title. The texture is loaded once for the process; without it the bar is
// left unpainted.
Gtk::Label* CLInstallSecondaryTitleBar(Gtk::Window& window);

// Centres the window on its screen's primary monitor for a content of w x h.
void CLCentreSecondaryWindow(Gtk::Window& window, int width, int height);

// An address a page wants in a new window goes to the default browser when it
// is http or https; nothing else is handed to the desktop. Answers whether it
// was handed on.
bool CLOpenInBrowserIfWeb(const std::string& url);
