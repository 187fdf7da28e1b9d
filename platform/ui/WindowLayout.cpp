#include "platform/ui/WindowLayout.h"

#include "platform/Bundle.h"
#include "platform/Log.h"

namespace platform::ui {

Glib::RefPtr<Gtk::Builder> loadWindowLayout(const std::string& name) {
  const std::string path = platform::Bundle::mainBundle().pathForResource(name, "ui", "ui");
  if (path.empty()) {
    CLLog("Unable to load the window layout %@: no such resource", name);
    return {};
  }
  try {
    return Gtk::Builder::create_from_file(path);
  } catch (const Glib::Error& e) {
    CLLog("Unable to load the window layout %@: %@", name, std::string(e.what()));
  }
  return {};
}

void logWindowLayoutIncomplete(const std::string& name) {
  CLLog("Unable to load the window layout %@: an outlet is missing", name);
}

}  // namespace platform::ui
