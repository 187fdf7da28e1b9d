// The sidebar's row cell: an icon that follows the row's state, the category
// name (after an arrow when indented) and a count badge at the right, or up
// in the row's top right corner. One cell draws every row of its table; the
// sidebar sets its fields before each row is drawn.
#pragma once

#include <cstdint>
#include <string>

#include "library/CLShadowedTextFieldCell.h"

// Where the pieces of a row go.
struct CLImageAndTextCellGeometry {
  // The rectangle of an image of that size whose left edge is at x, centred
  // vertically in the frame.
  static platform::ui::CellRect centred(const platform::ui::CellRect& frame, double x, platform::ui::CellSize size);
  // The frame the title is drawn in: moved right by 10 and 10 narrower for
  // indented text.
  static platform::ui::CellRect titleFrame(const platform::ui::CellRect& frame, bool indentText);
  // The badge: 8 points in from the right edge, centred; in the corner 6
  // points further right and 18 up.
  static platform::ui::CellRect badge(const platform::ui::CellRect& frame, platform::ui::CellSize badgeSize,
                                      bool inCorner);
  // The badge's text: the title's rectangle across the badge's width, 18 up
  // in the corner as well.
  static platform::ui::CellRect badgeText(const platform::ui::CellRect& titleRect,
                                          const platform::ui::CellRect& badgeRect, bool inCorner);
  // The count as the badge shows it: at most 99.
  static std::string badgeString(uint32_t value);
  // The wide badge serves 10 and above.
  static bool usesDoubleBadge(uint32_t value) { return value >= 10; }
};

class CLImageAndTextCell : public CLShadowedTextFieldCell {
 public:
  // The badges (normal and highlighted, for one and for two digits) and the
  // arrow of indented names; the class's are loaded once.
  struct Images {
    platform::ui::PixbufRef badgeSingle, badgeSingleHighlighted, badgeDouble, badgeDoubleHighlighted, arrow;
  };

  // Names are cut short at the tail.
  explicit CLImageAndTextCell(std::string text = "");

  // Replaces the normal icon only.
  void setSingleImage(platform::ui::PixbufRef image) { mImage = std::move(image); }
  void setMultiImage(platform::ui::PixbufRef normal, platform::ui::PixbufRef selected,
                     platform::ui::PixbufRef disabled);
  const platform::ui::PixbufRef& image() const { return mImage; }
  const platform::ui::PixbufRef& imageSelected() const { return mImageSelected; }
  const platform::ui::PixbufRef& imageDisabled() const { return mImageDisabled; }

  void setImageHorizontalIndentInPixels(float indent) { mImageHorizontalIndentInPixels = indent; }
  float imageHorizontalIndentInPixels() const { return mImageHorizontalIndentInPixels; }
  void setIndentText(bool indent) { mIndentText = indent; }
  bool indentText() const { return mIndentText; }
  // 0 shows no badge.
  void setBadgeValue(uint32_t value) { mBadgeValue = value; }
  uint32_t badgeValue() const { return mBadgeValue; }
  void setDrawBadgeInCorner(bool inCorner) { mDrawBadgeInCorner = inCorner; }
  bool drawBadgeInCorner() const { return mDrawBadgeInCorner; }

  // Icon, text, then badge.
  void drawWithFrame(cairo_t* cr, const platform::ui::CellRect& frame,
                     const platform::ui::CellDrawState& state) override;

  // The icon for this state: disabled, else selected while highlighted, else normal.
  const platform::ui::PixbufRef& iconForState(const platform::ui::CellDrawState& state) const;

  static const Images& sharedImages();
  // This cell's images in place of the class's (tests draw with stand-ins).
  void setImages(const Images& images) { images_ = images; }

 private:
  void drawBadge(cairo_t* cr, const platform::ui::CellRect& frame, const platform::ui::CellDrawState& state);

  platform::ui::PixbufRef mImage;
  platform::ui::PixbufRef mImageSelected;
  platform::ui::PixbufRef mImageDisabled;
  float mImageHorizontalIndentInPixels = 0;
  bool mIndentText = false;
  uint32_t mBadgeValue = 0;
  bool mDrawBadgeInCorner = false;
  Images images_;
};

using CLImageAndTextCellRenderer = platform::ui::CellRendererFor<CLImageAndTextCell>;
