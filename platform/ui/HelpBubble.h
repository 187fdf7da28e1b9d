// The look of the program's help bubbles: a pop-over with a white border of 2
// around a dark, three-quarters opaque background with rounded corners, and
// white text, the same wherever a help button opens one.
#pragma once

namespace platform::ui {

// The style class a help bubble's pop-over carries.
inline constexpr const char* kHelpBubbleClass = "vh-help-bubble";

// Adds the bubbles' style sheet to the screen once. Main thread only.
void installHelpBubbleStyle();

}  // namespace platform::ui
