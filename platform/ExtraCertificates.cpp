#include "platform/ExtraCertificates.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <mutex>
#include <string>

#include "platform/Log.h"
#include "platform/StoreSettings.h"
#include "platform/URL.h"

namespace platform {

namespace {

// The extra authorities, read again when the setting names another file.
GTlsDatabase* extraDatabase() {
  static std::mutex mutex;
  static std::string loadedFrom;
  static GTlsDatabase* database = nullptr;
  std::lock_guard lock(mutex);
  std::string file = extraCAFile();
  if (file != loadedFrom) {
    g_clear_object(&database);
    loadedFrom = file;
    if (!file.empty()) {
      GError* error = nullptr;
      database = g_tls_file_database_new(file.c_str(), &error);
      if (!database) {
        CLLog("Could not read the extra certificate file %@: %@", file, error ? error->message : "");
        g_clear_error(&error);
      }
    }
  }
  return database ? G_TLS_DATABASE(g_object_ref(database)) : nullptr;
}

// Runs only after the system's authorities refused the certificate.
gboolean acceptCertificate_cb(SoupMessage* message, GTlsCertificate* certificate, GTlsCertificateFlags, gpointer) {
  char* text = g_uri_to_string(soup_message_get_uri(message));
  std::string url = text ? text : "";
  g_free(text);
  return extraCertificatesVouchFor(certificate, url);
}

}  // namespace

bool extraCertificatesVouchFor(GTlsCertificate* certificate, const std::string& url) {
  // The extra authorities vouch for the store's hosts only; any other host is
  // judged by the system's authorities alone.
  if (!certificate || !isStoreHost(std::string_view(url))) return false;
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  GTlsDatabase* database = extraDatabase();
  bool vouched = false;
  if (database && g_uri_get_host(uri)) {
    int port = g_uri_get_port(uri);
    GSocketConnectable* identity =
        g_network_address_new(g_uri_get_host(uri), static_cast<guint16>(port > 0 ? port : 443));
    GTlsCertificateFlags flags = g_tls_database_verify_chain(database, certificate,
                                                             G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER, identity,
                                                             nullptr, G_TLS_DATABASE_VERIFY_NONE, nullptr, nullptr);
    g_object_unref(identity);
    vouched = flags == 0;
  }
  if (database) g_object_unref(database);
  g_uri_unref(uri);
  return vouched;
}

void trustExtraCertificates(SoupMessage* message) {
  g_signal_connect(message, "accept-certificate", G_CALLBACK(acceptCertificate_cb), nullptr);
}

}  // namespace platform
