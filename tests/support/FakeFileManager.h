// A file manager on the test program's own session bus: it owns
// org.freedesktop.FileManager1 and records what ShowItems is asked to show.
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace testsupport {

class FakeFileManager {
 public:
  FakeFileManager() {
    connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!connection_) return;
    static const char* kXML =
        "<node><interface name='org.freedesktop.FileManager1'>"
        "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
        "</interface></node>";
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXML, nullptr);
    static const GDBusInterfaceVTable vtable = {&FakeFileManager::methodCall, nullptr, nullptr, {}};
    registration_ = g_dbus_connection_register_object(connection_, "/org/freedesktop/FileManager1",
                                                      node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    owner_ = g_bus_own_name_on_connection(connection_, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
                                          &FakeFileManager::acquired, nullptr, this, nullptr);
  }
  ~FakeFileManager() {
    if (owner_) g_bus_unown_name(owner_);
    if (registration_) g_dbus_connection_unregister_object(connection_, registration_);
    if (connection_) g_object_unref(connection_);
    // The bus hears of the release before the next test asks for the name.
    drainMainLoop();
  }
  FakeFileManager(const FakeFileManager&) = delete;
  FakeFileManager& operator=(const FakeFileManager&) = delete;

  // Waits until the bus has given the name to this file manager.
  bool waitUntilReady() {
    return connection_ && registration_ && runMainLoopUntil([this] { return owned_; });
  }

  std::vector<std::vector<std::string>> shown;  // the URIs of each ShowItems call
  std::vector<std::string> startupIDs;

 private:
  static void acquired(GDBusConnection*, const gchar*, gpointer self) { static_cast<FakeFileManager*>(self)->owned_ = true; }
  static void methodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                         GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeFileManager*>(data);
    if (std::string(method) == "ShowItems") {
      const gchar** uris = nullptr;
      const gchar* startup = nullptr;
      g_variant_get(parameters, "(^a&s&s)", &uris, &startup);
      std::vector<std::string> call;
      for (const gchar** u = uris; u && *u; ++u) call.push_back(*u);
      g_free(uris);
      self->shown.push_back(call);
      self->startupIDs.push_back(startup ? startup : "");
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  GDBusConnection* connection_ = nullptr;
  guint registration_ = 0;
  guint owner_ = 0;
  bool owned_ = false;
};

}  // namespace testsupport
