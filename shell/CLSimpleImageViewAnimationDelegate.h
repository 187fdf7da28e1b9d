// An image view that hides itself when its animation stops or ends: the box
// shot that flies into the sidebar.
#pragma once

#include "platform/ui/TitleBarWidgets.h"
#include "shell/CLSelfHidingAnimationDelegate.h"

class CLSimpleImageViewAnimationDelegate : public CLSelfHidingAnimationDelegate<platform::ui::SimpleImageView> {};
