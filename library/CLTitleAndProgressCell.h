// A game's title in the middle of its row with the download's progress bar
// 14 points under it and the progress in words under the bar.
#pragma once

#include "library/CLCenteredTextFieldCell.h"
#include "library/CLProgressCell.h"

class CLTitleAndProgressCell : public CLCenteredTextFieldCell {
 public:
  // The list cells' bar look: "tbl_progress_back" with
  // "tbl_progress_back_queued" and 10-point text in 70, 83, 98.
  explicit CLTitleAndProgressCell(std::string text = "");

  void setPercentComplete(double fraction) { bar_.setPercentComplete(fraction); }
  double percentComplete() const { return bar_.mPercentComplete; }
  void setProgressInWords(std::string text) { bar_.mProgressInWords = std::move(text); }
  const std::string& progressInWords() const { return bar_.mProgressInWords; }
  // The track shown while the download waits; empty shows the normal track.
  void setQueuedImage(platform::ui::PixbufRef image) { bar_.mQueued = std::move(image); }
  const platform::ui::PixbufRef& queuedImage() const { return bar_.mQueued; }

  // The title, then the bar and its text.
  void drawInteriorWithFrame(cairo_t* cr, const platform::ui::CellRect& frame,
                             const platform::ui::CellDrawState& state) override;

  // The bar's rectangle in a frame: 14 points below the vertically centred track.
  static platform::ui::CellRect barRect(const platform::ui::CellRect& frame, platform::ui::CellSize track);

 private:
  CLProgressBarFields bar_;
};

using CLTitleAndProgressCellRenderer = platform::ui::CellRendererFor<CLTitleAndProgressCell>;
