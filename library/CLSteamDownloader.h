// Plays the games that run through an outside client, Steam or Origin. An
// installed client is handed the game; a missing one is offered for download:
// its archive comes from the store through the chunked download engine, is
// unpacked (7-Zip, gzip then cpio) off the main thread into a temporary folder of
// the games download folder, and only the client's bundle is moved into the
// Applications folder the user can write to; then the client is started with
// the game.
//
// One instance, made by the main window's layout with its two windows: the
// alerts go to the main window's sheets, the progress sheet is the layout's:
//
//     auto launcher = CLSteamDownloader::create();
//     launcher->setParentWindow(alertPresenterOfMainWindow);
//     launcher->setSteamDownloadWindow(progressSheet);   // see CLSteamDownloadSheet
//     preOrders->setSteamDownloader(launcher);
//
// Everything runs on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/CLGame.h"
#include "downloader/CLDownloadFile.h"
#include "library/CLSteamDownloaderInterface.h"
#include "platform/AlertPresenter.h"

// The progress sheet shown while a client is fetched and unpacked: the client's
// icon, a waiting text, a bar and a Cancel button that sends
// `onActionSteamDownloadCancel` with itself as the sender.
class CLSteamDownloadWindowInterface {
 public:
  virtual ~CLSteamDownloadWindowInterface() = default;
  virtual void setIcon(const std::string& imageName) = 0;
  virtual void setText(const std::string& text) = 0;
  // The bar: indeterminate (pulsing while animated) or a percentage.
  virtual void setIndeterminate(bool indeterminate) = 0;
  virtual void setDoubleValue(double percent) = 0;
  virtual void startAnimation() = 0;
  virtual void stopAnimation() = 0;
  // Shows the sheet on the parent window; ends it and orders it out.
  virtual void beginSheet() = 0;
  virtual void endSheet() = 0;
};

// The system version the minimum requirements are measured against.
struct CLSystemVersion {
  int32_t major = 0;
  int32_t minor = 0;
  int32_t bugFix = 0;
  auto operator<=>(const CLSystemVersion&) const = default;
};

class CLSteamDownloader : public CLSteamDownloaderInterface,
                          public CLDownloadFileDelegate,
                          public std::enable_shared_from_this<CLSteamDownloader> {
 public:
  // Clients are recognised by these identifiers wherever they are installed.
  static constexpr const char* kSteamBundleIdentifier = "com.valvesoftware.steam";
  static constexpr const char* kOriginBundleIdentifier = "com.ea.Origin";
  static constexpr const char* kSteamArchiveName = "Steam.cpgz";
  static constexpr const char* kOriginArchiveName = "Origin.cpgz";
  static constexpr int64_t kSteamSizeEstimate = 1572864;
  static constexpr int64_t kOriginSizeEstimate = 35337012;
  static constexpr const char* kSteamDownloadPath = "/dl/steam";
  static constexpr const char* kOriginDownloadPath = "/dl/origin";
  // The system this build reports against the clients' requirements: the
  // newest one those requirements name.
  static constexpr CLSystemVersion kReportedSystemVersion{10, 7, 0};

  using SystemVersionProvider = std::function<CLSystemVersion()>;
  // Unpacks `archive` into `folder` (which exists and is empty); answers the
  // exit status, 0 for success. Runs off the main thread.
  using Unpacker = std::function<int(const std::string& archive, const std::string& folder)>;

  // The per-client constants.
  struct Client;

  static std::shared_ptr<CLSteamDownloader> create();
  ~CLSteamDownloader() override;
  CLSteamDownloader(const CLSteamDownloader&) = delete;
  CLSteamDownloader& operator=(const CLSteamDownloader&) = delete;

  // Outlets. The window's sheets are not owned; the progress sheet is.
  void setParentWindow(platform::AlertPresenter* window) { mParentWindow = window; }
  void setSteamDownloadWindow(std::shared_ptr<CLSteamDownloadWindowInterface> window) {
    mSteamDownloadWindow = std::move(window);
  }
  // Null restores the reported version.
  void setSystemVersionProvider(SystemVersionProvider provider) { mSystemVersion = std::move(provider); }
  // Null restores the two 7-Zip passes.
  void setUnpacker(Unpacker unpacker) { mUnpacker = std::move(unpacker); }

  // ---- CLSteamDownloaderInterface ----
  void launchOrDownloadSteam(const CLGameRef& game) override;
  void launchOrDownloadOrigin(const CLGameRef& game) override;

  // The missing-client alert's answer.
  void beginSteamDownloadPanelResponse(platform::AlertButton returnCode);
  // The end of the unpack, with its exit status.
  void unzipTaskTerminated(int status);
  // The progress sheet's Cancel (a sender given) and the common clean-up (none).
  void onActionSteamDownloadCancel(const void* sender);

  // ---- CLDownloadFileDelegate ----
  void downloadBegin(CLDownloadFile& file) override;
  void downloadProgress(CLDownloadFile& file) override;
  void downloadKill(CLDownloadFile& file) override;
  void downloadEnd(CLDownloadFile& file, const platform::Dictionary& chunkJoinerResult) override;
  void downloadFailed(CLDownloadFile& file, const platform::Error& error) override;

  // What the running road knows; for the window and tests.
  bool isDownloading() const { return mDownloadFile != nullptr; }
  bool isUnpacking() const { return mUnzipTask != nullptr; }
  const CLGameRef& pendingGame() const { return mProductDict; }
  int64_t downloadBytesExpected() const { return mDownloadBytesExpected; }

  // A Steam ID as it may be handed on: digits only; anything else (and nothing)
  // is "0".
  static std::string safeSteamID(const std::string& steamID);
  // The folder the client is unpacked into and started from: the local
  // Applications folder when the user may write there, else their own.
  static std::string targetFolder();
  // The two 7-Zip passes: the gzip layer, then the cpio archive inside it.
  static int unpackWithSevenZip(const std::string& archive, const std::string& folder);

 private:
  CLSteamDownloader() = default;

  struct UnzipTask {
    std::atomic<bool> cancelled{false};
  };

  const Client& pendingClient() const;
  CLSystemVersion systemVersion() const;
  bool refusedByVersion(const Client& client);
  void launchOrDownload(const Client& client, const CLGameRef& game);
  void launchInstalled(const Client& client, const std::string& appPath, const CLGameRef& game);
  void prepareDownloadAndAsk(const Client& client, const CLGameRef& game);
  void startUnpack(const std::string& archivePath);
  void startClient(const std::string& folder);
  void showInstallError(const std::string& reason);
  void showAlert(const std::string& title, const std::string& message, bool critical);

  platform::AlertPresenter* mParentWindow = nullptr;
  std::shared_ptr<CLSteamDownloadWindowInterface> mSteamDownloadWindow;
  std::string mDownloadURLStr;
  std::string mDownloadArchiveName;
  std::shared_ptr<CLDownloadFile> mDownloadFile;
  int64_t mDownloadBytesExpected = 0;
  std::shared_ptr<UnzipTask> mUnzipTask;
  CLGameRef mProductDict;
  // Where the joined archive lies: the engine's own name for it in its save folder.
  std::string mArchivePath;
  // The folder the running unpack puts the client into, which it is started from.
  std::string mUnpackTarget;
  SystemVersionProvider mSystemVersion;
  Unpacker mUnpacker;
};
