// What the hand-added games list asks of its Add Your Own sheet: the three
// text fields, the two link boxes, the sheet on the main window, the Browse
// panel on the sheet and the help bubble at the sheet's help button. The list
// decides what they show and what their answers do; the sheet is a window of
// the main window (CLAddLocalGameSheet.h), and tests put their own in its place.
#pragma once

#include <functional>
#include <string>

#include "library/CLLocatePanel.h"
#include "platform/Value.h"

// The two link boxes: link the new game to the account game the sheet was
// opened for, or to an account game chosen afterwards.
enum class CLAddLocalLinkBox { CloudToLocal, LocalToCloud };

struct CLAddLocalLinkBoxState {
  bool visible = false;
  bool ticked = false;
  bool enabled = false;
  bool operator==(const CLAddLocalLinkBoxState&) const = default;
};

class CLAddLocalGameView {
 public:
  // What the sheet's controls send; the list connects them.
  struct Actions {
    std::function<void()> ok;
    std::function<void()> cancel;
    std::function<void()> browse;
    // The help button, with its new state (on or off).
    std::function<void(bool on)> help;
  };

  virtual ~CLAddLocalGameView() = default;
  virtual void setActions(Actions actions) = 0;

  // ---- Fields and boxes. ----
  virtual std::string titleField() const = 0;
  virtual void setTitleField(const std::string& text) = 0;
  virtual std::string genreField() const = 0;
  virtual void setGenreField(const std::string& text) = 0;
  virtual std::string pathField() const = 0;
  virtual void setPathField(const std::string& text) = 0;
  virtual CLAddLocalLinkBoxState linkBox(CLAddLocalLinkBox box) const = 0;
  virtual void setLinkBox(CLAddLocalLinkBox box, const CLAddLocalLinkBoxState& state) = 0;

  // ---- The sheet. ----
  // Shows the sheet on the main window; NO (and nothing shown) while another
  // sheet is on it or there is no main window.
  virtual bool beginSheet() = 0;
  // Takes the sheet off the main window and orders it out.
  virtual void endSheet() = 0;
  virtual bool isSheetVisible() const = 0;
  // The open panel, as a sheet of the Add Your Own sheet.
  virtual CLLocatePanelPresenter& browsePanel() = 0;

  // ---- The help bubble. ----
  // Puts the text in the bubble, sizes it to the text and shows it, pointing
  // at the help button.
  virtual void showHelpWindow(const std::string& text) = 0;
  // Takes the bubble down and sets the help button off.
  virtual void hideHelpWindow() = 0;
  virtual bool isHelpWindowVisible() const = 0;
  // Points the bubble at the centre of the help button again.
  virtual void positionHelpWindow() = 0;
  // Whether a left mouse-down (the notice's object) falls inside the help
  // button while the button is on: that click is the button's own.
  virtual bool isClickOnHelpButtonThatIsOn(const platform::Value& event) const = 0;
};
