// The one place that decides whether a name from outside (a server's file name,
// a box-shot or avatar name, an install folder) may become part of a path: it
// must be exactly one file-name component, so it can never leave the folder it
// is put in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Not empty, at most 255 bytes, no "/" and no NUL, not "." or "..", and not
// starting with "." (no hidden files, no "..foo" look-alikes).
bool isSafeFileNameComponent(std::string_view name);

// The last path component of a URL's path, percent-decoded, when it is a safe
// file-name component; nothing otherwise (no path, a trailing "/", an encoded
// "/" or NUL, a name that fails the test above).
std::optional<std::string> safeLastPathComponentOfURL(std::string_view url);

// Whether `path` lies inside the folder `root` (after making both absolute and
// removing "." and ".." parts, without following symbolic links).
bool isPathInside(const std::string& path, const std::string& root);

// The one recursive delete: removes a file, link or folder with everything in
// it, when it lies inside `root`, a folder the client owns. Every step below
// `root` is taken without following symbolic links, so a link is removed and
// never what it points to, and the walk stays on root's file system. A path
// outside `root` (or `root` itself), or one that reaches through a link, is
// refused with a log line and nothing is deleted. Answers whether the path is
// gone afterwards (also when it was never there).
bool removeTreeInside(const std::string& path, const std::string& root);

}  // namespace platform
