#include "platform/XMLRPCClient.h"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <libxml/xmlerror.h>
#include <xmlrpc-c/base.hpp>
#include <xmlrpc-c/xml.hpp>

#include <ctime>
#include <optional>

#include "platform/Assert.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/StoreSession.h"
#include "platform/XMLRPCReply.h"

namespace platform {

// ---------------------------------------------------------------- values

namespace {

xmlrpc_c::value toXMLRPC(const Value& v) {
  switch (v.type()) {
    case Value::Type::Bool:
      return xmlrpc_c::value_boolean(v.toBool());
    case Value::Type::Integer: {
      int64_t i = v.toInt();
      if (i >= INT32_MIN && i <= INT32_MAX) return xmlrpc_c::value_int(static_cast<int>(i));
      return xmlrpc_c::value_i8(i);
    }
    case Value::Type::Real:
      return xmlrpc_c::value_double(v.toDouble());
    case Value::Type::String:
      return xmlrpc_c::value_string(*v.string());
    case Value::Type::Date:
      return xmlrpc_c::value_datetime(static_cast<time_t>(v.date()->secondsSince1970));
    case Value::Type::Data:
      return xmlrpc_c::value_bytestring(*v.data());
    case Value::Type::Array: {
      std::vector<xmlrpc_c::value> items;
      for (const Value& item : *v.array()) items.push_back(toXMLRPC(item));
      return xmlrpc_c::value_array(items);
    }
    case Value::Type::Dictionary: {
      std::map<std::string, xmlrpc_c::value> members;
      for (const auto& [k, item] : *v.dictionary()) members.emplace(k, toXMLRPC(item));
      return xmlrpc_c::value_struct(members);
    }
    case Value::Type::Null:
    case Value::Type::Object:
      break;
  }
  return xmlrpc_c::value_string("");
}

}  // namespace

// ---------------------------------------------------------------- request, response

XMLRPCRequest::XMLRPCRequest(std::string url) : url_(std::move(url)) {}

void XMLRPCRequest::setMethod(const std::string& name, const Array& parameters) {
  method_ = name;
  parameters_ = parameters;
}

void XMLRPCRequest::setMethod(const std::string& name, const Value& parameter) {
  method_ = name;
  parameters_ = Array{parameter};
}

void XMLRPCRequest::setMethod(const std::string& name) {
  method_ = name;
  parameters_.clear();
}

std::string XMLRPCRequest::body() const {
  xmlrpc_c::paramList list;
  for (const Value& p : parameters_) list.add(toXMLRPC(p));
  std::string xml;
  xmlrpc_c::xml::generateCall(method_, list, &xml);
  return xml;
}

XMLRPCResponse XMLRPCResponse::fromBody(const std::string& body) {
  XMLRPCResponse r;
  r.body_ = body;
  if (body.size() > XMLRPCConnectionManager::kMaxReplyBytes) {
    r.parseFailed_ = true;
    r.parseErrorText_ = "the reply is larger than any the store sends";
    r.parseErrorCode_ = XML_ERR_NO_MEMORY;
    return r;
  }
  int code = 0;
  std::string error;
  std::optional<XMLRPCReply> reply = readXMLRPCReply(body, &code, &error);
  if (!reply) {
    r.parseFailed_ = true;
    r.parseErrorText_ = error;
    r.parseErrorCode_ = code;
  } else if (reply->fault) {
    r.fault_ = true;
    r.faultCode_ = Value(reply->faultCode);
    r.faultString_ = reply->faultString;
  } else {
    r.object_ = std::move(reply->value);
  }
  return r;
}

// ---------------------------------------------------------------- delegate defaults

bool XMLRPCConnectionDelegate::requestCanAuthenticateAgainstProtectionSpace(XMLRPCRequest&, const std::string&) {
  return false;
}
void XMLRPCConnectionDelegate::requestDidReceiveAuthenticationChallenge(XMLRPCRequest&, const std::string&) {}
void XMLRPCConnectionDelegate::requestDidCancelAuthenticationChallenge(XMLRPCRequest&, const std::string&) {}

// ---------------------------------------------------------------- connection

// What the asynchronous steps need; it outlives a connection that was cancelled.
struct XMLRPCConnection::State {
  std::string identifier;
  SoupMessage* message = nullptr;
  GCancellable* cancellable = nullptr;
  GInputStream* stream = nullptr;
  std::string body;  // what has arrived of the reply
  bool ended = false;

  ~State() {
    if (stream) g_object_unref(stream);
    if (message) g_object_unref(message);
    if (cancellable) g_object_unref(cancellable);
  }
};

namespace {

using StatePtr = std::shared_ptr<XMLRPCConnection::State>;

// The server asks for a login: the delegate is asked and, whatever it says, the
// challenge is declined (store calls carry no credentials).
gboolean authenticate_cb(SoupMessage*, SoupAuth* auth, gboolean, gpointer data) {
  auto* state = static_cast<XMLRPCConnection::State*>(data);
  auto connection = XMLRPCConnectionManager::sharedManager().connectionForIdentifier(state->identifier);
  if (!connection || !connection->delegate()) return FALSE;
  std::string realm = soup_auth_get_realm(auth) ? soup_auth_get_realm(auth) : "";
  auto delegate = connection->delegate();
  if (delegate->requestCanAuthenticateAgainstProtectionSpace(*connection->request(), realm)) {
    delegate->requestDidReceiveAuthenticationChallenge(*connection->request(), realm);
  }
  delegate->requestDidCancelAuthenticationChallenge(*connection->request(), realm);
  return FALSE;
}

}  // namespace

// The reply is read in blocks, so no more than the bound is ever held.
void XMLRPCConnection::sendFinished(GObject* source, GAsyncResult* result, gpointer data) {
  StatePtr state = std::move(*static_cast<StatePtr*>(data));
  delete static_cast<StatePtr*>(data);
  GError* error = nullptr;
  GInputStream* stream = soup_session_send_finish(SOUP_SESSION(source), result, &error);
  if (!stream) {
    complete(state, error, false);
    return;
  }
  state->stream = stream;
  if (state->ended) return;
  SoupMessageHeaders* headers = soup_message_get_response_headers(state->message);
  bool tooLarge = soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
                  static_cast<uint64_t>(soup_message_headers_get_content_length(headers)) >
                      XMLRPCConnectionManager::kMaxReplyBytes;
  if (tooLarge) {
    complete(state, nullptr, true);
    return;
  }
  readMore(state);
}

void XMLRPCConnection::readMore(const StatePtr& state) {
  g_input_stream_read_bytes_async(state->stream, 64 * 1024, G_PRIORITY_DEFAULT, state->cancellable, readFinished,
                                  new StatePtr(state));
}

void XMLRPCConnection::readFinished(GObject* source, GAsyncResult* result, gpointer data) {
  StatePtr state = std::move(*static_cast<StatePtr*>(data));
  delete static_cast<StatePtr*>(data);
  GError* error = nullptr;
  GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
  if (!bytes || state->ended) {
    if (bytes) g_bytes_unref(bytes);
    complete(state, error, false);
    return;
  }
  gsize length = 0;
  const char* p = static_cast<const char*>(g_bytes_get_data(bytes, &length));
  bool tooLarge = state->body.size() + length > XMLRPCConnectionManager::kMaxReplyBytes;
  if (length > 0 && !tooLarge) state->body.append(p, length);
  g_bytes_unref(bytes);
  if (length > 0 && !tooLarge) {
    readMore(state);
    return;
  }
  g_input_stream_close_async(state->stream, G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
  complete(state, nullptr, tooLarge);
}

void XMLRPCConnection::complete(const StatePtr& state, GError* error, bool tooLarge) {
  if (state->ended) {  // cancelled by us: nobody is told
    g_clear_error(&error);
    return;
  }
  // The rest of a reply too large is not read.
  if (tooLarge && state->cancellable) g_cancellable_cancel(state->cancellable);
  auto connection = XMLRPCConnectionManager::sharedManager().connectionForIdentifier(state->identifier);
  XMLRPCConnectionManager::sharedManager().remove(state->identifier);
  if (connection) connection->finish();
  if (!connection) {
    g_clear_error(&error);
    return;
  }
  auto delegate = connection->delegate();
  auto request = connection->request();
  // This runs in a libsoup callback: nothing thrown here may leave it. What
  // cannot be read is a failure of the call.
  std::optional<Error> failure;
  std::optional<XMLRPCResponse> response;
  bool read = logExceptions("An XML-RPC reply", [&] {
    if (error) {
      failure = urlErrorFromGError(error);
      failure->failureReason = error->message;
      return;
    }
    if (tooLarge) {
      failure = urlError(kURLErrorBadServerResponse);
      failure->failureReason = "The reply is larger than any the store sends.";
      return;
    }
    guint status = soup_message_get_status(state->message);
    if (status < 200 || status > 299) {
      failure = urlError(kURLErrorBadServerResponse);
      failure->failureReason = format("The server answered HTTP %u.", status);
      return;
    }
    response = XMLRPCResponse::fromBody(std::move(state->body));
  });
  g_clear_error(&error);
  if (!read) {
    failure = urlError(kURLErrorBadServerResponse);
    failure->failureReason = "The reply could not be read.";
  }
  if (!delegate) return;
  logExceptions("An XML-RPC call", [&] {
    if (failure)
      delegate->requestDidFailWithError(*request, *failure);
    else
      delegate->requestDidReceiveResponse(*request, &*response);
  });
}

XMLRPCConnection::XMLRPCConnection(std::string identifier, std::shared_ptr<XMLRPCRequest> request,
                                   std::shared_ptr<XMLRPCConnectionDelegate> delegate)
    : identifier_(std::move(identifier)),
      request_(std::move(request)),
      delegate_(std::move(delegate)),
      state_(std::make_shared<State>()) {
  state_->identifier = identifier_;
}

XMLRPCConnection::~XMLRPCConnection() { cancel(); }

void XMLRPCConnection::start() {
  active_ = true;
  SoupMessage* message = StoreSession::newMessage("POST", request_->url());
  if (!message) {
    // Reported like any other failure: later, on the main loop.
    postToMain([id = identifier_] {
      auto& manager = XMLRPCConnectionManager::sharedManager();
      if (auto c = manager.connectionForIdentifier(id)) {
        manager.remove(id);
        c->finish();
        if (auto d = c->delegate()) d->requestDidFailWithError(*c->request(), urlError(kURLErrorBadURL));
      }
    });
    return;
  }
  state_->message = message;
  std::string body = request_->body();
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  soup_message_set_request_body_from_bytes(message, "text/xml", bytes);
  g_bytes_unref(bytes);
  if (!request_->userAgent().empty())
    soup_message_headers_replace(soup_message_get_request_headers(message), "User-Agent",
                                 request_->userAgent().c_str());
  g_signal_connect(message, "authenticate", G_CALLBACK(authenticate_cb), state_.get());
  state_->cancellable = g_cancellable_new();
  soup_session_send_async(StoreSession::shared(), message, G_PRIORITY_DEFAULT, state_->cancellable, sendFinished,
                          new StatePtr(state_));
}

void XMLRPCConnection::cancel() {
  if (!state_ || state_->ended) return;
  state_->ended = true;
  if (state_->message) g_signal_handlers_disconnect_by_data(state_->message, state_.get());
  if (state_->cancellable) g_cancellable_cancel(state_->cancellable);
  active_ = false;
}

void XMLRPCConnection::finish() {
  state_->ended = true;
  if (state_->message) g_signal_handlers_disconnect_by_data(state_->message, state_.get());
  active_ = false;
}

// ---------------------------------------------------------------- manager

XMLRPCConnectionManager& XMLRPCConnectionManager::sharedManager() {
  static XMLRPCConnectionManager manager;
  return manager;
}

std::string XMLRPCConnectionManager::spawnConnection(std::shared_ptr<XMLRPCRequest> request,
                                                     std::shared_ptr<XMLRPCConnectionDelegate> delegate) {
  CL_ASSERT_MAIN_THREAD();
  char* uuid = g_uuid_string_random();
  std::string identifier = uuid;
  g_free(uuid);
  auto connection = std::make_shared<XMLRPCConnection>(identifier, std::move(request), std::move(delegate));
  connections_[identifier] = connection;
  connection->start();
  return identifier;
}

std::vector<std::string> XMLRPCConnectionManager::activeConnectionIdentifiers() const {
  std::vector<std::string> ids;
  for (const auto& [id, c] : connections_) ids.push_back(id);
  return ids;
}

std::shared_ptr<XMLRPCConnection> XMLRPCConnectionManager::connectionForIdentifier(
    const std::string& identifier) const {
  auto it = connections_.find(identifier);
  return it == connections_.end() ? nullptr : it->second;
}

void XMLRPCConnectionManager::closeConnectionForIdentifier(const std::string& identifier) {
  auto it = connections_.find(identifier);
  if (it == connections_.end()) return;
  std::shared_ptr<XMLRPCConnection> c = it->second;
  connections_.erase(it);
  c->cancel();
}

void XMLRPCConnectionManager::closeConnections() {
  auto all = std::move(connections_);
  connections_.clear();
  for (auto& [id, c] : all) c->cancel();
}

void XMLRPCConnectionManager::remove(const std::string& identifier) { connections_.erase(identifier); }

}  // namespace platform
