// A scroll view that hides itself when its animation stops or ends: the
// sidebar's child category tables slide in and out in these.
#pragma once

#include <gtkmm/scrolledwindow.h>

#include "shell/CLSelfHidingAnimationDelegate.h"

class CLAnimationScrollViewDelegate : public CLSelfHidingAnimationDelegate<Gtk::ScrolledWindow> {};
