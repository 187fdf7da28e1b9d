#include "platform/ui/WebViewTrust.h"

#include <webkit2/webkit2.h>

#include <string>

#include "platform/Assert.h"
#include "platform/ExtraCertificates.h"

namespace platform::ui {

namespace {

constexpr const char* kRetriedKey = "vh-tls-retried-uri";
constexpr const char* kConnectedKey = "vh-tls-trust";

gboolean loadFailedWithTLSErrors_cb(WebKitWebView* view, const gchar* failingURI, GTlsCertificate* certificate,
                                    GTlsCertificateFlags, gpointer) {
  const std::string uri = failingURI ? failingURI : "";
  if (!extraCertificatesVouchFor(certificate, uri)) return FALSE;
  // A page that fails again after its certificate was allowed is left failed,
  // so a host that keeps changing certificates cannot make the view load forever.
  const char* retried = static_cast<const char*>(g_object_get_data(G_OBJECT(view), kRetriedKey));
  if (retried && uri == retried) return FALSE;
  GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return FALSE;
  webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(view), certificate,
                                                    g_uri_get_host(parsed));
  g_uri_unref(parsed);
  g_object_set_data_full(G_OBJECT(view), kRetriedKey, g_strdup(uri.c_str()), g_free);
  webkit_web_view_load_uri(view, uri.c_str());
  return TRUE;
}

}  // namespace

void trustExtraCertificatesInWebView(WebKitWebView* view) {
  CL_ASSERT_MAIN_THREAD();
  if (!view || g_object_get_data(G_OBJECT(view), kConnectedKey)) return;
  g_object_set_data(G_OBJECT(view), kConnectedKey, GINT_TO_POINTER(1));
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(loadFailedWithTLSErrors_cb), nullptr);
}

}  // namespace platform::ui
