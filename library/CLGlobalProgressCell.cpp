#include "library/CLGlobalProgressCell.h"

#include "library/CLCellImages.h"

CLGlobalProgressCell::CLGlobalProgressCell(std::string text) : CLProgressCell(std::move(text)) {
  bar_.mTextAttrs = globalTextAttributes();
  bar_.mBackground = globalBackground();
  bar_.mQueued = nullptr;
}

const platform::ui::CellTextAttributes& CLGlobalProgressCell::globalTextAttributes() {
  static const platform::ui::CellTextAttributes attrs{
      {10, false}, platform::ui::CellColor::fromBytes(202, 210, 215), PANGO_ALIGN_LEFT};
  return attrs;
}

const platform::ui::PixbufRef& CLGlobalProgressCell::globalBackground() {
  static const platform::ui::PixbufRef image = CLCellImages::imageNamed("tbl_globalprogress_back");
  return image;
}
