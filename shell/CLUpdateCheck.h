// The client's own update check: the feed the store publishes for the client
// (CLSoftwareUpdater::feedURL), a small XML document naming the newest
// version, is fetched and its version compared with the running client's. The
// check tells whether an update is offered and on which page; it downloads and
// installs nothing, the user gets the new version from that page.
//
// The feed:
//
//     <?xml version="1.0" encoding="UTF-8"?>
//     <clientupdate>
//       <version>2.4.51</version>            the build version offered (required)
//       <shortVersion>2.4.51</shortVersion>  the version people see (else the build version)
//       <page>https://.../app</page>         where to download it (may be missing)
//     </clientupdate>
//
// Other elements are passed over. Main thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/AlertPresenter.h"

typedef struct _SoupMessage SoupMessage;

struct CLUpdateItem {
  std::string version;       // the build version offered
  std::string shortVersion;  // the version shown to people
  std::string page;          // where the new version is downloaded; may be empty

  bool operator==(const CLUpdateItem&) const = default;
};

// The feed's item; nothing for text that is not a feed of that form.
std::optional<CLUpdateItem> CLParseUpdateFeed(std::string_view text);

class CLUpdateCheck {
 public:
  enum class Outcome { Found, NotFound, Failed };
  // -1 when the second (offered) version is the newer, 0 when they are the
  // same, 1 when the first is the newer (CompareVersionStrings).
  using Comparator = std::function<int(const std::string& running, const std::string& offered)>;
  // The item is there for Found and NotFound.
  using Ended = std::function<void(Outcome outcome, const CLUpdateItem* item)>;

  // A feed larger than this is not read.
  static constexpr size_t kMaxFeedBytes = 64 * 1024;

  // Fetches the feed on the store session and compares the running client's
  // build version with the offered one. `ended` hears the outcome on a later
  // pass of the main loop, however the check ends; right after it,
  // CLSoftwareUpdater::kDidFinishUpdateCycleNotification is posted. The check
  // keeps itself alive until then; the answered handle cancels it when its
  // last copy goes.
  static std::shared_ptr<CLUpdateCheck> checkInBackground(Comparator comparator, Ended ended);

  ~CLUpdateCheck();
  CLUpdateCheck(const CLUpdateCheck&) = delete;
  CLUpdateCheck& operator=(const CLUpdateCheck&) = delete;

  // Nothing more is heard of the check, and nothing is posted.
  void cancel();

  // The feed's address: the updater's, else the store's.
  static std::string feedURL();

 private:
  CLUpdateCheck(Comparator comparator, Ended ended);
  void start();
  static void sent_cb(void* source, void* result, void* self);
  static void read_cb(void* source, void* result, void* self);
  void readMore();
  void fail(const std::string& why);
  void finish(Outcome outcome, const std::optional<CLUpdateItem>& item);

  Comparator comparator_;
  Ended ended_;
  std::shared_ptr<CLUpdateCheck> self_;
  struct _GCancellable* cancellable_ = nullptr;
  SoupMessage* message_ = nullptr;
  struct _GInputStream* stream_ = nullptr;
  std::string body_;
  bool running_ = false;
};

// The panel that offers a found update: "Download" (default) and "Later".
platform::AlertContent CLUpdateFoundAlert(const CLUpdateItem& item);

// Opens an http or https page in the browser; any other address is refused.
// Both, and a failure, are logged. Answers whether the browser was asked.
bool CLOpenPageInBrowser(const std::string& url);
