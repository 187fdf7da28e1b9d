#include "platform/ui/CLImageCell.h"

#include <cmath>

namespace platform::ui {
namespace {

bool isDrawSize(CellSize s) { return s.width > 0 && s.height > 0; }

CellRect centredIn(const CellRect& outer, CellSize size) {
  return {outer.x + std::floor((outer.width - size.width) / 2), outer.y + std::floor((outer.height - size.height) / 2),
          size.width, size.height};
}

}  // namespace

ImageCellGeometry imageCellGeometry(const CellRect& frame, CellSize drawSize, CellSize imageSize, CellSize maskSize,
                                    CellSize badgeSize) {
  ImageCellGeometry g;
  g.image = centredIn(frame, isDrawSize(drawSize) ? drawSize : imageSize);
  if (isDrawSize(maskSize)) g.mask = centredIn(g.image, maskSize);
  if (isDrawSize(badgeSize))
    g.badge = {g.image.maxX() - badgeSize.width + 2, g.image.y - 2, badgeSize.width, badgeSize.height};
  return g;
}

void CLImageCell::drawWithFrame(cairo_t* cr, const CellRect& frame, const CellDrawState& /*state*/) {
  ImageCellGeometry g =
      imageCellGeometry(frame, mImageDrawSize, pixbufSize(image_), pixbufSize(mMask), pixbufSize(mBadge));
  double alpha = isEnabled() ? 1.0 : 0.5;
  drawPixbuf(cr, image_, g.image, alpha);
  drawPixbuf(cr, mMask, g.mask, alpha);
  drawPixbuf(cr, mBadge, g.badge, alpha);
}

CellSize CLImageCell::cellSize() const { return isDrawSize(mImageDrawSize) ? mImageDrawSize : pixbufSize(image_); }

}  // namespace platform::ui
