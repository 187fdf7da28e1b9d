#include "platform/URLError.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

namespace platform {

namespace {

int ioErrorCode(int code) {
  switch (code) {
    case G_IO_ERROR_CANCELLED: return kURLErrorCancelled;
    case G_IO_ERROR_TIMED_OUT: return kURLErrorTimedOut;
    case G_IO_ERROR_CONNECTION_REFUSED:
    case G_IO_ERROR_HOST_UNREACHABLE:
    case G_IO_ERROR_PROXY_FAILED:
    case G_IO_ERROR_PROXY_AUTH_FAILED:
    case G_IO_ERROR_PROXY_NOT_ALLOWED:
      return kURLErrorCannotConnectToHost;
    case G_IO_ERROR_NETWORK_UNREACHABLE:
    case G_IO_ERROR_NOT_CONNECTED:
      return kURLErrorNotConnectedToInternet;
    case G_IO_ERROR_CONNECTION_CLOSED:  // also a broken pipe
    case G_IO_ERROR_PARTIAL_INPUT:
      return kURLErrorNetworkConnectionLost;
    case G_IO_ERROR_HOST_NOT_FOUND: return kURLErrorCannotFindHost;
    case G_IO_ERROR_INVALID_DATA: return kURLErrorBadServerResponse;
    case G_IO_ERROR_NOT_SUPPORTED: return kURLErrorUnsupportedURL;
    default: return kURLErrorUnknown;
  }
}

}  // namespace

int urlErrorCode(const GError* error) {
  if (!error) return kURLErrorUnknown;
  if (error->domain == G_IO_ERROR) return ioErrorCode(error->code);
  if (error->domain == G_RESOLVER_ERROR) return kURLErrorCannotFindHost;
  if (error->domain == G_TLS_ERROR) {
    return error->code == G_TLS_ERROR_BAD_CERTIFICATE ? kURLErrorServerCertificateUntrusted
                                                      : kURLErrorSecureConnectionFailed;
  }
  if (error->domain == SOUP_SESSION_ERROR) {
    switch (error->code) {
      case SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS: return kURLErrorHTTPTooManyRedirects;
      default: return kURLErrorBadServerResponse;
    }
  }
  return kURLErrorUnknown;
}

Error urlError(int code) {
  const char* text = "An unknown error occurred.";
  switch (code) {
    case kURLErrorCancelled: text = "cancelled"; break;
    case kURLErrorBadURL: text = "bad URL"; break;
    case kURLErrorTimedOut: text = "The request timed out."; break;
    case kURLErrorUnsupportedURL: text = "unsupported URL"; break;
    case kURLErrorCannotFindHost: text = "A server with the specified hostname could not be found."; break;
    case kURLErrorCannotConnectToHost: text = "Could not connect to the server."; break;
    case kURLErrorNetworkConnectionLost: text = "The network connection was lost."; break;
    case kURLErrorHTTPTooManyRedirects: text = "too many HTTP redirects"; break;
    case kURLErrorNotConnectedToInternet: text = "The Internet connection appears to be offline."; break;
    case kURLErrorBadServerResponse: text = "The server returned an invalid response."; break;
    case kURLErrorSecureConnectionFailed:
      text = "An SSL error has occurred and a secure connection to the server cannot be made.";
      break;
    case kURLErrorServerCertificateUntrusted: text = "The certificate for this server is invalid."; break;
    default: break;
  }
  Error e;
  e.domain = kURLErrorDomain;
  e.code = code;
  e.localizedDescription = text;
  return e;
}

Error urlErrorFromGError(const GError* error) { return urlError(urlErrorCode(error)); }

bool isCancellation(const GError* error) { return error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

}  // namespace platform
