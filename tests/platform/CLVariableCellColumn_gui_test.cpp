// The variable-cell column drawing a real tree view: each row with the cell
// the table's delegate picks, or the column's own cell when the delegate does
// not pick (or is not there, or does not adopt the protocol).
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/CLVariableCellColumn.h"
#include "tests/support/TestSupport.h"

namespace {

using platform::ui::CLVariableCellColumn;
using platform::ui::CLVariableCellColumnDelegate;

// Notes each row it draws as "<name> <row>".
class RecordingCell : public Gtk::CellRenderer {
 public:
  RecordingCell(std::string name, std::vector<std::string>& drawn)
      : Glib::ObjectBase(typeid(RecordingCell)), name_(std::move(name)), drawn_(drawn) {}
  int row = -1;

 protected:
  void render_vfunc(const Cairo::RefPtr<Cairo::Context>&, Gtk::Widget&, const Gdk::Rectangle&, const Gdk::Rectangle&,
                    Gtk::CellRendererState) override {
    drawn_.push_back(name_ + " " + std::to_string(row));
  }
  void get_preferred_width_vfunc(Gtk::Widget&, int& minimum, int& natural) const override { minimum = natural = 60; }
  void get_preferred_height_vfunc(Gtk::Widget&, int& minimum, int& natural) const override { minimum = natural = 16; }
  void get_preferred_height_for_width_vfunc(Gtk::Widget&, int, int& minimum, int& natural) const override {
    minimum = natural = 16;
  }

 private:
  std::string name_;
  std::vector<std::string>& drawn_;
};

// Picks the progress cell for row 1 and the buy cell for row 2.
class Chooser : public platform::Object, public CLVariableCellColumnDelegate {
 public:
  Chooser(Gtk::CellRenderer& progress, Gtk::CellRenderer& buy) : progress_(progress), buy_(buy) {}
  Gtk::CellRenderer* tableColumn(CLVariableCellColumn&, Gtk::TreeView&, int row) override {
    asked.push_back(row);
    if (row == 1) return &progress_;
    if (row == 2) return &buy_;
    return nullptr;
  }
  std::vector<int> asked;

 private:
  Gtk::CellRenderer& progress_;
  Gtk::CellRenderer& buy_;
};

// A delegate of the table that does not adopt the column's protocol.
class OtherDelegate : public platform::Object {};

// A three-row table whose one column is a variable-cell column with the title
// cell as its own cell.
struct Table {
  Table() {
    columns.add(index);
    store = Gtk::ListStore::create(columns);
    for (int i = 0; i < 3; ++i) (*store->append())[index] = i;
    view.set_model(store);
    column.setDataCell(title);
    column.setCellSetUp([this](Gtk::CellRenderer& cell, const Gtk::TreeModel::iterator& row) {
      static_cast<RecordingCell&>(cell).row = (*row)[index];
    });
    view.append_column(column);
    window.add(view);
    window.show_all();
  }
  ~Table() { platform::ui::setTableViewDelegate(view, nullptr); }

  // Draws the table and answers what each row was drawn with last, row by row
  // (a first drawing may go over the rows twice).
  std::vector<std::string> draw() {
    testsupport::drainMainLoop();
    drawn.clear();
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 200, 120);
    auto cr = Cairo::Context::create(surface);
    gtk_widget_draw(GTK_WIDGET(view.gobj()), cr->cobj());
    std::map<int, std::string> byRow;
    for (const std::string& entry : drawn) byRow[std::stoi(entry.substr(entry.find(' ') + 1))] = entry;
    std::vector<std::string> rows;
    for (const auto& [row, entry] : byRow) rows.push_back(entry);
    return rows;
  }

  Gtk::TreeModelColumnRecord columns;
  Gtk::TreeModelColumn<int> index;
  Glib::RefPtr<Gtk::ListStore> store;
  std::vector<std::string> drawn;
  RecordingCell title{"title", drawn}, progress{"progress", drawn}, buy{"buy", drawn};
  // The column outlives the table that holds it.
  CLVariableCellColumn column{"Title"};
  Gtk::TreeView view;
  Gtk::OffscreenWindow window;
};

class VariableCellColumnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::initGtk());
    t = std::make_unique<Table>();
    ASSERT_TRUE(
        testsupport::runMainLoopUntil([&] { return t->view.get_realized() && t->view.get_allocated_height() > 1; }));
  }
  void TearDown() override {
    t.reset();
    testsupport::drainMainLoop();
  }
  std::unique_ptr<Table> t;
};

TEST_F(VariableCellColumnTest, EachRowIsDrawnWithTheCellItsDelegatePicks) {
  auto chooser = std::make_shared<Chooser>(t->progress, t->buy);
  {
    auto other = std::make_shared<OtherDelegate>();
    struct Case {
      const char* name;
      std::shared_ptr<platform::Object> delegate;
      std::vector<std::string> expected;
    } cases[] = {
        {"no delegate", nullptr, {"title 0", "title 1", "title 2"}},
        {"a delegate without the protocol", other, {"title 0", "title 1", "title 2"}},
        {"a delegate picking rows 1 and 2", chooser, {"title 0", "progress 1", "buy 2"}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      platform::ui::setTableViewDelegate(t->view, c.delegate);
      EXPECT_EQ(t->draw(), c.expected);
    }
  }
  EXPECT_EQ(&t->column.dataCellForRow(0), &t->title);
  EXPECT_EQ(&t->column.dataCellForRow(1), &t->progress);
  EXPECT_FALSE(chooser->asked.empty());

  // The delegate is held weakly: once it is gone the column's own cell draws again.
  chooser.reset();
  EXPECT_EQ(t->draw(), (std::vector<std::string>{"title 0", "title 1", "title 2"}));
}

TEST_F(VariableCellColumnTest, AColumnOutsideATableAnswersItsOwnCell) {
  CLVariableCellColumn loose;
  EXPECT_NE(dynamic_cast<Gtk::CellRendererText*>(&loose.dataCell()), nullptr);
  EXPECT_EQ(&loose.dataCellForRow(0), &loose.dataCell());
  loose.setDataCell(t->buy);
  EXPECT_EQ(&loose.dataCellForRow(5), &t->buy);
}

}  // namespace
