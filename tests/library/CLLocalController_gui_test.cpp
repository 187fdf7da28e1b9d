// The Add Your Own sheet as a real window of a real main window: the sheet
// and its boxes for both openings, OK adding the typed game, the announced
// left mouse-downs, the help bubble (its look, its text, closed by a click
// outside, kept by a click on its button while on, and by clicks inside it),
// Browse's folder chooser on the sheet, and files dropped on the list's table.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <filesystem>

#include "library/CLAddLocalGameSheet.h"
#include "library/CLDefaultTableView.h"
#include "library/CLGameTableBinding.h"
#include "platform/ui/LeftMouseDown.h"
#include "platform/ui/SheetHost.h"
#include "tests/library/LocalListTestSupport.h"
#include "tests/support/WidgetSearch.h"

namespace fs = std::filesystem;
using platform::Value;

namespace {

// A left press and release, as the window system delivers them, on `window` at (x, y) of it.
void click(GdkWindow* window, double x, double y, bool release = true) {
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    if (type == GDK_BUTTON_RELEASE && !release) break;
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(window));
    event->button.button = 1;
    event->button.x = x;
    event->button.y = y;
    event->button.time = GDK_CURRENT_TIME;
    gdk_event_set_device(event, gdk_seat_get_pointer(seat));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

GdkRGBA colourOf(Gtk::Widget& widget, const char* property) {
  GdkRGBA* colour = nullptr;
  GtkStyleContext* context = widget.get_style_context()->gobj();
  gtk_style_context_get(context, gtk_style_context_get_state(context), property, &colour, nullptr);
  GdkRGBA out = colour ? *colour : GdkRGBA{};
  if (colour) gdk_rgba_free(colour);
  return out;
}

class AddLocalSheetTest : public listtest::LocalListTest {
 protected:
  void SetUp() override {
    LocalListTest::SetUp();
    ASSERT_TRUE(testsupport::initGtk());
    mainWindow = std::make_unique<Gtk::Window>();
    mainWindow->set_default_size(800, 600);
    mainWindow->show();
    real = std::make_shared<CLAddLocalGameSheet>(*mainWindow);
    ASSERT_TRUE(real->isLoaded());
    list->setAddLocalGameWindow(real);
    list->awakeFromNib();
    observers.add(NSLeftMouseDown, Value(), [this](const platform::Notification& n) { announced.push_back(n.object); });
  }
  void TearDown() override {
    observers.reset();
    list->setAddLocalGameWindow(nullptr);
    real.reset();
    mainWindow.reset();
    testsupport::drainMainLoop();
    LocalListTest::TearDown();
  }
  platform::ui::SheetHost& host() { return platform::ui::SheetHost::forWindow(*mainWindow); }
  bool shownAndDrawn(Gtk::Widget& widget) {
    return testsupport::runMainLoopUntil([&] {
      return widget.get_mapped() && widget.get_allocated_width() > 1 && widget.get_window() &&
             widget.get_window()->is_viewable();
    });
  }
  // Opens the sheet from the button and waits until it is on screen.
  void openSheet() {
    list->onActionAddLocalGame(Value());
    ASSERT_TRUE(shownAndDrawn(*real->helpButton()));
  }
  // The help button's centre in the sheet window's coordinates.
  std::pair<double, double> helpButtonCentre() {
    int x = 0, y = 0;
    real->helpButton()->translate_coordinates(*real->window(), 0, 0, x, y);
    return {x + real->helpButton()->get_allocated_width() / 2.0, y + real->helpButton()->get_allocated_height() / 2.0};
  }

  std::unique_ptr<Gtk::Window> mainWindow;
  std::shared_ptr<CLAddLocalGameSheet> real;
  std::vector<Value> announced;
};

TEST_F(AddLocalSheetTest, TheSheetShowsTheBoxOfItsOpeningAndOKAddsTheTypedGame) {
  signIn();
  CLGameRef cloud = accountGame("1001", "Harbour Lights", "Puzzle");
  preOrders->setItems({cloud});
  openSheet();
  EXPECT_EQ(host().sheet(), real->window()->gobj());
  EXPECT_EQ(real->window()->get_transient_for(), mainWindow.get());
  Gtk::CheckButton* later = real->checkBox(CLAddLocalLinkBox::LocalToCloud);
  Gtk::CheckButton* found = real->checkBox(CLAddLocalLinkBox::CloudToLocal);
  EXPECT_TRUE(later->get_mapped());
  EXPECT_TRUE(later->get_sensitive());
  EXPECT_FALSE(later->get_active());
  EXPECT_FALSE(found->get_visible());

  real->titleEntry()->set_text("My Harbour");
  real->genreEntry()->set_text("Boats");
  real->pathEntry()->set_text(makeApp("Harbour Lights"));
  real->okButton()->clicked();
  EXPECT_FALSE(real->window()->get_visible());
  EXPECT_FALSE(host().hasSheet());
  ASSERT_EQ(list->countItems(), 1u);
  EXPECT_EQ(list->copyItems()[0]->title(), "My Harbour");
  EXPECT_EQ(list->copyItems()[0]->categoryName(), "Boats");

  // For the account game: filled in, the box ticked and fixed, the other one gone.
  list->addLocalGameWithCloudProductDict(cloud);
  ASSERT_TRUE(shownAndDrawn(*found));
  EXPECT_EQ(real->titleEntry()->get_text(), "Harbour Lights");
  EXPECT_EQ(real->genreEntry()->get_text(), "Puzzle");
  EXPECT_EQ(real->pathEntry()->get_text(), "");
  EXPECT_TRUE(found->get_active());
  EXPECT_FALSE(found->get_sensitive());
  EXPECT_FALSE(later->get_visible());
  real->cancelButton()->clicked();
  EXPECT_FALSE(real->window()->get_visible());
  EXPECT_EQ(list->countItems(), 1u);
}

TEST_F(AddLocalSheetTest, TheSheetAnnouncesLeftMouseDownsBeforeItsWidgetsHearThem) {
  openSheet();
  std::vector<std::string> heard;
  observers.add(NSLeftMouseDown, Value(), [&](const platform::Notification&) { heard.push_back("announced"); });
  auto pressed = real->titleEntry()->signal_button_press_event().connect(
      [&](GdkEventButton*) {
        heard.push_back("entry");
        return false;
      },
      false);
  announced.clear();
  click(real->window()->get_window()->gobj(), 10, 10);
  ASSERT_EQ(announced.size(), 1u);
  auto event = announced[0].objectAs<platform::ui::LeftMouseDownEvent>();
  ASSERT_TRUE(event);
  EXPECT_EQ(event->window, real->window()->gobj());
  EXPECT_EQ(event->x, 10);
  EXPECT_EQ(event->clickCount, 1);

  // A press on the title field is announced first, then the field gets it.
  heard.clear();
  int x = 0, y = 0;
  real->titleEntry()->translate_coordinates(*real->window(), 4, 4, x, y);
  click(real->window()->get_window()->gobj(), x, y);
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.front(), "announced");
  pressed.disconnect();
}

TEST_F(AddLocalSheetTest, TheHelpBubbleLooksAsItShouldAndClosesOnAClickOutside) {
  openSheet();
  real->helpButton()->set_active(true);
  Gtk::Popover* bubble = real->helpBubble();
  ASSERT_TRUE(shownAndDrawn(*bubble));
  EXPECT_EQ(bubble->get_relative_to(), real->helpButton());
  EXPECT_EQ(bubble->get_position(), Gtk::POS_BOTTOM);
  EXPECT_FALSE(bubble->get_modal());
  Gdk::Rectangle pointing;
  bubble->get_pointing_to(pointing);
  EXPECT_EQ(pointing.get_x(), real->helpButton()->get_allocated_width() / 2);
  EXPECT_EQ(pointing.get_y(), real->helpButton()->get_allocated_height() / 2);
  EXPECT_EQ(pointing.get_height(), 8);
  // Below the button: the bubble's own window starts under its centre.
  int bubbleX = 0, bubbleY = 0, sheetX = 0, sheetY = 0, buttonX = 0, buttonY = 0;
  bubble->get_window()->get_origin(bubbleX, bubbleY);
  real->window()->get_window()->get_origin(sheetX, sheetY);
  real->helpButton()->translate_coordinates(*real->window(), 0, 0, buttonX, buttonY);
  EXPECT_GT(bubbleY - sheetY, buttonY + real->helpButton()->get_allocated_height() / 2);

  // The text, white in the bubble's font, all of it shown.
  Gtk::TextView* text = real->helpTextView();
  EXPECT_EQ(text->get_buffer()->get_text(), CLLocalController::kHelpText);
  EXPECT_FALSE(text->get_editable());
  const GdkRGBA white = colourOf(*text, "color");
  EXPECT_DOUBLE_EQ(white.red + white.green + white.blue + white.alpha, 4.0);
  Gtk::TextIter last = text->get_buffer()->end();
  int lineY = 0, lineHeight = 0;
  text->get_line_yrange(last, lineY, lineHeight);
  EXPECT_GT(lineY, lineHeight);
  EXPECT_LE(lineY + lineHeight + 22, text->get_allocated_height());
  // The bubble is as tall as the text with its margins of 11 above and below.
  int width = 0, height = 0;
  real->helpView()->get_size_request(width, height);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, lineY + lineHeight + 22);
  EXPECT_EQ(real->helpView()->get_allocated_height(), height);

  // Its colours and corners.
  const GdkRGBA background = colourOf(*bubble, "background-color");
  EXPECT_NEAR(background.red * 255, 26, 0.5);
  EXPECT_NEAR(background.alpha * 255, 192, 0.5);
  const GdkRGBA border = colourOf(*bubble, "border-top-color");
  EXPECT_DOUBLE_EQ(border.red + border.green + border.blue + border.alpha, 4.0);
  Gtk::Border borderWidth = bubble->get_style_context()->get_border(bubble->get_style_context()->get_state());
  EXPECT_EQ(borderWidth.get_top(), 2);
  EXPECT_EQ(borderWidth.get_left(), 2);
  int radius = 0;
  gtk_style_context_get(bubble->get_style_context()->gobj(), gtk_style_context_get_state(bubble->get_style_context()->gobj()),
                        GTK_STYLE_PROPERTY_BORDER_RADIUS, &radius, nullptr);
  EXPECT_EQ(radius, 8);

  // A click inside the bubble is its own window's: not announced, not closed.
  announced.clear();
  click(bubble->get_window()->gobj(), 20, 30);
  EXPECT_TRUE(announced.empty());
  EXPECT_TRUE(bubble->get_visible());

  // A click on the title field closes it and sets the button off.
  int x = 0, y = 0;
  real->titleEntry()->translate_coordinates(*real->window(), 4, 4, x, y);
  click(real->window()->get_window()->gobj(), x, y);
  EXPECT_EQ(announced.size(), 1u);
  EXPECT_FALSE(bubble->get_visible());
  EXPECT_FALSE(real->helpButton()->get_active());

  // So does any click in the main window.
  real->helpButton()->set_active(true);
  ASSERT_TRUE(bubble->get_visible());
  platform::NotificationCenter::defaultCenter().post(
      NSLeftMouseDown, Value(std::make_shared<platform::ui::LeftMouseDownEvent>(mainWindow->gobj(), 5, 5, 1, 0)));
  EXPECT_FALSE(bubble->get_visible());
  real->cancelButton()->clicked();
}

TEST_F(AddLocalSheetTest, AClickOnTheHelpButtonWhileOnIsLeftToTheButton) {
  openSheet();
  real->helpButton()->set_active(true);
  ASSERT_TRUE(real->helpBubble()->get_visible());
  // The press on the button is announced with a point inside it, and the
  // bubble stays for the button's own action.
  announced.clear();
  GdkWindow* target = gtk_button_get_event_window(GTK_BUTTON(real->helpButton()->gobj()));
  ASSERT_NE(target, nullptr);
  click(target, 3, 3, false);
  ASSERT_EQ(announced.size(), 1u);
  EXPECT_TRUE(real->isClickOnHelpButtonThatIsOn(announced[0]));
  EXPECT_TRUE(real->helpBubble()->get_visible());
  const auto [cx, cy] = helpButtonCentre();
  platform::NotificationCenter::defaultCenter().post(
      NSLeftMouseDown, Value(std::make_shared<platform::ui::LeftMouseDownEvent>(real->window()->gobj(), cx, cy, 1, 0)));
  EXPECT_TRUE(real->helpBubble()->get_visible());
  // The button's action turns it off, and the bubble goes.
  real->helpButton()->set_active(false);
  EXPECT_FALSE(real->helpBubble()->get_visible());
  // Off, a click on it is no longer the button's: the bubble is not shown to keep.
  EXPECT_FALSE(real->isClickOnHelpButtonThatIsOn(
      Value(std::make_shared<platform::ui::LeftMouseDownEvent>(real->window()->gobj(), cx, cy, 1, 0))));
  real->cancelButton()->clicked();
}

TEST_F(AddLocalSheetTest, BrowseIsAFolderChooserOnTheSheetThatTakesOnlyApplications) {
  const std::string app = makeApp("Sky Pilot");
  openSheet();
  real->browseButton()->clicked();
  CLLocatePanelSheet* browse = real->browseSheet();
  ASSERT_NE(browse, nullptr);
  Gtk::FileChooserDialog* panel = browse->currentPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(platform::ui::SheetHost::forWindow(*real->window()).sheet(), GTK_WINDOW(panel->gobj()));
  EXPECT_EQ(panel->get_title(), "Add To My Games");
  EXPECT_EQ(panel->get_action(), Gtk::FILE_CHOOSER_ACTION_SELECT_FOLDER);
  auto* select = dynamic_cast<Gtk::Button*>(panel->get_widget_for_response(Gtk::RESPONSE_OK));
  ASSERT_NE(select, nullptr);
  EXPECT_EQ(select->get_label(), "Select");
  panel->select_filename(app);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return panel->get_filename() == app; }));
  EXPECT_TRUE(select->get_sensitive());
  panel->response(Gtk::RESPONSE_OK);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return real->pathEntry()->get_text() == app; }));
  EXPECT_EQ(real->titleEntry()->get_text(), "Sky Pilot");
  // The sheet is still up for OK.
  EXPECT_TRUE(real->window()->get_visible());
  real->okButton()->clicked();
  ASSERT_EQ(list->countItems(), 1u);
  EXPECT_EQ(list->copyItems()[0]->appPath(), app);
}

TEST_F(AddLocalSheetTest, FilesDroppedOnTheTableComeInAsGames) {
  auto* view = Gtk::manage(new CLDefaultTableView());
  mainWindow->add(*view);
  view->show();
  auto binding = CLGameTableBinding::bind(*view, list);
  const std::string harbour = makeApp("Harbour Lights");
  const std::string folder = tempPath("Games", true);
  makeApp("Sky Pilot", false, "Games/Sky");
  gchar* first = g_filename_to_uri(harbour.c_str(), nullptr, nullptr);
  gchar* second = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
  const std::string uris = std::string(first) + "\r\n" + second + "\r\n";
  g_free(first);
  g_free(second);
  EXPECT_TRUE(binding->dropReceived({"text/uri-list"}, "text/uri-list", uris, 5, 5));
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return !list->isSearchingDroppedFolders(); }));
  EXPECT_EQ(titles(), (std::vector<std::string>{"Sky Pilot", "Harbour Lights"}));
  EXPECT_EQ(static_cast<int>(view->get_model()->children().size()), 2);
}

}  // namespace
