// Connection errors as the rest of the client sees them: negative codes in the
// URL-error style, so that rules which test a code's sign (an alert only for
// codes above 0, say) treat every network failure alike, whatever GLib, GIO or
// libsoup called it.
#pragma once

#include <string>

typedef struct _GError GError;

namespace platform {

// An error handed between layers: a domain, a code and a text for people.
struct Error {
  std::string domain;
  int code = 0;
  std::string localizedDescription;
  // Why it happened, in more detail, when the layer below said (may be empty).
  std::string failureReason;

  bool operator==(const Error&) const = default;
};

inline constexpr const char* kURLErrorDomain = "NSURLErrorDomain";

enum URLErrorCode : int {
  kURLErrorUnknown = -1,
  kURLErrorCancelled = -999,
  kURLErrorBadURL = -1000,
  kURLErrorTimedOut = -1001,
  kURLErrorUnsupportedURL = -1002,
  kURLErrorCannotFindHost = -1003,
  kURLErrorCannotConnectToHost = -1004,
  kURLErrorNetworkConnectionLost = -1005,
  kURLErrorHTTPTooManyRedirects = -1007,
  kURLErrorNotConnectedToInternet = -1009,
  kURLErrorBadServerResponse = -1011,
  kURLErrorSecureConnectionFailed = -1200,
  kURLErrorServerCertificateUntrusted = -1202,
};

// The code for a GLib error from a connection (GIO, resolver, TLS, libsoup).
// A null error answers kURLErrorUnknown.
int urlErrorCode(const GError* error);

// The error in the URL-error domain, with the usual text for its code.
Error urlError(int code);
Error urlErrorFromGError(const GError* error);

// Whether the error is our own cancellation, which callers do not report.
bool isCancellation(const GError* error);

}  // namespace platform
