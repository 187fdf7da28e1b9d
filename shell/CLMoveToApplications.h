// The offer at launch to move the client into an Applications folder: the
// user's own (~/Applications) or the machine's (/opt).
//
// No offer is made while the flag DebugSkipMoveOffer is on, when the bundle
// already lies in one of those folders (links resolved), when the program does
// not run from the client's own ".app" bundle, or when the user ticked "Do not ask
// again" (kept under kDontAskAgainKey). A client started from a read-only mount
// (a disk image, a read-only medium) is always offered the move, without that
// box, and quits when the user does not move it; after such a move the copy on
// the mount stays where it is. Otherwise a moved bundle's old place goes to the
// Trash. The new copy is started once this one has quit.
//
// The move goes to /opt when the user may write there, else to ~/Applications;
// it never asks for an administrator's rights, so a move the user may not make
// fails with "Could not move to Applications folder" and the client goes on
// where it is.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/AlertPresenter.h"

namespace platform {
class UserDefaults;
}

class CLMoveToApplications {
 public:
  static constexpr const char* kDontAskAgainKey = "CLMoveToApplicationsDontAskAgain";

  struct Environment {
    std::string bundlePath;
    std::string userApplications;   // ~/Applications
    std::string localApplications;  // /opt
    std::string downloadsFolder;    // the user's Downloads folder
    std::function<bool(const std::string&)> isReadOnlyMount;
    std::function<bool(const std::string&)> isWritable;
    platform::UserDefaults* defaults = nullptr;            // null: the standard defaults
    std::shared_ptr<platform::AlertPresenter> panels;      // modal panels; null: no offer can be shown
  };
  // The running client's bundle and the user's folders.
  static Environment standardEnvironment(std::shared_ptr<platform::AlertPresenter> panels);

  enum class Outcome {
    NotOffered,  // nothing was shown
    Stay,        // the user chose not to move, or the move failed: go on here
    Moved,       // the copy at movedTo() is to be started once this one has quit
    Quit,        // the user would not move a client on a read-only mount
  };

  explicit CLMoveToApplications(Environment environment);

  // Makes the offer (if any) and carries out the answer. Main thread only.
  Outcome offer();
  // Where the bundle was moved to (after Outcome::Moved).
  const std::string& movedTo() const { return movedTo_; }

  // The folder a move goes to.
  std::string targetFolder() const;
  // The alert the offer shows, for the bundle where it lies now.
  platform::AlertContent offerContent() const;
  bool isOnReadOnlyMount() const;

 private:
  platform::UserDefaults& defaults() const;
  bool isInApplicationsFolder() const;
  // Whether the bundle path names the client's own application bundle.
  bool isClientBundle() const;
  // Copies (or moves) the bundle into the target folder; answers whether it worked.
  bool moveBundle();
  void showFailure() const;

  Environment env_;
  std::string movedTo_;
};
