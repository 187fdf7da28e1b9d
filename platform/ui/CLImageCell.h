// The image cell of the list tables: a box shot or icon drawn at a fixed size,
// centred in the cell, with a mask frame and a badge over it. The lists, the
// shell and the game manager all use it.
#pragma once

#include "platform/ui/DrawnCellRenderer.h"

namespace platform::ui {

// Where the three pieces go in a frame.
struct ImageCellGeometry {
  CellRect image;
  CellRect mask;   // empty without a mask
  CellRect badge;  // empty without a badge
};

// drawSize with a side of 0 or less means the image's own size. The image is
// centred with its offsets rounded down, the mask centred over it, and the
// badge overhangs the image's top-right corner by 2 points.
ImageCellGeometry imageCellGeometry(const CellRect& frame, CellSize drawSize, CellSize imageSize, CellSize maskSize,
                                    CellSize badgeSize);

class CLImageCell : public DrawnCell {
 public:
  // Made without an image, as the platform's image cell is.
  CLImageCell() = default;

  void setImage(PixbufRef image) { image_ = std::move(image); }
  const PixbufRef& image() const { return image_; }
  void setImageDrawSize(CellSize size) { mImageDrawSize = size; }
  CellSize imageDrawSize() const { return mImageDrawSize; }
  // Drawn over the image; empty removes it.
  void setMask(PixbufRef mask) { mMask = std::move(mask); }
  const PixbufRef& mask() const { return mMask; }
  // Drawn over image and mask; empty removes it.
  void setBadge(PixbufRef badge) { mBadge = std::move(badge); }
  const PixbufRef& badge() const { return mBadge; }

  // Full opacity while enabled, half while disabled; no image draws nothing of
  // the image itself (mask and badge still come).
  void drawWithFrame(cairo_t* cr, const CellRect& frame, const CellDrawState& state) override;
  CellSize cellSize() const override;

 private:
  PixbufRef image_;
  CellSize mImageDrawSize;
  PixbufRef mMask;
  PixbufRef mBadge;
};

using CLImageCellRenderer = CellRendererFor<CLImageCell>;

}  // namespace platform::ui
