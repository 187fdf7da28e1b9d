#include "helper/VNTDesktopState.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <gdk/gdkx.h>

namespace {

Display* xDisplay() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  return gdk_x11_display_get_xdisplay(display);
}

// The window ID or atoms of a property, or nothing; X errors (a window that
// went away meanwhile) are caught, never fatal.
bool readProperty(Display* dpy, Window window, const char* name, Atom type, std::vector<unsigned long>& out) {
  Atom property = XInternAtom(dpy, name, True);
  if (property == None) return false;
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  int status = XGetWindowProperty(dpy, window, property, 0, 1024, False, type, &actualType, &format, &count, &after,
                                  &data);
  bool ok = status == Success && actualType == type && format == 32 && data;
  if (ok) {
    auto* values = reinterpret_cast<unsigned long*>(data);
    out.assign(values, values + count);
  }
  if (data) XFree(data);
  return ok;
}

}  // namespace

uint64_t VNTDesktopState::readIdleTime() {
  Display* dpy = xDisplay();
  if (!dpy) return 0;
  int event = 0, error = 0;
  if (!XScreenSaverQueryExtension(dpy, &event, &error)) return 0;
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  if (!info) return 0;
  uint64_t units = 0;
  GdkDisplay* display = gdk_display_get_default();
  gdk_x11_display_error_trap_push(display);
  if (XScreenSaverQueryInfo(dpy, DefaultRootWindow(dpy), info)) units = VNTIdleUnitsFromMilliseconds(info->idle);
  gdk_x11_display_error_trap_pop_ignored(display);
  XFree(info);
  return units;
}

bool VNTDesktopState::fullScreenApplicationActive() {
  Display* dpy = xDisplay();
  if (!dpy) return false;
  GdkDisplay* display = gdk_display_get_default();
  gdk_x11_display_error_trap_push(display);
  bool full = false;
  std::vector<unsigned long> active;
  if (readProperty(dpy, DefaultRootWindow(dpy), "_NET_ACTIVE_WINDOW", XA_WINDOW, active) && !active.empty() &&
      active[0] != None) {
    std::vector<unsigned long> state;
    Atom fullscreen = XInternAtom(dpy, "_NET_WM_STATE_FULLSCREEN", True);
    if (fullscreen != None && readProperty(dpy, active[0], "_NET_WM_STATE", XA_ATOM, state))
      for (unsigned long a : state) full = full || a == fullscreen;
  }
  gdk_x11_display_error_trap_pop_ignored(display);
  return full;
}
