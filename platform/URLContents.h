// Reading a whole small document at a URL at once, as the platform's
// "...WithContentsOfURL" readers do: a file URL or a plain path is read from
// disk, an http or https URL is fetched synchronously (with a short time-out,
// since the caller waits). For debug and set-up files only, never for the
// store's own traffic.
#pragma once

#include <optional>
#include <string>

#include "platform/Value.h"

namespace platform {

// The body at the URL, or nothing (and a log line) when it cannot be read.
std::optional<Data> dataWithContentsOfURL(const std::string& url, unsigned timeoutSeconds = 5);
// The property list at the URL, or nothing when it cannot be read or parsed.
std::optional<Value> propertyListWithContentsOfURL(const std::string& url, unsigned timeoutSeconds = 5);

}  // namespace platform
