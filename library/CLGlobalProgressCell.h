// The sidebar's overall download progress: the downloads view's progress
// cell with the sidebar's look, a dark track ("tbl_globalprogress_back"),
// no track of its own while nothing has started, and 10-point text in a
// light grey that reads on the sidebar. The downloads list sets it through
// the inherited setPercentComplete and setProgressInWords.
#pragma once

#include <string>

#include "library/CLProgressCell.h"

class CLGlobalProgressCell : public CLProgressCell {
 public:
  explicit CLGlobalProgressCell(std::string text = "");

  // The sidebar look, made once per program and shared by every cell.
  static const platform::ui::CellTextAttributes& globalTextAttributes();
  static const platform::ui::PixbufRef& globalBackground();

 private:
  void globalProgressCellInit();
};

using CLGlobalProgressCellRenderer = platform::ui::CellRendererFor<CLGlobalProgressCell>;
