// The XML-RPC client: a request (endpoint, method, parameters, User-Agent,
// time-out), the connections that carry requests over the store session, and
// the shared connection manager that names each connection by an identifier.
//
// Calls are written by xmlrpc-c (generateCall); replies, which come from the
// network, are read by our own strict reader (XMLRPCReply.h), never by a
// library that a hostile reply could crash. The transport is libsoup on the
// main context. Every delegate
// message arrives on the main thread. A connection holds its delegate until it
// has ended, then lets go of it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/URLError.h"
#include "platform/Value.h"

typedef struct _GObject GObject;
typedef struct _GAsyncResult GAsyncResult;

namespace platform {

class XMLRPCRequest {
 public:
  explicit XMLRPCRequest(std::string url);

  const std::string& url() const { return url_; }

  // The method with a parameter list, with one parameter, or with none.
  void setMethod(const std::string& name, const Array& parameters);
  void setMethod(const std::string& name, const Value& parameter);
  void setMethod(const std::string& name);
  const std::string& method() const { return method_; }
  const Array& parameters() const { return parameters_; }

  void setUserAgent(const std::string& userAgent) { userAgent_ = userAgent; }
  const std::string& userAgent() const { return userAgent_; }
  // The store session applies its inactivity time-out (60 s), which is what
  // every store call asks for; the value is kept for the request's users.
  void setTimeoutInterval(double seconds) { timeout_ = seconds; }
  double timeoutInterval() const { return timeout_; }

  // The call as it goes on the wire. A value the format cannot carry (an object
  // reference, a null) goes as an empty string.
  std::string body() const;

 private:
  std::string url_;
  std::string method_;
  Array parameters_;
  std::string userAgent_;
  double timeout_ = 60;
};

class XMLRPCResponse {
 public:
  // Reads a method response. A body that is not an XML-RPC response (or is
  // larger than kMaxReplyBytes) gives a response that failed to parse, never an
  // exception.
  static XMLRPCResponse fromBody(const std::string& body);

  bool isFault() const { return fault_; }
  Value faultCode() const { return faultCode_; }  // a number
  const std::string& faultString() const { return faultString_; }
  // The decoded value (for the store, a text); null for faults and parse failures.
  const Value& object() const { return object_; }
  bool parseFailed() const { return parseFailed_; }
  // libxml2's error number for a body that failed to parse (or 0).
  int parseErrorCode() const { return parseErrorCode_; }
  const std::string& parseErrorText() const { return parseErrorText_; }
  const std::string& body() const { return body_; }

 private:
  bool fault_ = false;
  Value faultCode_;
  std::string faultString_;
  Value object_;
  bool parseFailed_ = false;
  int parseErrorCode_ = 0;
  std::string parseErrorText_;
  std::string body_;
};

class XMLRPCConnection;

// What a connection tells its delegate. The authentication questions have
// default answers that decline: store calls never authenticate.
class XMLRPCConnectionDelegate {
 public:
  virtual ~XMLRPCConnectionDelegate() = default;
  virtual void requestDidReceiveResponse(XMLRPCRequest& request, const XMLRPCResponse* response) = 0;
  virtual void requestDidFailWithError(XMLRPCRequest& request, const Error& error) = 0;
  virtual bool requestCanAuthenticateAgainstProtectionSpace(XMLRPCRequest&, const std::string& realm);
  virtual void requestDidReceiveAuthenticationChallenge(XMLRPCRequest&, const std::string& realm);
  virtual void requestDidCancelAuthenticationChallenge(XMLRPCRequest&, const std::string& realm);
};

class XMLRPCConnection {
 public:
  XMLRPCConnection(std::string identifier, std::shared_ptr<XMLRPCRequest> request,
                   std::shared_ptr<XMLRPCConnectionDelegate> delegate);
  ~XMLRPCConnection();
  XMLRPCConnection(const XMLRPCConnection&) = delete;
  XMLRPCConnection& operator=(const XMLRPCConnection&) = delete;

  const std::string& identifier() const { return identifier_; }
  std::shared_ptr<XMLRPCConnectionDelegate> delegate() const { return delegate_; }
  std::shared_ptr<XMLRPCRequest> request() const { return request_; }
  bool isActive() const { return active_; }
  // Ends the exchange; the delegate hears nothing more.
  void cancel();

  struct State;

 private:
  friend class XMLRPCConnectionManager;
  static void sendFinished(GObject* source, GAsyncResult* result, void* data);
  static void readFinished(GObject* source, GAsyncResult* result, void* data);
  static void readMore(const std::shared_ptr<State>& state);
  // The exchange ended: with the whole body read, with an error, or refused
  // for its size (`tooLarge`).
  static void complete(const std::shared_ptr<State>& state, GError* error, bool tooLarge);
  void start();
  void finish();  // the exchange ended; the delegate is let go with the connection

  std::string identifier_;
  std::shared_ptr<XMLRPCRequest> request_;
  std::shared_ptr<XMLRPCConnectionDelegate> delegate_;
  std::shared_ptr<State> state_;
  bool active_ = false;
};

class XMLRPCConnectionManager {
 public:
  static XMLRPCConnectionManager& sharedManager();

  // Opens a connection for the request and answers its identifier.
  std::string spawnConnection(std::shared_ptr<XMLRPCRequest> request,
                              std::shared_ptr<XMLRPCConnectionDelegate> delegate);
  // The identifiers of the live connections.
  std::vector<std::string> activeConnectionIdentifiers() const;
  std::shared_ptr<XMLRPCConnection> connectionForIdentifier(const std::string& identifier) const;
  void closeConnectionForIdentifier(const std::string& identifier);
  void closeConnections();

  // The largest reply read (a longer one is a failure -1011 before more of it
  // is held); the store's largest answers are far below it.
  static constexpr size_t kMaxReplyBytes = size_t{64} << 20;

 private:
  friend class XMLRPCConnection;
  // Forgets a connection whose exchange ended; the caller keeps it alive while
  // its delegate is told.
  void remove(const std::string& identifier);
  std::map<std::string, std::shared_ptr<XMLRPCConnection>> connections_;
};

}  // namespace platform
