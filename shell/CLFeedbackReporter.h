// The feedback dialog's side that the client fills in: the object that answers
// its two questions, the extra parameters of a report and the preferences as a
// report may carry them. The main window controller becomes that object when
// the client goes online. No dialog is shown and nothing is collected or sent
// here; the reporter only knows whom to ask.
#pragma once

#include <memory>

#include "platform/Value.h"

class CLFeedbackReporterDelegate {
 public:
  virtual ~CLFeedbackReporterDelegate() = default;
  // Parameters sent with a report besides its own.
  virtual platform::Dictionary customParametersForFeedbackReport() = 0;
  // The preferences a report may carry, given the client's.
  virtual platform::Dictionary anonymizePreferencesForFeedbackReport(const platform::Dictionary& preferences) = 0;
};

class CLFeedbackReporter {
 public:
  static CLFeedbackReporter& sharedReporter();

  // Held weakly: a delegate that goes away leaves the reporter without one.
  void setDelegate(const std::shared_ptr<CLFeedbackReporterDelegate>& delegate) { delegate_ = delegate; }
  std::shared_ptr<CLFeedbackReporterDelegate> delegate() const { return delegate_.lock(); }

 private:
  std::weak_ptr<CLFeedbackReporterDelegate> delegate_;
};
