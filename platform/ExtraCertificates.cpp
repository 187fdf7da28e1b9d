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
  GUri* uri = soup_message_get_uri(message);
  // The extra authorities vouch for the store's hosts only; any other host is
  // judged by the system's authorities alone.
  char* text = g_uri_to_string(uri);
  bool store = text && isStoreHost(std::string_view(text));
  g_free(text);
  if (!store) return FALSE;
  GTlsDatabase* database = extraDatabase();
  if (!database) return FALSE;
  GSocketConnectable* identity = g_network_address_new(g_uri_get_host(uri), static_cast<guint16>(g_uri_get_port(uri)));
  GTlsCertificateFlags flags = g_tls_database_verify_chain(database, certificate,
                                                           G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER, identity,
                                                           nullptr, G_TLS_DATABASE_VERIFY_NONE, nullptr, nullptr);
  g_object_unref(identity);
  g_object_unref(database);
  return flags == 0;
}

}  // namespace

void trustExtraCertificates(SoupMessage* message) {
  g_signal_connect(message, "accept-certificate", G_CALLBACK(acceptCertificate_cb), nullptr);
}

}  // namespace platform
