#include "platform/ui/WebViewPageLoader.h"

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <memory>

namespace platform::ui {

namespace {

struct ResourceBody {
  std::shared_ptr<PageResourceWatch> watch;
};

void resourceFinished_cb(WebKitWebResource* resource, gpointer data) {
  auto watch = static_cast<ResourceBody*>(data)->watch;
  webkit_web_resource_get_data(
      resource, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<PageResourceWatch>> watch(static_cast<std::shared_ptr<PageResourceWatch>*>(data));
        auto* res = WEBKIT_WEB_RESOURCE(source);
        gsize length = 0;
        guchar* bytes = webkit_web_resource_get_data_finish(res, result, &length, nullptr);
        const char* uri = webkit_web_resource_get_uri(res);
        if (bytes && length && uri && (*watch)->received) (*watch)->received(uri, Data(bytes, bytes + length));
        g_free(bytes);
      },
      new std::shared_ptr<PageResourceWatch>(std::move(watch)));
}

void resourceLoadStarted_cb(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest* request, gpointer data) {
  auto& watch = static_cast<ResourceBody*>(data)->watch;
  const char* uri = webkit_uri_request_get_uri(request);
  if (!uri || !watch->wants || !watch->wants(uri)) return;
  g_signal_connect_data(resource, "finished", G_CALLBACK(resourceFinished_cb), new ResourceBody{watch},
                        [](gpointer data, GClosure*) { delete static_cast<ResourceBody*>(data); }, GConnectFlags(0));
}

}  // namespace

WebViewPageLoader::WebViewPageLoader(WebKitWebView* webView)
    : webView_(WEBKIT_WEB_VIEW(g_object_ref(webView))) {}

WebViewPageLoader::~WebViewPageLoader() { g_object_unref(webView_); }

bool WebViewPageLoader::readsResponses() const {
  guint signal = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
  return g_signal_has_handler_pending(webView_, signal, 0, FALSE);
}

std::string WebViewPageLoader::userAgent() const {
  WebKitSettings* settings = webkit_web_view_get_settings(webView_);
  const gchar* agent = settings ? webkit_settings_get_user_agent(settings) : nullptr;
  return agent ? std::string(agent) : std::string();
}

void WebViewPageLoader::load(const std::string& url, const std::string& userAgent) {
  WebKitSettings* settings = webkit_web_view_get_settings(webView_);
  if (g_strcmp0(webkit_settings_get_user_agent(settings), userAgent.c_str()) != 0)
    webkit_settings_set_user_agent(settings, userAgent.c_str());
  WebKitURIRequest* request = webkit_uri_request_new(url.c_str());
  if (SoupMessageHeaders* h = webkit_uri_request_get_http_headers(request))
    soup_message_headers_replace(h, "User-Agent", userAgent.c_str());
  webkit_web_view_load_request(webView_, request);
  g_object_unref(request);
}

void WebViewPageLoader::watchResources(PageResourceWatch watch) {
  auto* body = new ResourceBody{std::make_shared<PageResourceWatch>(std::move(watch))};
  g_signal_connect_data(webView_, "resource-load-started", G_CALLBACK(resourceLoadStarted_cb), body,
                        [](gpointer data, GClosure*) { delete static_cast<ResourceBody*>(data); }, GConnectFlags(0));
}

URLResponse responseOfPageLoad(WebKitURIResponse* response) {
  if (!response) return URLResponse{};
  const char* uri = webkit_uri_response_get_uri(response);
  const char* type = webkit_uri_response_get_mime_type(response);
  return URLResponse::fromPageLoad(uri ? uri : "", type ? type : "",
                                   static_cast<int>(webkit_uri_response_get_status_code(response)),
                                   webkit_uri_response_get_http_headers(response));
}

}  // namespace platform::ui
