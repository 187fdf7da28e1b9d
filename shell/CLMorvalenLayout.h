// The main window layout "Morvalen" (resources/ui/Morvalen.ui) and the objects
// loading it makes: the main window and its controller, the signed-in account
// with its controls in the title bar, the shared news preferences, the alert
// queue on the main window, and the controllers of the game library, the
// sidebar, the preferences and the game manager.
//
// The classes of the last group come with their own parts of the program.
// Each is made by its maker in CLMorvalenMakers; the standard makers
// (CLStandardMorvalenMakers, shell/CLMorvalenControllers.cpp) are the one
// place where a part that is built puts its maker. An object without a maker
// is null: its page in the main view container stays an empty placeholder and
// the main window controller passes over its calls with a log line.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <vector>

class CLAppDelegate;
class CLAlertManager;
class CLBackgroundUpdater;
class CLCategorySource;
class CLDemoControllerInterface;
class CLDownloadControllerInterface;
class CLGameManagerHook;
class CLGesturedWindow;
class CLLocalControllerInterface;
class CLMetaControllerInterface;
class CLPreOrderControllerInterface;
class CLPreOrderLinkController;
class CLRemoveLocalGameSheet;
class CLPreferencesController;
class CLProfileControllerInterface;
class CLSharedPreferences;
class CLUIController;
class CLUserManager;
class CLUserTitleBar;

// One object a maker made, and what it does once every object of the layout
// is made and connected (its awakeFromNib; may be empty).
template <class T>
struct CLMorvalenObject {
  std::shared_ptr<T> object;
  std::function<void()> awakeFromNib;
};

struct CLMorvalenLayout;

// A maker gets the layout made so far (the objects made before it are there
// to connect to) and the view it fills: its list's page in the main view
// container, the sidebar's place, or the preferences page (none for the game
// manager, which has no view in the main window).
template <class T>
using CLMorvalenMaker = std::function<CLMorvalenObject<T>(CLMorvalenLayout& layout, Gtk::Box* view)>;

// In the order they are made: the downloads list first (the other lists
// connect to it), My Games last (it gathers the others).
struct CLMorvalenMakers {
  CLMorvalenMaker<CLDownloadControllerInterface> downloadController;
  CLMorvalenMaker<CLProfileControllerInterface> profileController;
  CLMorvalenMaker<CLDemoControllerInterface> demoController;
  CLMorvalenMaker<CLLocalControllerInterface> localController;
  CLMorvalenMaker<CLPreOrderControllerInterface> preOrderController;
  CLMorvalenMaker<CLMetaControllerInterface> miniMetaController;
  CLMorvalenMaker<CLMetaControllerInterface> metaController;
  CLMorvalenMaker<CLCategorySource> categorySource;
  CLMorvalenMaker<CLPreferencesController> preferencesController;
  CLMorvalenMaker<CLGameManagerHook> gameManager;
  // The background update checker (no view; its sheet is in the layout file).
  CLMorvalenMaker<CLBackgroundUpdater> backgroundUpdater;
};

// The makers of the parts that are built.
CLMorvalenMakers CLStandardMorvalenMakers();

struct CLMorvalenLayout {
  CLMorvalenLayout();
  ~CLMorvalenLayout();
  CLMorvalenLayout(const CLMorvalenLayout&) = delete;
  CLMorvalenLayout& operator=(const CLMorvalenLayout&) = delete;

  CLAppDelegate* owner = nullptr;
  Glib::RefPtr<Gtk::Builder> builder;
  std::unique_ptr<CLGesturedWindow> mainWindow;
  std::unique_ptr<Gtk::Window> xStartupWindow;
  std::unique_ptr<Gtk::Window> partialDownloadConversionWindow;

  std::shared_ptr<CLUIController> uiController;
  std::shared_ptr<CLUserManager> userManager;
  std::unique_ptr<CLUserTitleBar> titleBar;
  std::shared_ptr<CLSharedPreferences> sharedPreferences;
  std::shared_ptr<CLAlertManager> alertManager;

  std::shared_ptr<CLDownloadControllerInterface> downloadController;
  std::shared_ptr<CLProfileControllerInterface> profileController;
  std::shared_ptr<CLDemoControllerInterface> demoController;
  std::shared_ptr<CLLocalControllerInterface> localController;
  std::shared_ptr<CLPreOrderControllerInterface> preOrderController;
  std::shared_ptr<CLMetaControllerInterface> miniMetaController;
  std::shared_ptr<CLMetaControllerInterface> metaController;
  std::shared_ptr<CLCategorySource> categorySource;
  std::shared_ptr<CLPreferencesController> preferencesController;
  std::shared_ptr<CLGameManagerHook> gameManager;
  std::shared_ptr<CLBackgroundUpdater> backgroundUpdater;

  // The views the makers fill (owned by the layout's widgets).
  Gtk::Box* sidebarView = nullptr;
  // The sidebar's overall-progress row, hidden until the sidebar shows it.
  Gtk::Widget* globalProgressView = nullptr;

  // What the makers made beside their controllers (table bindings, sheets,
  // helpers), kept as long as the layout and let go before its windows.
  void keep(std::shared_ptr<void> object) { kept.push_back(std::move(object)); }
  std::vector<std::shared_ptr<void>> kept;
  // Shared by the makers: the lists' keep-or-Trash sheet, and the linking of
  // hand-added games, which the pre-orders list joins.
  std::shared_ptr<CLRemoveLocalGameSheet> removeLocalGameSheet;
  std::shared_ptr<CLPreOrderLinkController> preOrderLinkController;
};

// Loads the layout with `owner` as its owner: makes every object, connects the
// outlets, registers the main window controller (and the downloads list and
// the game manager when they are made) for the lower layers, then wakes the
// account, the alert queue and the main window controller (so the web view's
// cookies and User-Agents are in place), then the makers' objects in the order
// they were made. The window stays hidden; the launch chain the controller
// queues shows it.
// Null, with a log line, when the layout cannot be loaded. Main thread only.
std::unique_ptr<CLMorvalenLayout> CLLoadMorvalenLayout(CLAppDelegate& owner, const CLMorvalenMakers& makers);
