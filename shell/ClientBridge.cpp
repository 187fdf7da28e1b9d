#include "shell/ClientBridge.h"

bool gOpenChatWindow = false;
