#include "shell/CLImageAndTextCell.h"

#include <algorithm>
#include <cmath>

#include "library/CLCellImages.h"
#include "platform/Format.h"

using platform::ui::CellDrawState;
using platform::ui::CellRect;
using platform::ui::CellSize;
using platform::ui::PixbufRef;

CellRect CLImageAndTextCellGeometry::centred(const CellRect& frame, double x, CellSize size) {
  return {x, frame.y + std::floor(frame.height / 2 - size.height / 2), size.width, size.height};
}

CellRect CLImageAndTextCellGeometry::titleFrame(const CellRect& frame, bool indentText) {
  if (!indentText) return frame;
  return {frame.x + 10, frame.y, frame.width - 10, frame.height};
}

CellRect CLImageAndTextCellGeometry::badge(const CellRect& frame, CellSize size, bool inCorner) {
  CellRect r = centred(frame, frame.maxX() - size.width - 8, size);
  return inCorner ? r.offsetBy(6, -18) : r;
}

CellRect CLImageAndTextCellGeometry::badgeText(const CellRect& titleRect, const CellRect& badgeRect, bool inCorner) {
  return {badgeRect.x, titleRect.y - (inCorner ? 18 : 0), badgeRect.width, titleRect.height};
}

std::string CLImageAndTextCellGeometry::badgeString(uint32_t value) {
  return platform::format("%d", std::min<uint32_t>(value, 99));
}

CLImageAndTextCell::CLImageAndTextCell(std::string text)
    : CLShadowedTextFieldCell(std::move(text)), images_(sharedImages()) {
  setTruncatesTail(true);
}

void CLImageAndTextCell::setMultiImage(PixbufRef normal, PixbufRef selected, PixbufRef disabled) {
  if (normal != mImage) mImage = std::move(normal);
  if (selected != mImageSelected) mImageSelected = std::move(selected);
  if (disabled != mImageDisabled) mImageDisabled = std::move(disabled);
}

const PixbufRef& CLImageAndTextCell::iconForState(const CellDrawState& state) const {
  if (!isEnabled()) return mImageDisabled;
  return state.highlighted ? mImageSelected : mImage;
}

void CLImageAndTextCell::drawWithFrame(cairo_t* cr, const CellRect& frame, const CellDrawState& state) {
  const PixbufRef& icon = iconForState(state);
  if (icon)
    platform::ui::drawPixbuf(cr, icon,
                             CLImageAndTextCellGeometry::centred(frame, frame.x + mImageHorizontalIndentInPixels,
                                                                 platform::ui::pixbufSize(icon)));
  if (mIndentText)
    platform::ui::drawPixbuf(
        cr, images_.arrow,
        CLImageAndTextCellGeometry::centred(frame, frame.x + 12, platform::ui::pixbufSize(images_.arrow)));
  CLShadowedTextFieldCell::drawInteriorWithFrame(cr, CLImageAndTextCellGeometry::titleFrame(frame, mIndentText), state);
  if (mBadgeValue != 0) drawBadge(cr, frame, state);
}

void CLImageAndTextCell::drawBadge(cairo_t* cr, const CellRect& frame, const CellDrawState& state) {
  const bool wide = CLImageAndTextCellGeometry::usesDoubleBadge(mBadgeValue);
  const PixbufRef& image = wide ? (state.highlighted ? images_.badgeDoubleHighlighted : images_.badgeDouble)
                                : (state.highlighted ? images_.badgeSingleHighlighted : images_.badgeSingle);
  const std::string text = CLImageAndTextCellGeometry::badgeString(mBadgeValue);
  CellRect badge = CLImageAndTextCellGeometry::badge(frame, platform::ui::pixbufSize(image), mDrawBadgeInCorner);
  platform::ui::drawPixbuf(cr, image, badge);

  // The title's look, centred.
  platform::ui::CellTextAttributes attributes = textAttributes();
  attributes.alignment = PANGO_ALIGN_CENTER;
  CellRect titleRect;
  if (stringValue().empty()) {
    // Without a title, the rectangle a line of the title's font takes.
    platform::ui::LayoutPtr line = platform::ui::textLayout(nullptr, text, attributes);
    titleRect = centeredTitleRect(frame, standardTitleRect(frame), platform::ui::layoutSize(line.get()), offset());
  } else {
    titleRect = titleRectForBounds(frame);
  }
  CellRect rect = CLImageAndTextCellGeometry::badgeText(titleRect, badge, mDrawBadgeInCorner);
  if (rect.isEmpty()) return;
  platform::ui::LayoutPtr layout = platform::ui::textLayout(cr, text, attributes, rect.width);
  cairo_save(cr);
  cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
  cairo_clip(cr);
  platform::ui::drawLayout(cr, layout.get(), rect.x, rect.y, attributes.color);
  cairo_restore(cr);
}

const CLImageAndTextCell::Images& CLImageAndTextCell::sharedImages() {
  static const Images images{CLCellImages::imageNamed("sb_badge_single_0"), CLCellImages::imageNamed("sb_badge_single_1"),
                             CLCellImages::imageNamed("sb_badge_double_0"), CLCellImages::imageNamed("sb_badge_double_1"),
                             CLCellImages::imageNamed("sb_arrow")};
  return images;
}
