// What a product ID from outside (a store response, an order reply, a helper
// request, a saved record) must look like before a download job is made for
// it: an identifier of letters, digits, "-" and "_", 1 to 64 characters. Such
// an ID can name a folder, a request parameter or a log entry without ever
// changing what they do.
#pragma once

#include <string_view>

inline bool CLIsProductIdentifier(std::string_view productID) {
  if (productID.empty() || productID.size() > 64) return false;
  for (unsigned char c : productID)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_'))
      return false;
  return true;
}
