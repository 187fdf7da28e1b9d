#include "downloader/CLChunkVerifier.h"

#include <dirent.h>
#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <tuple>

#include "downloader/CLDownloadFolder.h"
#include "platform/Log.h"
#include "platform/MainThread.h"

std::shared_ptr<CLChunkVerifier> CLChunkVerifier::create(std::string savePath, std::string fileName,
                                                         std::optional<platform::Date> modDate,
                                                         uint64_t chunksExpected, uint64_t chunkSize,
                                                         std::shared_ptr<CLMD5Data> md5Data,
                                                         std::weak_ptr<CLChunkVerifierDelegate> delegate,
                                                         int64_t fileSize) {
  CL_ASSERT(!savePath.empty() && !fileName.empty());
  std::shared_ptr<CLChunkVerifier> v(new CLChunkVerifier);
  v->mSavePath = std::move(savePath);
  v->mFileName = std::move(fileName);
  v->mModificationDate = modDate;
  v->mChunksExpected = chunksExpected;
  v->mChunkSize = chunkSize;
  v->mMD5Data = std::move(md5Data);
  v->mDelegate = std::move(delegate);
  v->mFileSize = fileSize >= 0 ? fileSize : (v->mMD5Data ? v->mMD5Data->_mFileSize() : -1);
  return v;
}

std::optional<uint64_t> CLChunkVerifier::chunkNumberForName(const std::string& entryName,
                                                            const std::string& fileName) {
  if (entryName.size() <= fileName.size() + 1 || entryName.compare(0, fileName.size(), fileName) != 0 ||
      entryName[fileName.size()] != '.')
    return std::nullopt;
  std::string_view digits(entryName.data() + fileName.size() + 1, entryName.size() - fileName.size() - 1);
  if (digits.size() > 1 && digits[0] == '0') return std::nullopt;
  uint64_t n = 0;
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || p != digits.data() + digits.size()) return std::nullopt;
  return n;
}

std::pair<std::vector<uint8_t>, uint64_t> CLChunkVerifier::scan() const {
  // A plan of zero chunks (a server that gave a size of 0) finds nothing; the
  // download engine reports that as its own error.
  std::vector<uint8_t> table(mChunksExpected, 0);
  uint64_t found = 0;
  std::string folder = downloadfolder::chunkFolderPath(mSavePath, mFileName);
  struct stat st {};
  if (mChunksExpected == 0 || mChunkSize == 0 || ::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return {table, found};
  // Without a manifest a chunk is trusted by its date; without a date, not at all.
  if (!mMD5Data && !mModificationDate) return {table, found};

  uint64_t fileSize = mFileSize > 0 ? uint64_t(mFileSize) : mChunksExpected * mChunkSize;
  // Chunk n's length in this plan: the chunk size, or what is left for the last.
  auto lengthOf = [&](uint64_t n) {
    return downloadfolder::chunkEnd(n + 1, mChunkSize, fileSize) - downloadfolder::chunkEnd(n, mChunkSize, fileSize);
  };

  // What an interrupted join left: those chunks live in the joined file now,
  // and they are trusted by the same rules as chunk files.
  auto prefix = downloadfolder::durableJoinedPrefix(mSavePath, mFileName, mChunksExpected, mChunkSize, mFileSize);
  if (prefix.chunks > 0) {
    std::string joined = downloadfolder::joinedFilePath(mSavePath, mFileName);
    uint64_t trusted = 0;
    if (mMD5Data) {
      while (trusted < prefix.chunks && !isCancelled()) {
        uint64_t from = downloadfolder::chunkEnd(trusted, mChunkSize, fileSize);
        auto digest = CLCopyFileRangeMD5HexString(joined, from, lengthOf(trusted), kReadSize);
        if (!digest || *digest != mMD5Data->chunkMD5String(trusted)) break;
        ++trusted;
      }
    } else if (prefix.date >= 0 && prefix.date == static_cast<int64_t>(std::floor(mModificationDate->secondsSince1970))) {
      trusted = prefix.chunks;
    }
    for (uint64_t n = 0; n < trusted; ++n) table[n] = kChunkOnDisk;
    found += downloadfolder::chunkEnd(trusted, mChunkSize, fileSize);
  }

  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return {table, found};
  // Only the names the join reads count, directly in the chunk folder: a looser
  // match would mark a chunk as present that the join then cannot find.
  while (dirent* e = ::readdir(dir)) {
    if (isCancelled()) break;
    auto n = chunkNumberForName(e->d_name, mFileName);
    if (!n || *n >= mChunksExpected || table[*n] == kChunkOnDisk) continue;
    std::string path = folder + "/" + e->d_name;
    struct stat cs {};
    // A chunk is as long as the plan says: the chunk size, or the rest of the
    // file for the last one.
    if (::lstat(path.c_str(), &cs) != 0 || !S_ISREG(cs.st_mode) || uint64_t(cs.st_size) != lengthOf(*n)) continue;
    bool good;
    if (mMD5Data) {
      // A chunk that cannot be read is left for the join to report.
      auto digest = CLCopyFileMD5HexString(path, kReadSize);
      good = !digest || *digest == mMD5Data->chunkMD5String(*n);
    } else {
      good = downloadfolder::fileHasDate(path, *mModificationDate);
    }
    if (good) {
      table[*n] = kChunkOnDisk;
      found += uint64_t(cs.st_size);
    }
  }
  ::closedir(dir);
  return {table, found};
}

void CLChunkVerifier::main() {
  std::vector<uint8_t> table;
  uint64_t found = 0;
  // A scan that throws finds nothing on disk: every chunk is fetched again.
  if (!platform::logExceptions("CLChunkVerifier", [&] { std::tie(table, found) = scan(); })) {
    table.assign(mChunksExpected, 0);
    found = 0;
  }
  // Folders of other downloads in the save folder are left alone: a name that
  // only looks like another version of this file may be another game's
  // download, running or paused, and its chunks would be lost.
  if (isCancelled()) return;
  auto self = shared_from_this();
  platform::postToMain([self, table = std::move(table), found] {
    if (self->isCancelled()) return;
    if (auto d = self->mDelegate.lock()) d->chunkVerifierComplete(table, found);
  });
}
