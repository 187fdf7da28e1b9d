// A URL response as a reader of its headers sees it, whoever loaded it: a
// libsoup message of one of our sessions, or a page load of a web view (the
// web views' glue in platform/ui makes those). Responses that are not HTTP at
// all (file: and data: loads) carry no status and no headers.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

typedef struct _SoupMessage SoupMessage;
typedef struct _SoupMessageHeaders SoupMessageHeaders;

namespace platform {

struct URLResponse {
  using HeaderList = std::vector<std::pair<std::string, std::string>>;

  // The URL that answered.
  std::string url;
  // False for file: and other responses that carry no HTTP status or headers.
  bool isHTTP = false;
  int statusCode = 0;
  std::string mimeType;
  // The header fields as received, in order, repeated names included.
  HeaderList headers;

  static URLResponse fromSoupMessage(SoupMessage* message);
  // A page load's response: HTTP when the URL is http or https and headers came
  // with it (a web engine gives file: and data: loads none).
  static URLResponse fromPageLoad(std::string url, std::string mimeType, int statusCode,
                                  SoupMessageHeaders* headers);

  // The first header of that name (any case), or none.
  std::optional<std::string> header(const std::string& name) const;
};

}  // namespace platform
