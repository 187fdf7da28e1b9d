// What the downloads list asks of one download job, and how it makes its jobs.
// CLDownloadCell2 is the job of the running client; the list holds its rows
// through this interface only, so its rules (the start limit, free space,
// pause, retry, removal) can be driven with jobs whose states and byte counts
// are set by hand.
//
// A job is also a platform::Object: it posts the download notifications with
// itself as object, and the list finds its row by that very object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/CLGame.h"
#include "platform/Value.h"

class CLDownloadJob {
 public:
  virtual ~CLDownloadJob() = default;

  // ---- Commands. Each is ignored in a state it does not apply to.
  virtual void startDownload() = 0;
  virtual void pauseDownload() = 0;
  virtual void resumeDownload() = 0;
  // Stops the job and deletes its partial data.
  virtual void killDownload() = 0;
  // Stops the job so that a new job for the product can start over.
  virtual void killDownloadForRetry() = 0;

  // ---- Answers.
  // The record; null until the product details arrived. A job without a record
  // answers NO to every state.
  virtual const CLGameRef& productDict() const = 0;
  virtual const std::string& productID() const = 0;
  virtual bool isDemo() const = 0;
  virtual std::string title() const = 0;
  virtual platform::Dictionary statusDict() const = 0;
  virtual bool isDownloadInitialized() const = 0;
  virtual bool isDownloadStart() const = 0;
  virtual bool isDownloadStop() const = 0;
  virtual bool isDownloadVerify() const = 0;
  virtual bool isDownloadFail() const = 0;
  // 0 before the size is known, -1 while the server has given no length.
  virtual int64_t expectedBytes() const = 0;
  virtual uint64_t receivedBytes() const = 0;
  // The real size once known, before that the record's estimate.
  virtual int64_t expectedBytesEstimate() const = 0;
  // Never below 0.
  virtual uint64_t remainingBytes() const = 0;
  // From 0 to 1.
  virtual double percentComplete() const = 0;
  // Bytes per second.
  virtual double calculateDownloadSpeed() const = 0;
  virtual bool isConnecting() const = 0;
};

using CLDownloadJobRef = std::shared_ptr<CLDownloadJob>;

// The makers of the jobs the downloads list creates, one per kind of job.
class CLDownloadJobMaker {
 public:
  virtual ~CLDownloadJobMaker() = default;

  // A job for a ready record whose status the caller cleared (reinstall, update).
  virtual CLDownloadJobRef initWithProductDict(const CLGameRef& game, bool isDemo) = 0;
  // A job for a download left from an earlier run.
  virtual CLDownloadJobRef initWithSavedProductDict(const CLGameRef& game, bool isDemo, bool resumeIfPossible) = 0;
  // A purchased game by product ID, without and with its My Games position.
  virtual CLDownloadJobRef initWithGameProductID(const std::string& productID) = 0;
  virtual CLDownloadJobRef initWithGameProductID(const std::string& productID, int64_t metaIndex) = 0;
  // A demo by product ID.
  virtual CLDownloadJobRef initWithProductID(const std::string& productID) = 0;
};
