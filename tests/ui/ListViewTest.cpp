// The list view as the shredder's lists use it: rows with texts and data
// objects, and header-click sorting on and off, driven by real mouse clicks
// on the header.

#include "XNimbra.VCL.Lists.h"

#include "Platform.Exceptions.h"
#include "XCore.Classes.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

// Counts its destructions; a framework object, freed through Free.
class TRowData : public TXPersistent {
public:
    TRowData(int& freed, int number) : FFreed(freed), Number(number) {}
    ~TRowData() override { ++FFreed; }

    int& FFreed;
    int Number;
};

// A plain object, freed by delete.
class TPlainData : public TObject {
public:
    explicit TPlainData(int& freed) : FFreed(freed) {}
    ~TPlainData() override { ++FFreed; }

private:
    int& FFreed;
};

int CompareCaptions(const TXListItem* a, const TXListItem* b, int32_t key) {
    return a->Caption().compare(b->Caption()) * SortKeyFactor(key);
}

std::vector<int32_t> GKeys;
int CompareNumbersRecordingKeys(const TXListItem* a, const TXListItem* b, int32_t key) {
    GKeys.push_back(key);
    const int x = static_cast<TRowData*>(a->Data())->Number;
    const int y = static_cast<TRowData*>(b->Data())->Number;
    return (x < y ? -1 : x > y ? 1 : 0) * SortKeyFactor(key);
}

int CompareRaising(const TXListItem*, const TXListItem*, int32_t) {
    throw EInvalidOperation("cannot compare");
}

class TClickRecorder : public TObject {
public:
    void Clicked(TObject*, int column) { Columns.push_back(column); }
    std::vector<int> Columns;
};

// A shown list view with the columns Path, Name, Size and the rows "c", "a",
// "b" (numbers 2, 3, 1), each owning a counted data object.
class ListViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        View = std::make_unique<TXListView>();
        View->AddColumn("Path", 80);
        View->AddColumn("Name", 80);
        View->AddColumn("Size", 80);
        View->resize(300, 200);
        View->OnColumnClick = MethodOf<&TClickRecorder::Clicked>(&Clicks);
        Add("c", 2);
        Add("a", 3);
        Add("b", 1);
        View->show();
    }

    TXListItem* Add(const std::string& caption, int number) {
        return View->AddItem({caption, caption + ".txt"}, new TRowData(Freed, number));
    }

    // Column sorting on, with one comparison function per column, in order.
    void SortBy(std::initializer_list<TXListViewCompare> compares) {
        View->SetColumnSort(true);
        for (TXListViewCompare compare : compares)
            View->SortCollection()->AddCompare(compare);
    }

    std::vector<std::string> Captions() const {
        std::vector<std::string> captions;
        for (int i = 0; i < View->ItemCount(); ++i)
            captions.push_back(View->Item(i)->Caption());
        return captions;
    }

    std::vector<int> Images() const {
        std::vector<int> images;
        for (int column = 0; column < View->ColumnCount(); ++column)
            images.push_back(View->ColumnImageIndex(column));
        return images;
    }

    // The sort state, the header images and the row order, all at once.
    void ExpectSorted(int column, TXSortDirection direction, const std::vector<int>& images,
                      const std::vector<std::string>& order) const {
        EXPECT_EQ(View->SortColumn(), column);
        EXPECT_EQ(View->SortDirection(), direction);
        EXPECT_EQ(Images(), images);
        EXPECT_EQ(Captions(), order);
    }

    // A left click on the header section of column, as the user makes it.
    void ClickHeader(int column) {
        QHeaderView* header = View->header();
        const QPoint point(header->sectionViewportPosition(column) +
                               header->sectionSize(column) / 2,
                           header->height() / 2);
        const QPointF global = header->viewport()->mapToGlobal(QPointF(point));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(point), global, Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(header->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(point), global, Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(header->viewport(), &release);
    }

    int Freed = 0;
    TClickRecorder Clicks;
    std::unique_ptr<TXListView> View;
};

using D = TXSortDirection;
constexpr int N = TXCustomListView::ImageNone;
constexpr int Up = TXCustomListView::ImageAscending;
constexpr int Down = TXCustomListView::ImageDescending;

TEST_F(ListViewTest, ColumnSortOffKeepsInsertionOrderOnHeaderClicks) {
    View->SortCollection()->AddCompare(&CompareCaptions);
    for (int click = 0; click < 3; ++click) {
        ClickHeader(0);
        ClickHeader(1);
    }

    EXPECT_EQ(Captions(), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(Images(), (std::vector<int>{N, N, N}));
    EXPECT_EQ(View->SortDirection(), D::sdNone);
    // The click itself is still told.
    EXPECT_EQ(Clicks.Columns, (std::vector<int>{0, 1, 0, 1, 0, 1}));
}

TEST_F(ListViewTest, HeaderClicksCycleTheDirectionAndNoneRestoresTheBaseOrder) {
    SortBy({&CompareCaptions});
    struct TStep {
        D Direction;
        std::vector<int> Images;
        std::vector<std::string> Order;
    };
    const std::vector<TStep> steps = {
        {D::sdAscending, {Up, N, N}, {"a", "b", "c"}},
        {D::sdDescending, {Down, N, N}, {"c", "b", "a"}},
        {D::sdNone, {N, N, N}, {"c", "a", "b"}},
        {D::sdAscending, {Up, N, N}, {"a", "b", "c"}},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        ClickHeader(0);
        ExpectSorted(0, steps[i].Direction, steps[i].Images, steps[i].Order);
    }
    EXPECT_EQ(Clicks.Columns.size(), steps.size());
}

TEST_F(ListViewTest, TheColumnsFunctionGetsTheColumnAndDirectionInItsKey) {
    SortBy({&CompareCaptions, &CompareNumbersRecordingKeys});

    GKeys.clear();
    ClickHeader(1);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"b", "c", "a"}));
    ASSERT_FALSE(GKeys.empty());
    EXPECT_EQ(SortKeyColumn(GKeys.front()), 1);
    EXPECT_EQ(SortKeyFactor(GKeys.front()), 1);

    GKeys.clear();
    ClickHeader(1);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"a", "c", "b"}));
    ASSERT_FALSE(GKeys.empty());
    EXPECT_EQ(SortKeyColumn(GKeys.front()), 1);
    EXPECT_EQ(SortKeyFactor(GKeys.front()), -1);
}

TEST_F(ListViewTest, ANewSortColumnStartsAscending) {
    SortBy({&CompareCaptions, &CompareNumbersRecordingKeys});

    ClickHeader(0);
    ClickHeader(0);
    ClickHeader(1);

    ExpectSorted(1, D::sdAscending, {N, Up, N}, {"b", "c", "a"});
}

TEST_F(ListViewTest, ColumnsWithoutAFunctionOrSortItemLeaveTheRowsAlone) {
    SortBy({&CompareCaptions, nullptr});
    ClickHeader(0);

    // Column 1 has an item but no function: the direction moves, the rows stay.
    ClickHeader(1);
    ExpectSorted(1, D::sdAscending, {N, Up, N}, {"a", "b", "c"});

    // Column 2 has no sort item: nothing of the sort changes.
    ClickHeader(2);
    ExpectSorted(1, D::sdAscending, {N, Up, N}, {"a", "b", "c"});
    EXPECT_EQ(Clicks.Columns, (std::vector<int>{0, 1, 2}));
}

TEST_F(ListViewTest, SwitchingColumnSortResetsTheSortState) {
    SortBy({&CompareCaptions});
    ClickHeader(0);

    View->SetColumnSort(false);
    EXPECT_EQ(View->SortDirection(), D::sdNone);
    EXPECT_EQ(View->SortColumn(), 0);
    EXPECT_EQ(Images(), (std::vector<int>{N, N, N}));

    View->SetColumnSort(true);
    ClickHeader(0);
    EXPECT_EQ(View->SortDirection(), D::sdAscending);
}

TEST_F(ListViewTest, SortingKeepsTheSelectionAndDataWithTheirRows) {
    View->SetMultiSelect(true);
    SortBy({&CompareCaptions});
    View->SetSelected(0, true); // "c"
    View->SetSelected(1, true); // "a"

    ClickHeader(0);

    EXPECT_EQ(Captions(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(View->SelectedIndexes(), (std::vector<int>{0, 2}));
    EXPECT_EQ(static_cast<TRowData*>(View->Item(0)->Data())->Number, 3);
    EXPECT_EQ(View->Item(2)->Text(1), "c.txt");
}

TEST_F(ListViewTest, ARaisingComparisonReachesTheCallerAndKeepsEveryRow) {
    SortBy({&CompareRaising});

    EXPECT_THROW(View->ColumnClick(0), EInvalidOperation);

    EXPECT_EQ(View->ItemCount(), 3);
    EXPECT_EQ(Freed, 0);
    ClickHeader(0); // from a real click it never crosses Qt's event loop
    EXPECT_EQ(View->ItemCount(), 3);
}

TEST_F(ListViewTest, SingleSelectionKeepsOneSelectedRow) {
    View->SetSelected(0, true);
    View->SetSelected(2, true);
    EXPECT_EQ(View->SelectedIndexes(), (std::vector<int>{2}));

    View->SetMultiSelect(true);
    View->SetSelected(0, true);
    EXPECT_EQ(View->SelectedIndexes(), (std::vector<int>{0, 2}));
    EXPECT_EQ(View->SelectedCount(), 2);
}

TEST_F(ListViewTest, RowsAreFoundAndTheirCellsUpdated) {
    TObject* data = View->Item(1)->Data();

    EXPECT_EQ(View->IndexOfData(data), 1);
    EXPECT_EQ(View->IndexOfCaption("b"), 2);
    EXPECT_EQ(View->IndexOfCaption("zzz"), -1);
    EXPECT_EQ(View->IndexOfData(nullptr), -1);

    View->SetCellText(1, 2, "Shredded");
    EXPECT_EQ(View->Item(1)->Text(2), "Shredded");
    EXPECT_EQ(View->Item(1)->Text(1), "a.txt");

    EXPECT_THROW((void)View->Item(3), EArgumentOutOfRangeException);
    EXPECT_THROW(View->SetCellText(-1, 0, "x"), EArgumentOutOfRangeException);
    EXPECT_THROW(View->DeleteItem(3), EArgumentOutOfRangeException);
}

TEST_F(ListViewTest, DeletedRowsFreeTheirOwnedObjects) {
    View->DeleteItem(1);
    EXPECT_EQ(Freed, 1);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"c", "b"}));

    View->Clear();
    EXPECT_EQ(Freed, 3);
    EXPECT_EQ(View->ItemCount(), 0);

    Add("d", 4);
    View.reset();
    EXPECT_EQ(Freed, 4);
}

// Many rows at once: appended after the rows already there, in order, with
// their texts and data, owned as AddItem owns them, and in the base order.
TEST_F(ListViewTest, AddItemsAppendsEveryRowInOrder) {
    std::vector<TXListView::TXNewRow> rows;
    for (int i = 1; i <= 3; ++i)
        rows.push_back({{"row" + std::to_string(i), "name" + std::to_string(i)},
                        new TRowData(Freed, i),
                        i != 2});
    auto* notOwned = rows[1].Data;
    View->AddItems(rows);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"c", "a", "b", "row1", "row2", "row3"}));
    EXPECT_EQ(View->Item(5)->Text(1), "name3");
    EXPECT_EQ(View->Item(4)->Data(), notOwned);
    EXPECT_FALSE(View->Item(4)->OwnsData());
    EXPECT_LT(View->Item(2)->BaseOrder(), View->Item(3)->BaseOrder());
    View->Clear();
    EXPECT_EQ(Freed, 5); // the fixture's three and the two owned rows
    delete notOwned;
}

TEST_F(ListViewTest, RowsWithoutOwnershipLeaveTheirObjectsAlone) {
    int plainFreed = 0;
    auto shared = std::make_unique<TPlainData>(plainFreed);
    View->AddItem({"log"}, shared.get(), false);
    View->AddItem({"owned"}, new TPlainData(plainFreed));

    View->DeleteItem(3);
    View->Clear();

    EXPECT_EQ(plainFreed, 1);
    // Replacing a row's object frees only an owned one.
    TXListItem* row = Add("e", 5);
    row->SetData(shared.get(), false);
    EXPECT_EQ(Freed, 4);
    View.reset();
    EXPECT_EQ(plainFreed, 1);
}

TEST_F(ListViewTest, OnlyCaptionsAreEditedAndOnlyWhenNotReadOnly) {
    struct TCase {
        bool ReadOnly;
        int Column;
        bool Edits;
    };
    // The editing case last: its editor stays open.
    for (const TCase& c : {TCase{true, 0, false}, TCase{false, 1, false}, TCase{false, 0, true}}) {
        SCOPED_TRACE(testing::Message() << "read-only " << c.ReadOnly << " column " << c.Column);
        View->SetReadOnly(c.ReadOnly);
        View->editItem(View->Item(0), c.Column);
        // An open editor is a line edit on the view's viewport.
        EXPECT_EQ(!View->viewport()->findChildren<QLineEdit*>().isEmpty(), c.Edits);
    }
}

} // namespace

namespace {

// Forms set their controls by published property, through the TObject part
// of a class that is a Qt widget first.
TEST(ListView, FormsSetItByItsPublishedProperties) {
    TXListView view;
    SetOrdProp(&view, "ColumnSort", 1);
    SetOrdProp(&view, "MultiSelect", 1);

    EXPECT_TRUE(view.ColumnSort());
    EXPECT_TRUE(view.MultiSelect());
    EXPECT_EQ(view.selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(GetOrdProp(&view, "ReadOnly"), 0);
}

} // namespace

// Widths come in pixels of the 8-point design font: a font with wider
// letters widens the columns in proportion, a narrower one keeps them as
// designed.
TEST(ListView, ColumnWidthsFollowTheWidthOfTheFontsLetters) {
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    for (const int points : {4, 8, 12, 24}) {
        TXListView view;
        QFont font = view.font();
        font.setPointSize(points);
        view.setFont(font);
        view.AddColumn("Status", 260);
        const double letter = QFontMetricsF(font).horizontalAdvance(letters) / letters.size();
        const double expected = 260 * std::max(1.0, letter / 5.0);
        EXPECT_NEAR(view.columnWidth(0), expected, 1.0) << points;
        EXPECT_GE(view.columnWidth(0), 260) << points;
        EXPECT_EQ(view.ScaledWidth(100),
                  static_cast<int>(std::ceil(100 * std::max(1.0, letter / 5.0))));
    }
}

TEST_F(ListViewTest, CtrlCCopiesTheSelectedRowsAsTabSeparatedLines) {
    View->SetMultiSelect(true);
    View->SetSelected(0, true);
    View->SetSelected(2, true);
    QApplication::clipboard()->setText("before");
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QCoreApplication::sendEvent(View.get(), &copy);
    EXPECT_TRUE(copy.isAccepted());
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "c\tc.txt\t\nb\tb.txt\t\n");

    View->clearSelection(); // nothing selected: the clipboard stays as it was
    QApplication::clipboard()->setText("kept");
    QKeyEvent again(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QCoreApplication::sendEvent(View.get(), &again);
    EXPECT_EQ(QApplication::clipboard()->text(), "kept");
}

// The list never drags its rows out nor takes drops of its own.
TEST_F(ListViewTest, TheListHasNoDragAndDropOfItsOwn) {
    EXPECT_FALSE(View->dragEnabled());
    EXPECT_EQ(View->dragDropMode(), QAbstractItemView::NoDragDrop);
    EXPECT_FALSE(View->acceptDrops());
    EXPECT_FALSE(View->viewport()->acceptDrops());
}
