#include "library/CLGlobalProgressCell.h"

#include "library/CLCellImages.h"

using platform::ui::CellColor;
using platform::ui::CellTextAttributes;
using platform::ui::PixbufRef;

CLGlobalProgressCell::CLGlobalProgressCell(std::string text) : CLProgressCell(std::move(text)) {
  globalProgressCellInit();
}

void CLGlobalProgressCell::globalProgressCellInit() {
  mTextAttrs = globalTextAttributes();
  mBackground = globalBackground();
  mQueued = nullptr;
}

const CellTextAttributes& CLGlobalProgressCell::globalTextAttributes() {
  static const CellTextAttributes attrs{{10, false}, CellColor::fromBytes(202, 210, 215, 255), PANGO_ALIGN_LEFT};
  return attrs;
}

const PixbufRef& CLGlobalProgressCell::globalBackground() {
  static const PixbufRef image = CLCellImages::imageNamed("tbl_globalprogress_back");
  return image;
}
