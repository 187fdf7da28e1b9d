// A pop-up button that reacts to the mouse only on its image: a press
// anywhere else on the button does nothing.
#pragma once

#include <gtkmm/menubutton.h>

#include "platform/ui/CellDrawing.h"

// What a press at (x, y) hits for an image at imageRect: content, editable
// text and trackable area together (7) on the image, nothing (0) elsewhere.
inline constexpr int kCellHitContentArea = 1;
inline constexpr int kCellHitEditableTextArea = 2;
inline constexpr int kCellHitTrackableArea = 4;
int statusPopUpHitTest(const platform::ui::CellRect& imageRect, double x, double y);

class CLStatusPopUpButtonCell : public Gtk::MenuButton {
 public:
  CLStatusPopUpButtonCell();
  // The image's rectangle in the button's coordinates; empty without one.
  platform::ui::CellRect imageRect();

 protected:
  bool on_button_press_event(GdkEventButton* event) override;
};
