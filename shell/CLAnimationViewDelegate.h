// A plain view (its children at fixed places) that hides itself when its
// animation stops or ends.
#pragma once

#include <gtkmm/fixed.h>

#include "shell/CLSelfHidingAnimationDelegate.h"

class CLAnimationViewDelegate : public CLSelfHidingAnimationDelegate<Gtk::Fixed> {};
