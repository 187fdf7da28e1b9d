#include "helper/HelperMain.h"

#include "platform/Log.h"
#include "platform/MainThread.h"

int HelperMain(int, char**) {
  platform::markMainThread();
  platform::setLogIdentity("Varnholt Helper");
  return 0;
}
