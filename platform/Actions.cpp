#include "platform/Actions.h"

#include "platform/Log.h"

namespace platform {

void logUnknownAction(std::string_view className, std::string_view action) {
  CLLog("%@ does not implement the action \"%@\"", className, action);
}

}  // namespace platform
