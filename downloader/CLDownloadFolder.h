// Where a download lives on disk. <save>/<file> is the joined file; its pieces
// wait in the chunk folder <save>/<file>.dl/, one file <file>.<n> per chunk
// (n in decimal from 0, no leading zeros) beside the manifest copy <file>.md5.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Value.h"

namespace downloadfolder {

std::string joinedFilePath(const std::string& savePath, const std::string& fileName);
std::string chunkFolderPath(const std::string& savePath, const std::string& fileName);
std::string chunkFilePath(const std::string& savePath, const std::string& fileName, uint64_t n);
std::string manifestCopyPath(const std::string& savePath, const std::string& fileName);
// The name of chunk n inside the chunk folder.
std::string chunkFileName(const std::string& fileName, uint64_t n);

// The manifest's address: the file's URL with ".md5" added to its path, before
// any query ("…/Game.dmg?sig=x" gives "…/Game.dmg.md5?sig=x"). Nothing for text
// that is not an absolute URL.
std::optional<std::string> manifestURL(const std::string& fileURL);

// Sets a file's modification (and access) time to a whole second, the precision
// the resume scan compares. Answers whether it worked.
bool setFileDate(const std::string& path, const platform::Date& date);
bool setFileDate(int fd, const platform::Date& date);
// Whether the file's modification time is exactly that whole second.
bool fileHasDate(const std::string& path, const platform::Date& date);

// Creates a folder and any missing parents (mode 0755).
bool makeFolders(const std::string& path);

}  // namespace downloadfolder
