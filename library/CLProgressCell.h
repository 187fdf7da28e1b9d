// The progress column of the downloads list: a bar drawn from bundle images
// (track, left cap, stretched middle, right cap; a track of its own while the
// download waits) with the progress in words under it. Cells that draw the
// same bar elsewhere use the geometry and painting functions below.
#pragma once

#include <string>

#include "platform/ui/DrawnCellRenderer.h"

// The bar's rectangle in a frame: the track's size, centred vertically.
platform::ui::CellRect progressBarRect(const platform::ui::CellRect& frame, platform::ui::CellSize track);

struct CLProgressBarGeometry {
  platform::ui::CellRect track;  // the track (or the waiting track)
  bool queued = false;           // the waiting track is drawn
  bool fill = false;             // the caps (and the middle) are drawn
  int fillWidth = 0;             // the middle's width; 0 draws no middle
  platform::ui::CellRect left, middle, right;
};

// The pieces for a bar rectangle at a fraction (outside 0 ... 1 counts as
// the nearer end); hasQueuedImage says whether a waiting track exists.
CLProgressBarGeometry progressBarGeometry(const platform::ui::CellRect& bar, double fraction, bool hasQueuedImage);

// The images of a bar; queued may be empty.
struct CLProgressBarImages {
  platform::ui::PixbufRef track, queued, left, middle, right;
};

// Draws the bar at its rectangle (see progressBarRect).
void drawProgressBar(cairo_t* cr, const platform::ui::CellRect& bar, double fraction,
                     const CLProgressBarImages& images);
// Draws the text under the bar, no wider than the frame.
void drawProgressText(cairo_t* cr, const platform::ui::CellRect& bar, double frameWidth, const std::string& text,
                      const platform::ui::CellTextAttributes& attributes);

// What a cell with a bar and a text under it shows, and how it looks; the
// fill pieces are the class-wide ones.
struct CLProgressBarFields {
  std::string mProgressInWords;
  double mPercentComplete = 0;
  platform::ui::CellTextAttributes mTextAttrs;
  platform::ui::PixbufRef mBackground;  // the track
  platform::ui::PixbufRef mQueued;      // the track while waiting; may be empty

  // Kept within 0 ... 1 (NaN as 0): the engine's figures can run outside it.
  void setPercentComplete(double fraction);
  // Draws the bar at its rectangle and the text under it.
  void draw(cairo_t* cr, const platform::ui::CellRect& bar, double frameWidth) const;
};

class CLProgressCell : public platform::ui::DrawnCell {
 public:
  explicit CLProgressCell(std::string text = "");

  void setPercentComplete(double fraction) { bar_.setPercentComplete(fraction); }
  double percentComplete() const { return bar_.mPercentComplete; }
  void setProgressInWords(std::string text) { bar_.mProgressInWords = std::move(text); }
  const std::string& progressInWords() const { return bar_.mProgressInWords; }

  void drawWithFrame(cairo_t* cr, const platform::ui::CellRect& frame,
                     const platform::ui::CellDrawState& state) override;
  virtual void drawInteriorWithFrame(cairo_t* cr, const platform::ui::CellRect& frame,
                                     const platform::ui::CellDrawState& state);
  platform::ui::CellSize cellSize() const override;

  // The class-wide look: "tbl_progress_back" with "tbl_progress_back_queued",
  // the three fill pieces, and 10-point text in 70, 83, 98.
  static const CLProgressBarImages& defaultImages();
  static const platform::ui::CellTextAttributes& defaultTextAttributes();

  const platform::ui::CellTextAttributes& textAttributes() const { return bar_.mTextAttrs; }
  const platform::ui::PixbufRef& background() const { return bar_.mBackground; }
  const platform::ui::PixbufRef& queuedImage() const { return bar_.mQueued; }

 protected:
  // A cell with another look replaces its text attributes, track and
  // waiting track.
  CLProgressBarFields bar_;
};

using CLProgressCellRenderer = platform::ui::CellRendererFor<CLProgressCell>;
