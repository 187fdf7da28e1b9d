// The helper's web endpoint on the loopback interface: store pages opened in a
// browser call it to start the client, to queue downloads for it and to read
// its version. Files of the helper's web folder are served as they are; a
// missing file may be one of the virtual pages "launch.html",
// "installgame.html", "version.html" and "quit.html".
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Value.h"

struct mg_context;
struct mg_connection;

// What the endpoint asks of the running helper. Called on the server's worker
// threads.
class HelperEndpointDelegate {
 public:
  virtual ~HelperEndpointDelegate() = default;
  virtual std::optional<std::string> watchedAppPath() const = 0;
  virtual std::optional<std::string> watchedAppVersion() const = 0;
  // Write the request file, then start or wake the client. Answers false (and
  // starts nothing) when the file could not be written.
  virtual bool requestDownloads(const platform::Dictionary& products) = 0;
  virtual void launchAndNotifyClient() = 0;
  // The helper quits; the delegate hands this to the main thread.
  virtual void quitFromEndpoint() = 0;
};

class HelperEndpoint {
 public:
  struct Config {
    std::string listeningAddress;  // "127.0.0.1:<port>"; port 0 for one the system picks
    std::string documentRoot;      // www/vnt
    std::string cgiRoot;           // www/cgi, served under "/cgi"
  };

  HelperEndpoint(Config config, HelperEndpointDelegate* delegate);
  ~HelperEndpoint();
  HelperEndpoint(const HelperEndpoint&) = delete;
  HelperEndpoint& operator=(const HelperEndpoint&) = delete;

  // Starts listening; false when the address is taken (another helper).
  bool start();
  void stop();
  bool isRunning() const { return context_ != nullptr; }
  // The port it listens on while running (the one picked for port 0); 0 otherwise.
  int port() const { return port_; }

  // The origin rule: true when the request's first "Origin" header, at most 63
  // characters long, is an origin on the store (platform::isStoreHost): the
  // store's pages, and no look-alike, other port or other site. `origin` gets
  // the header as sent (empty when there is none).
  bool checkConnForAllowedOrigin(const mg_connection* conn, std::string* origin) const;

  // Product IDs of a raw (not decoded) query: the last "pid=" part split at
  // "%2C". Empty when there is no such part.
  static std::vector<std::string> productListFromQuery(const std::string& rawQuery);
  // A product ID is a store identifier (CLIsProductIdentifier's one rule).
  static bool isProductIdentifier(const std::string& id);

 private:
  int handleRequest(mg_connection* conn);
  bool serveExisting(mg_connection* conn, const std::string& path, const std::string& corsLines);
  bool handleURL(mg_connection* conn, const std::string& path);
  bool hostIsLoopback(const mg_connection* conn) const;
  std::string corsLines(const mg_connection* conn, bool* allowed, std::string* origin) const;
  void sendSuccess(mg_connection* conn, const std::string& origin, bool allowed, const std::string& body);
  static void sendError(mg_connection* conn, int code);
  static int beginRequest(mg_connection* conn);
  static int httpError(mg_connection* conn, int status, const char* message);

  Config config_;
  HelperEndpointDelegate* delegate_;
  mg_context* context_ = nullptr;
  int port_ = 0;
  std::string realDocumentRoot_;
  std::string realCgiRoot_;
  mutable std::mutex hostsMutex_;
  std::vector<std::string> allowedHosts_;
};
