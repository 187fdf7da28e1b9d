// What the link controller asks of its sheet window: the measures of the
// sheet's table, and showing the sheet on the main window at a height for its
// rows. The sheet's table itself is a CLTableViewInterface. The GTK sheet is
// CLPreOrderLinkSheet.h; tests put their own in its place.
#pragma once

// The table's measures, in points: its header (0 without one), one row, and
// the space between two rows.
struct CLLinkTableMetrics {
  double headerHeight = 0;
  double rowHeight = 0;
  double intercellSpacing = 0;
};

class CLPreOrderLinkView {
 public:
  virtual ~CLPreOrderLinkView() = default;
  virtual CLLinkTableMetrics tableMetrics() const = 0;
  // Gives the sheet window's content that height (keeping its width) and
  // shows it as a sheet of the main window; NO, and nothing shown, while
  // another sheet is on the main window or there is none.
  virtual bool beginSheet(double contentHeight) = 0;
  // Takes the sheet off the main window and orders it out.
  virtual void endSheet() = 0;
};
