#include "shell/CLFeedbackReporter.h"

#include "platform/ProcessState.h"

CLFeedbackReporter& CLFeedbackReporter::sharedReporter() {
  static CLFeedbackReporter reporter;
  return reporter;
}

namespace {
const platform::ProcessStateReset kReset([] { CLFeedbackReporter::sharedReporter().setDelegate(nullptr); });
}  // namespace
