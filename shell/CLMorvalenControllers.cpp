// The makers of the main window layout's controllers: the game library's lists
// with their tables and sheets, and the sidebar. Each maker puts its table into
// the page it is given and connects its list to the lists made before it; the
// lists made earlier get their outlets to the later ones here too, as the
// layout's connections are all in place before anything wakes.
// A controller without a maker is null: its page stays empty and the main
// window controller passes over its calls.
#include <gtkmm.h>

#include <memory>

#include "core/CLUIControllerHook.h"
#include "library/CLAddLocalGameSheet.h"
#include "library/CLDemoController.h"
#include "library/CLDownloadController.h"
#include "library/CLDownloadTableBinding.h"
#include "library/CLGameTableBinding.h"
#include "library/CLLocalController.h"
#include "library/CLLocatePanelSheet.h"
#include "library/CLMetaController.h"
#include "library/CLMultipleBinarySheet.h"
#include "library/CLMultipleBinaryTableViewController.h"
#include "library/CLPreOrderController.h"
#include "library/CLPreOrderLinkController.h"
#include "library/CLPreOrderLinkSheet.h"
#include "library/CLProfileController.h"
#include "library/CLRemoveLocalGameSheet.h"
#include "library/CLSteamDownloadSheet.h"
#include "library/CLSteamDownloader.h"
#include "platform/DiskImage.h"
#include "platform/Value.h"
#include "platform/ui/AlertSheetPresenter.h"
#include "shell/CLBackgroundUpdater.h"
#include "shell/CLCategorySource.h"
#include "shell/CLCategorySourceTables.h"
#include "shell/CLGesturedWindow.h"
#include "shell/CLMorvalenLayout.h"
#include "shell/CLPreferencesController.h"
#include "shell/CLUIController.h"

namespace {

// A list's table, scrolling inside its page; the page's widgets own it.
CLDefaultTableView& tableInPage(Gtk::Box& page) {
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
  scroller->set_hexpand(true);
  scroller->set_vexpand(true);
  auto* table = Gtk::make_managed<CLDefaultTableView>();
  scroller->add(*table);
  page.pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  scroller->show_all();
  return *table;
}

template <class T, class Interface>
std::shared_ptr<T> as(const std::shared_ptr<Interface>& object) {
  return std::dynamic_pointer_cast<T>(object);
}

// The lists of games share the main window's keep-or-Trash sheet.
std::shared_ptr<CLRemoveLocalGameSheet> removeSheet(CLMorvalenLayout& layout) {
  if (!layout.removeLocalGameSheet)
    layout.removeLocalGameSheet = std::make_shared<CLRemoveLocalGameSheet>(*layout.mainWindow);
  return layout.removeLocalGameSheet;
}

// What every game list gets from the layout: its table, the downloads list,
// the main window controller and the keep-or-Trash sheet.
template <class List>
void connectGameList(CLMorvalenLayout& layout, Gtk::Box* page, const std::shared_ptr<List>& list) {
  layout.keep(CLGameTableBinding::bind(tableInPage(*page), list));
  list->setDownloadController(layout.downloadController);
  list->setUIController(layout.uiController);
  list->setRemoveLocalGameWindow(removeSheet(layout));
}

// My Games and Mini My Games gather the other lists.
template <class List>
CLMorvalenObject<CLMetaControllerInterface> makeMetaList(CLMorvalenLayout& layout, Gtk::Box* page) {
  auto list = std::make_shared<List>();
  list->setProfileController(layout.profileController);
  list->setDemoController(layout.demoController);
  list->setPreOrderController(layout.preOrderController);
  list->setLocalController(layout.localController);
  list->setUIController(layout.uiController);
  layout.keep(CLGameTableBinding::bind(tableInPage(*page), list));
  return {list, [list] { list->awakeFromNib(); }};
}

}  // namespace

CLMorvalenMakers CLStandardMorvalenMakers() {
  CLMorvalenMakers makers;
  makers.backgroundUpdater = CLBackgroundUpdaterMaker();

  makers.downloadController = [](CLMorvalenLayout& layout, Gtk::Box* page) {
    auto list = std::make_shared<CLDownloadController>();
    layout.keep(CLDownloadTableBinding::bindDownloadsTable(tableInPage(*page), list));
    // The overall-progress row sits at the foot of the sidebar (the sidebar
    // carries it into its sliding row when it is made).
    auto* progress = Gtk::make_managed<Gtk::TreeView>();
    progress->set_headers_visible(false);
    layout.sidebarView->pack_end(*progress, Gtk::PACK_SHRINK);
    layout.globalProgressView = progress;
    layout.keep(CLDownloadTableBinding::bindGlobalProgressTable(*progress, list));
    return CLMorvalenObject<CLDownloadControllerInterface>{list, [list] {
                                                             // Mount folders a crash or a cut-short quit left
                                                             // behind go before any install can start.
                                                             platform::DiskImage::sweepLeftovers();
                                                             list->awakeFromNib();
                                                           }};
  };

  makers.profileController = [](CLMorvalenLayout& layout, Gtk::Box* page) {
    auto list = std::make_shared<CLProfileController>();
    connectGameList(layout, page, list);
    list->setLocatePanel(std::make_shared<CLLocatePanelSheet>(*layout.mainWindow));
    // The chooser of a game with several applications, as a sheet of the main window.
    auto chooser = std::make_shared<CLMultipleBinaryTableViewController>();
    chooser->setProfileController(list);
    auto sheet = CLMultipleBinarySheet::create(*layout.mainWindow, chooser);
    layout.uiController->mMultipleBinaryWindow = &sheet->window();
    list->setMultipleBinaryController(chooser);
    layout.keep(chooser);
    layout.keep(sheet);
    if (auto downloads = as<CLDownloadController>(layout.downloadController)) downloads->setProfileController(list);
    return CLMorvalenObject<CLProfileControllerInterface>{list, [list] { list->awakeFromNib(); }};
  };

  makers.demoController = [](CLMorvalenLayout& layout, Gtk::Box* page) {
    auto list = std::make_shared<CLDemoController>();
    connectGameList(layout, page, list);
    list->setProfileController(layout.profileController);
    if (auto purchases = as<CLProfileController>(layout.profileController)) purchases->setDemoController(list);
    if (auto downloads = as<CLDownloadController>(layout.downloadController)) downloads->setDemoController(list);
    return CLMorvalenObject<CLDemoControllerInterface>{list, [list] { list->awakeFromNib(); }};
  };

  makers.localController = [](CLMorvalenLayout& layout, Gtk::Box* page) {
    auto list = std::make_shared<CLLocalController>();
    connectGameList(layout, page, list);
    list->setProfileController(layout.profileController);
    list->setDemoController(layout.demoController);
    list->setAddLocalGameWindow(std::make_shared<CLAddLocalGameSheet>(*layout.mainWindow));
    // Linking hand-added games to account games, with its sheet.
    auto link = std::make_shared<CLPreOrderLinkController>();
    link->setLocalController(list);
    list->setPreOrderLinkController(link);
    auto linkSheet = std::make_shared<CLPreOrderLinkSheet>(*layout.mainWindow);
    linkSheet->connect(link);
    layout.keep(link);
    layout.keep(linkSheet);
    layout.preOrderLinkController = link;
    if (auto downloads = as<CLDownloadController>(layout.downloadController)) downloads->setLocalController(list);
    std::weak_ptr<CLLocalController> weak = list;
    layout.uiController->mAddLocalGames->signal_clicked().connect([weak] {
      if (auto local = weak.lock()) local->onActionAddLocalGame(platform::Value());
    });
    return CLMorvalenObject<CLLocalControllerInterface>{list, [list] { list->awakeFromNib(); }};
  };

  makers.preOrderController = [](CLMorvalenLayout& layout, Gtk::Box* page) {
    auto list = std::make_shared<CLPreOrderController>();
    layout.keep(CLGameTableBinding::bind(tableInPage(*page), list));
    list->setUIController(layout.uiController);
    list->setProfileController(layout.profileController);
    list->setDemoController(layout.demoController);
    list->setLocalController(layout.localController);
    list->setDownloadController(layout.downloadController);
    if (auto purchases = as<CLProfileController>(layout.profileController)) purchases->setPreOrderController(list);
    if (auto local = as<CLLocalController>(layout.localController)) local->setPreOrderController(list);
    if (layout.preOrderLinkController) layout.preOrderLinkController->setPreOrderController(list);
    // Account games of the Steam and Origin clients play through one launcher;
    // its questions and its progress are sheets of the main window.
    auto presenter = std::make_shared<platform::ui::AlertSheetPresenter>(*layout.mainWindow);
    auto launcher = CLSteamDownloader::create();
    launcher->setParentWindow(presenter.get());
    layout.keep(CLSteamDownloadSheet::create(*layout.mainWindow, launcher));
    layout.keep(launcher);
    layout.keep(presenter);
    list->setSteamDownloader(launcher);
    return CLMorvalenObject<CLPreOrderControllerInterface>{list, [list] { list->awakeFromNib(); }};
  };

  makers.miniMetaController = makeMetaList<CLMiniMetaController>;
  makers.metaController = makeMetaList<CLMetaController>;

  makers.categorySource = [](CLMorvalenLayout& layout, Gtk::Box* place) {
    auto source = CLCategorySource::create();
    auto tables = CLSidebarTables::create(*place, source, layout.mainWindow.get());
    layout.keep(tables);
    source->setUIController(layout.uiController);
    source->setProfileController(layout.profileController);
    source->setDemoController(layout.demoController);
    source->setDownloadController(layout.downloadController);
    if (Gtk::Widget* progress = layout.globalProgressView) tables->carryGlobalProgressRow(*progress);
    if (auto downloads = as<CLDownloadController>(layout.downloadController)) downloads->setCategorySource(source);
    return CLMorvalenObject<CLCategorySource>{source, [source] { source->awakeFromNib(); }};
  };

  makers.preferencesController = CLMakePreferencesController;
  return makers;
}
