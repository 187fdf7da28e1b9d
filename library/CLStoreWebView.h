// The main window's store web view as the lists load web-page protocol
// requests in it (the store's sign-in page, a purchase's download), and the
// store pages the lists show in it. The view is the shell's, which reads the
// answers in its responses.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/CLUIControllerHook.h"
#include "platform/PageLoader.h"

// Runs `load` with the controller's store web view. Without one (no main
// window, or its view not made yet) nothing is loaded, the log says so, and
// the answer is NO.
bool CLLoadInStoreWebView(const CLUIControllerHook& controller, const std::function<void(platform::PageLoader&)>& load);

// The store's page of a product on its HTTPS side, "<base>/product/<id>" and
// then `suffix`. The product ID comes from a list file or the server, so it is
// escaped as one path segment and can only name a product. Nothing for an
// empty ID or a base that makes no URL.
std::optional<std::string> CLStoreProductPageURL(const std::string& productID, const std::string& suffix = "");
