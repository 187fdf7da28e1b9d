// The store's pages in a web view over a certificate of the store settings'
// extra authorities (the local store's test authority), as the store session
// trusts them (platform/ExtraCertificates.h).
#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace platform::ui {

// When a page load of the view fails on its certificate, and the extra
// authorities vouch for that certificate at that address (a store host, named
// by the certificate), the certificate is allowed for that host in the view's
// context and the page is loaded again, once. Every other TLS failure fails the
// load as the engine reports it. Main thread only.
void trustExtraCertificatesInWebView(WebKitWebView* view);

}  // namespace platform::ui
