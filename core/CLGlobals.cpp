#include "core/CLGlobals.h"

bool gOnline = false;
std::string gUserAgentStr;
