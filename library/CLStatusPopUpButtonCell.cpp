#include "library/CLStatusPopUpButtonCell.h"

int statusPopUpHitTest(const platform::ui::CellRect& imageRect, double x, double y) {
  return imageRect.contains(x, y) ? kCellHitContentArea | kCellHitEditableTextArea | kCellHitTrackableArea : 0;
}

CLStatusPopUpButtonCell::CLStatusPopUpButtonCell() { set_always_show_image(true); }

platform::ui::CellRect CLStatusPopUpButtonCell::imageRect() {
  Gtk::Widget* image = get_image();
  int x = 0, y = 0;
  if (!image || !image->get_visible() || !image->translate_coordinates(*this, 0, 0, x, y)) return {};
  return {static_cast<double>(x), static_cast<double>(y), static_cast<double>(image->get_allocated_width()),
          static_cast<double>(image->get_allocated_height())};
}

bool CLStatusPopUpButtonCell::on_button_press_event(GdkEventButton* event) {
  // The press's coordinates are in the button's own window, which is the
  // button's allocation.
  if (statusPopUpHitTest(imageRect(), event->x, event->y) == 0) return true;
  return Gtk::MenuButton::on_button_press_event(event);
}
