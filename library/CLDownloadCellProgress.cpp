#include "library/CLDownloadCellProgress.h"

#include <algorithm>
#include <limits>

#include "platform/Assert.h"

CLDownloadCellProgress CLDownloadCellProgress::initWithProductID(const std::string& productID) {
  CL_ASSERT(!productID.empty());
  return CLDownloadCellProgress(productID);
}

void CLDownloadCellProgress::updateWithDownloadCell(const CLDownloadJob& cell) {
  mExpectedBytes = cell.expectedBytesEstimate();
  // The sums of the overall progress are signed; a count past their range
  // stays at its largest value.
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  mReceivedBytes = static_cast<int64_t>(std::min(cell.receivedBytes(), kMax));
}
