// The main web view's downloads, handed to the downloads list.
//
// A store page starts a game's download with a link that the store redirects to
// the game's disk image; the redirect response carries the web-page protocol
// headers that name the product (or the order). The web engine turns the disk
// image's response into a web download, but its downloads report no redirects,
// and the redirects it reports elsewhere carry only a few of their headers
// (Location, Date). So this delegate keeps the first redirect of every
// main-frame load of the view, and when the view's download starts from such a
// load it asks the link's URL once more on the store session, stopping at the
// redirect, and hands that redirect response to
// CLDownloadController::downloadWillSendRequest. A link that is not the store's
// (HTTPS on the store's host) is not asked again: the engine's copy of its
// redirect goes to the list as it is, where no protocol header of it counts.
// The web download itself is cancelled when it asks where to write, so it never
// writes a file: the list's own jobs fetch the image.
//
// The main window makes one delegate for its main web view, with the downloads
// list, and calls it from the view's and the web context's handlers:
//
//     mDownloads = std::make_unique<CLWebDownloadDelegate>(mainView, downloadsList);
//
//     // "decide-policy" of the main view, before its own rules:
//     if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE &&
//         mDownloads->decideResponsePolicy(WEBKIT_RESPONSE_POLICY_DECISION(decision)))
//       return TRUE;
//
//     // "download-started" of the main view's web context:
//     if (mDownloads->downloadStarted(download)) return;
//     // ... a download of another view: the window's own rule.
//
// Main thread only. The delegate holds a reference to the view; the list is
// held weakly (the layout owns it).
#pragma once

#include <memory>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitDownload WebKitDownload;
typedef struct _WebKitResponsePolicyDecision WebKitResponsePolicyDecision;

class CLDownloadController;

class CLWebDownloadDelegate {
 public:
  // Starts keeping the redirects of the view's main-frame loads.
  CLWebDownloadDelegate(WebKitWebView* view, std::weak_ptr<CLDownloadController> list);
  ~CLWebDownloadDelegate();
  CLWebDownloadDelegate(const CLWebDownloadDelegate&) = delete;
  CLWebDownloadDelegate& operator=(const CLWebDownloadDelegate&) = delete;

  // A response decision of the view: a disk image ("application/x-apple-diskimage")
  // becomes a web download, and the answer is YES (decided). Any other type is
  // left to the caller (NO).
  bool decideResponsePolicy(WebKitResponsePolicyDecision* decision);

  // A download of the web context. One of this delegate's view is taken over:
  // the store redirect of the load it came from (when there was one) goes to
  // the list, its response's cookies are kept, and it is cancelled before it
  // writes anything; YES. A download of any other view is left to the caller (NO).
  bool downloadStarted(WebKitDownload* download);

  struct State;

 private:
  std::shared_ptr<State> state_;
};
