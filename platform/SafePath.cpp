#include "platform/SafePath.h"

#include <glib.h>

#include <filesystem>

namespace platform {

bool isSafeFileNameComponent(std::string_view name) {
  if (name.empty() || name.size() > 255) return false;
  if (name.front() == '.') return false;  // ".", "..", hidden names
  for (char c : name)
    if (c == '/' || c == '\0') return false;
  return true;
}

std::optional<std::string> safeLastPathComponentOfURL(std::string_view url) {
  std::string text(url);
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return std::nullopt;
  std::string path = g_uri_get_path(uri) ? g_uri_get_path(uri) : "";
  g_uri_unref(uri);
  size_t slash = path.rfind('/');
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  if (last.empty()) return std::nullopt;
  // An encoded "/" or NUL must not become part of the name.
  char* decoded = g_uri_unescape_string(last.c_str(), "/");
  if (!decoded) return std::nullopt;
  std::string name = decoded;
  g_free(decoded);
  if (!isSafeFileNameComponent(name)) return std::nullopt;
  return name;
}

bool isPathInside(const std::string& path, const std::string& root) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path p = fs::absolute(path, ec).lexically_normal();
  if (ec) return false;
  fs::path r = fs::absolute(root, ec).lexically_normal();
  if (ec) return false;
  auto rel = p.lexically_relative(r);
  if (rel.empty() || rel == ".") return false;
  auto first = *rel.begin();
  return first != ".." && rel.is_relative();
}

}  // namespace platform
