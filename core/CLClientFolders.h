// Which of the client's own folders a path read from a list file may be
// deleted from. Records carry their paths in files the user (and, through
// older replies, the server) can change, so nothing is deleted for a record
// unless it lies inside the folder the client made for that kind of file:
//
//   - a disk image and its chunk folder: the demos' or the games' download folder;
//   - an installed game (its application and install folder): the demos' or
//     the games' install folder;
//   - a cached image: one plain file name in the image folder.
//
// The deletes themselves are confined to the folder found here and never
// follow a link (platform::removeTreeInside). Safe from any thread.
#pragma once

#include <optional>
#include <string>

// The download folder (the demos' or the games') that holds `path`; nothing
// when none does.
std::optional<std::string> CLDownloadFolderHolding(const std::string& path);
// The install folder (the demos' or the games') that holds `path`; nothing
// when none does. Asking makes the install folders, as every use of them does.
std::optional<std::string> CLInstallFolderHolding(const std::string& path);
// The path of the image named `name` in the image folder, when the name is one
// safe file-name component; nothing otherwise.
std::optional<std::string> CLImageFolderPathOf(const std::string& name);

// Deletes `path` with everything below it when a download folder holds it,
// never following a link. A path elsewhere is left with the log line "Not
// deleting %@: it is outside the download folders". Answers whether the path
// is gone afterwards (also when it was never there).
bool CLRemoveInsideDownloadFolders(const std::string& path);
