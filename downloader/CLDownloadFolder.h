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

// Makes a folder's entries durable (fsync of the folder). Answers whether it worked.
bool syncFolder(const std::string& folder);

// Creates a folder and any missing parents (mode 0755).
bool makeFolders(const std::string& path);

// Where chunk n ends in the file: n * chunkSize, or the file's end for the last.
uint64_t chunkEnd(uint64_t n, uint64_t chunkSize, uint64_t fileSize);

// The join's record, <save>/<file>.dl/<file>.joined: how many chunks from the
// start, and how many bytes, the joined file holds durably (synced before the
// record was written, and the record synced before those chunk files were
// deleted), and the date of the download that wrote them (-1 for none).
struct JoinedPrefix {
  uint64_t chunks = 0;
  uint64_t bytes = 0;
  int64_t date = -1;
};
std::string joinRecordPath(const std::string& savePath, const std::string& fileName);
std::optional<JoinedPrefix> readJoinRecord(const std::string& savePath, const std::string& fileName);
std::string joinRecordText(const JoinedPrefix& prefix);

// The chunks at the start of the file that need no chunk file because the
// joined file holds them durably: the record's chunks, when its byte count is
// exactly where that chunk ends in this plan and the joined file is a regular
// file at least that long, cut back to the first of them whose chunk file is
// still there (an interrupted clean-up; that chunk is then read from its file
// again). Anything that does not fit gives no prefix at all.
JoinedPrefix durableJoinedPrefix(const std::string& savePath, const std::string& fileName, uint64_t chunksExpected,
                                 uint64_t chunkSize, int64_t fileSize);

}  // namespace downloadfolder
