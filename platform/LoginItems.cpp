#include "platform/LoginItems.h"

#include <glib.h>

#include <algorithm>
#include <filesystem>

#include "platform/Bundle.h"
#include "platform/FileUtil.h"
#include "platform/Log.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;

namespace platform {

std::string LoginItems::autostartFolder() { return configHome() + "/autostart"; }

namespace {

// One argument of an Exec line, quoted as the desktop-entry rules ask; the key
// file's own string escaping is added when the value is stored.
std::string quoteExecArgument(const std::string& arg) {
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

struct Entry {
  std::string file;
  std::string bundle;
};

std::vector<Entry> ourEntries() {
  std::vector<Entry> list;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(LoginItems::autostartFolder(), ec)) {
    if (e.path().extension() != ".desktop") continue;
    GKeyFile* kf = g_key_file_new();
    if (g_key_file_load_from_file(kf, e.path().c_str(), G_KEY_FILE_NONE, nullptr)) {
      if (gchar* b = g_key_file_get_string(kf, "Desktop Entry", LoginItems::kBundleKey, nullptr)) {
        list.push_back(Entry{e.path().string(), b});
        g_free(b);
      }
    }
    g_key_file_free(kf);
  }
  std::sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) { return a.file < b.file; });
  return list;
}

}  // namespace

bool LoginItems::addAppToLoginItems(const std::string& bundlePath) {
  if (std::any_of(bundlePath.begin(), bundlePath.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; })) {
    log("LoginItems: not adding a bundle path with control characters");
    return false;
  }
  Bundle bundle(bundlePath);
  const std::string program = bundle.executablePath();
  if (program.empty()) {
    log("LoginItems: not adding %s: it names no program", bundlePath);
    return false;
  }
  std::error_code ec;
  fs::create_directories(autostartFolder(), ec);
  std::string base = bundle.bundleIdentifier().empty() ? fs::path(bundlePath).stem().string() : bundle.bundleIdentifier();
  std::replace_if(base.begin(), base.end(), [](char c) { return !g_ascii_isalnum(c) && c != '.' && c != '-'; }, '-');
  std::string file;
  for (int n = 1;; ++n) {
    file = autostartFolder() + "/" + base + (n == 1 ? "" : "-" + std::to_string(n)) + ".desktop";
    if (!fs::exists(file, ec)) break;
  }
  GKeyFile* kf = g_key_file_new();
  const char* group = "Desktop Entry";
  g_key_file_set_string(kf, group, "Type", "Application");
  g_key_file_set_string(kf, group, "Name", fs::path(bundlePath).stem().c_str());
  g_key_file_set_string(kf, group, "Exec", quoteExecArgument(program).c_str());
  g_key_file_set_boolean(kf, group, "NoDisplay", TRUE);
  g_key_file_set_boolean(kf, group, "X-GNOME-Autostart-enabled", TRUE);
  g_key_file_set_string(kf, group, kBundleKey, bundlePath.c_str());
  gsize length = 0;
  gchar* text = g_key_file_to_data(kf, &length, nullptr);
  std::string err;
  bool ok = writeFileAtomically(file, text, length, &err);
  if (!ok) log("LoginItems: could not write %s: %s", file, err);
  g_free(text);
  g_key_file_free(kf);
  return ok;
}

void LoginItems::deleteAppFromLoginItems(const std::string& bundlePath) {
  const std::string name = fs::path(bundlePath).filename().string();
  for (const auto& e : ourEntries()) {
    if (fs::path(e.bundle).filename().string() != name) continue;
    std::error_code ec;
    if (!fs::remove(e.file, ec) && ec) log("LoginItems: could not remove %s: %s", e.file, ec.message());
  }
}

std::vector<std::string> LoginItems::loginItemBundles() {
  std::vector<std::string> out;
  for (const auto& e : ourEntries()) out.push_back(e.bundle);
  return out;
}

}  // namespace platform
