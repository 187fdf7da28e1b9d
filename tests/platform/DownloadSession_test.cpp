#include "platform/DownloadSession.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include "platform/URLError.h"

TEST(DownloadSessionTest, SessionPolicy) {
  SoupSession* s = platform::DownloadSession::shared();
  int maxConns = 0, perHost = 0;
  guint timeout = 0;
  g_object_get(s, "max-conns", &maxConns, "max-conns-per-host", &perHost, "timeout", &timeout, nullptr);
  EXPECT_EQ(maxConns, 32);
  EXPECT_EQ(perHost, 16);
  EXPECT_EQ(timeout, 60u);
  // Nothing may decode (and so re-length) a ranged body, and nothing is cached.
  EXPECT_FALSE(soup_session_has_feature(s, SOUP_TYPE_CONTENT_DECODER));
  EXPECT_FALSE(soup_session_has_feature(s, SOUP_TYPE_CACHE));
  EXPECT_EQ(soup_session_get_user_agent(s), nullptr);
}

TEST(URLErrorTest, ConnectionErrorsBecomeNegativeCodes) {
  struct Case {
    GQuark domain;
    int code;
    int expected;
  } cases[] = {
      {G_IO_ERROR, G_IO_ERROR_CANCELLED, platform::kURLErrorCancelled},
      {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, platform::kURLErrorTimedOut},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, platform::kURLErrorCannotFindHost},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, platform::kURLErrorCannotConnectToHost},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, platform::kURLErrorNetworkConnectionLost},
      {G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, platform::kURLErrorNetworkConnectionLost},
      {G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, platform::kURLErrorNotConnectedToInternet},
      {SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_PARSING, platform::kURLErrorBadServerResponse},
      {SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS, platform::kURLErrorHTTPTooManyRedirects},
      {G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, platform::kURLErrorServerCertificateUntrusted},
      {G_TLS_ERROR, G_TLS_ERROR_HANDSHAKE, platform::kURLErrorSecureConnectionFailed},
      {G_IO_ERROR, G_IO_ERROR_FAILED, platform::kURLErrorUnknown},
  };
  for (const auto& c : cases) {
    GError* e = g_error_new_literal(c.domain, c.code, "x");
    platform::Error mapped = platform::urlErrorFromGError(e);
    EXPECT_EQ(mapped.code, c.expected) << g_quark_to_string(c.domain) << " " << c.code;
    EXPECT_EQ(mapped.domain, platform::kURLErrorDomain);
    EXPECT_LT(mapped.code, 0);
    EXPECT_FALSE(mapped.localizedDescription.empty());
    g_error_free(e);
  }
  EXPECT_EQ(platform::urlErrorCode(nullptr), platform::kURLErrorUnknown);
}
