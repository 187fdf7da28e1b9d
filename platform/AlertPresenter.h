// What the alert queue needs of the place its alerts appear: a sheet attached to
// one window, or application-modal panels while no main window exists. The queue
// itself knows nothing of the toolkit; platform/ui holds the GTK presenters, and
// tests can drive the queue through a presenter of their own.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace platform {

enum class AlertButton { Default, Alternate, Other };

// One alert as it is shown. Texts are shown as plain text, never as markup.
struct AlertContent {
  std::string title;    // the alert's main text
  std::string message;  // the smaller text below it
  std::string defaultButton;
  std::optional<std::string> alternateButton;  // absent: no such button
  std::optional<std::string> otherButton;      // absent: no such button
  bool critical = false;
  // Present: the alert carries a box with this title that lets the user silence it.
  std::optional<std::string> suppressionTitle;
  // The button that Escape and the close button stand for. Absent: the last
  // button given (other, else alternate, else default), the one that backs out;
  // an alert whose backing-out button is its default one names it here.
  std::optional<AlertButton> cancelButton;
};

struct AlertResult {
  AlertButton button = AlertButton::Default;
  bool suppressionTicked = false;
};

class AlertPresenter {
 public:
  using Ended = std::function<void(AlertResult)>;
  using Gone = std::function<void()>;

  virtual ~AlertPresenter() = default;

  // All calls and callbacks below happen on the main thread.

  // Whether a sheet (the queue's or anyone else's) is attached now.
  virtual bool hasSheet() const = 0;

  // Shows the alert and returns at once. `ended` runs when the user pressed a
  // button; the sheet no longer counts as attached by then. `gone` runs at a later
  // pass of the main loop, once the alert's window has been taken away.
  virtual void present(const AlertContent& content, Ended ended, Gone gone) = 0;

  // `handler` runs whenever any sheet on the window ended, so that alerts which
  // waited for a foreign sheet can come next.
  virtual void setSheetEndedHandler(std::function<void()> handler) = 0;

  // Shows the alert and waits for the user's answer. Answers nothing when the
  // presenter cannot run a modal alert (no display).
  virtual std::optional<AlertResult> runModal(const AlertContent&) { return std::nullopt; }
};

}  // namespace platform
