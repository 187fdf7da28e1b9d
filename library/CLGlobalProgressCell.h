// The cell of the sidebar's overall progress row: the downloads list's
// progress bar on the darker global track, with light 10-point text and no
// waiting track.
#pragma once

#include "library/CLProgressCell.h"

class CLGlobalProgressCell : public CLProgressCell {
 public:
  explicit CLGlobalProgressCell(std::string text = "");

  // The class-wide look: 10-point text in 202, 210, 215 and the track
  // "tbl_globalprogress_back".
  static const platform::ui::CellTextAttributes& globalTextAttributes();
  static const platform::ui::PixbufRef& globalBackground();
};

using CLGlobalProgressCellRenderer = platform::ui::CellRendererFor<CLGlobalProgressCell>;
