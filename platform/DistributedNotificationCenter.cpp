#include "platform/DistributedNotificationCenter.h"

#include <gio/gio.h>

#include <cstring>

#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/PropertyList.h"

namespace platform {

DistributedNotificationCenter& DistributedNotificationCenter::defaultCenter() {
  static auto* center = new DistributedNotificationCenter;
  return *center;
}

void* DistributedNotificationCenter::connection(bool logFailure) {
  // GIO shares one session connection per process but keeps it only while someone
  // holds it; this centre holds it for the life of the program, so subscriptions
  // stay in place. The caller gets a reference of its own.
  static GDBusConnection* held = nullptr;
  static std::mutex heldMutex;
  std::lock_guard lock(heldMutex);
  if (held) return g_object_ref(held);
  GError* error = nullptr;
  GDBusConnection* conn = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!conn) {
    if (logFailure) log("DistributedNotificationCenter: no session bus: %s", error ? error->message : "unknown");
    if (error) g_error_free(error);
    return nullptr;
  }
  // A session bus that goes away must not end the program.
  g_dbus_connection_set_exit_on_close(conn, FALSE);
  held = conn;
  return g_object_ref(held);
}

void DistributedNotificationCenter::post(const std::string& name, const Value& object, const Dictionary& userInfo) {
  auto* conn = static_cast<GDBusConnection*>(connection(false));
  if (!conn) {
    log("DistributedNotificationCenter: no session bus, \"%s\" not posted", name);
    return;
  }
  std::string info;
  if (!userInfo.empty()) {
    std::string err;
    auto bytes = serializePropertyList(Value(userInfo), PlistFormat::XML, &err);
    if (bytes) info.assign(bytes->begin(), bytes->end());
    else log("DistributedNotificationCenter: userInfo of \"%s\" not sent: %s", name, err);
  }
  const std::string* text = object.string();
  GError* error = nullptr;
  if (!g_dbus_connection_emit_signal(conn, nullptr, kObjectPath, kInterface, kMember,
                                     g_variant_new("(sbss)", name.c_str(), text != nullptr,
                                                   text ? text->c_str() : "", info.c_str()),
                                     &error)) {
    log("DistributedNotificationCenter: \"%s\" not posted: %s", name, error ? error->message : "unknown");
    if (error) g_error_free(error);
  } else {
    // Immediate delivery: do not leave the signal in the send queue.
    g_dbus_connection_flush_sync(conn, nullptr, nullptr);
  }
  g_object_unref(conn);
}

DistributedNotificationCenter::Token DistributedNotificationCenter::addObserver(std::string name, Handler handler) {
  Token token;
  {
    std::lock_guard lock(mutex_);
    token = next_++;
    entries_.push_back(Entry{token, std::move(name), std::move(handler)});
  }
  ensureSubscribed();
  return token;
}

void DistributedNotificationCenter::removeObserver(Token token) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [token](const Entry& e) { return e.token == token; });
}

void DistributedNotificationCenter::ensureSubscribed() {
  {
    std::lock_guard lock(mutex_);
    if (subscription_) return;
  }
  auto* conn = static_cast<GDBusConnection*>(connection(true));
  if (!conn) return;
  std::lock_guard lock(mutex_);
  if (!subscription_) {
    // A thread without a context of its own subscribes on the default context,
    // so signals arrive on the main thread.
    subscription_ = g_dbus_connection_signal_subscribe(
        conn, nullptr, kInterface, kMember, kObjectPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection* c, const gchar* sender, const gchar* path, const gchar* iface, const gchar* member,
           GVariant* params, gpointer self) {
          onSignal(c, sender, path, iface, member, params, self);
        },
        this, nullptr);
  }
  g_object_unref(conn);
}

void DistributedNotificationCenter::onSignal(void*, const char* sender, const char*, const char*, const char*,
                                             void* params, void* self) {
  auto* variant = static_cast<GVariant*>(params);
  if (!g_variant_is_of_type(variant, G_VARIANT_TYPE("(sbss)"))) {
    log("DistributedNotificationCenter: ignored a notification of the wrong shape from %s",
        sender ? sender : "unknown");
    return;
  }
  const gchar* name = nullptr;
  gboolean hasObject = FALSE;
  const gchar* object = nullptr;
  const gchar* info = nullptr;
  g_variant_get(variant, "(&sb&s&s)", &name, &hasObject, &object, &info);
  Notification n{name, hasObject ? Value(object) : Value(), {}};
  if (info && *info) {
    std::string err;
    auto parsed = parsePropertyList(info, strlen(info), &err);
    if (!parsed || !parsed->isDictionary()) {
      log("DistributedNotificationCenter: ignored \"%s\" with an unreadable userInfo from %s", n.name,
          sender ? sender : "unknown");
      return;
    }
    n.userInfo = *parsed->dictionary();
  }
  auto* center = static_cast<DistributedNotificationCenter*>(self);
  if (isMainThread()) center->deliver(n);
  else postToMain([center, n] { center->deliver(n); });
}

void DistributedNotificationCenter::deliver(const Notification& n) {
  std::vector<Handler> handlers;
  {
    std::lock_guard lock(mutex_);
    for (const auto& e : entries_)
      if (e.name.empty() || e.name == n.name) handlers.push_back(e.handler);
  }
  for (const auto& h : handlers) h(n);
}

}  // namespace platform
