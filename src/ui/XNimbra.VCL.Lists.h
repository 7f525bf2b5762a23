#pragma once
// The framework's list view: a Qt tree widget shown as a report (columns,
// one row per item, no tree), with rows that carry a data object, optional
// sorting by header clicks, and the row operations the shredder's lists use.
//
// Rows (TXListItem): texts per column (UTF-8) and one data object. A row
// made with ownership frees its object when the row goes (deletion, Clear,
// the list view's destruction); a row without it only names the object.
// Rows keep the order they were added in unless a sort moves them; every
// row carries its insertion number, the base order.
//
// Sorting (ColumnSort on): a header click on a column that has a sort item
// makes it the sort column and advances its direction none -> ascending ->
// descending -> none (a newly clicked column starts from none). The column's
// header shows image 0 (ascending) or 1 (descending). Ascending and
// descending sort with the column's comparison function, called with a key
// that holds the column (low 16 bits) and the direction factor (high 16
// bits: +1, or -1 for descending); a column without a function leaves the
// rows as they are. No direction puts the rows back into the base order.
// With ColumnSort off, header clicks change nothing but OnColumnClick.
// Sorting keeps the selection and the current row.
//
// Column widths: the framework's forms give widths in pixels of their design
// font, an 8-point Tahoma. AddColumn scales such a width by how much wider
// the letters of the list's own font are (never narrower than designed), so
// that what fitted the design font fits here too.
//
// Drag and drop: the list never takes part of its own. Rows cannot be
// dragged, and the tree widget's own item drop (which would decode another
// program's item data into rows of its own) is off: drag events that reach
// the list itself are refused. Files dropped on a list go through a drop
// notifier (XNimbra.VCL.Shell), which sees them first.
//
// Copying: Ctrl+C (the platform's copy key) puts the selected rows on the
// clipboard as text, one line per row, the columns separated by tabs.
//
// Ownership: the list view owns its rows, their owned data objects and its
// sort collection. As a widget it belongs to its Qt parent. Main thread only.

#include "Platform.Methods.h"
#include "Platform.TypInfo.h"
#include "XCore.Classes.h"
#include "XCore.Collections.h"

#include <QTreeWidget>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TXCustomListView;

// A row of the list view. Made by TXCustomListView::AddItem.
class TXListItem : public QTreeWidgetItem {
public:
    TXListItem(TObject* data, bool ownsData, int64_t baseOrder);
    ~TXListItem() override;

    // The text of column 0.
    [[nodiscard]] std::string Caption() const { return Text(0); }
    [[nodiscard]] std::string Text(int column) const;
    void SetText(int column, const std::string& value);

    [[nodiscard]] TObject* Data() const noexcept { return FData; }
    [[nodiscard]] bool OwnsData() const noexcept { return FOwnsData; }
    // Frees the owned object, if any, then keeps data (owned or not).
    void SetData(TObject* data, bool ownsData);
    // The insertion number: the order rows return to when unsorted.
    [[nodiscard]] int64_t BaseOrder() const noexcept { return FBaseOrder; }

    // The list view's order during its sorts, Qt's otherwise.
    bool operator<(const QTreeWidgetItem& other) const override;

private:
    void FreeData() noexcept;

    TObject* FData = nullptr;
    bool FOwnsData = false;
    int64_t FBaseOrder = 0;
};

// Compares two rows for a sort: negative when item1 comes first, positive
// when item2 does, 0 when equal; key is the sort key (see SortKeyColumn and
// SortKeyFactor). The function must order the rows consistently; an
// exception it raises ends the sort (the rows stay in some order) and
// reaches the caller of the sort.
using TXListViewCompare = int (*)(const TXListItem* item1, const TXListItem* item2, int32_t key);

enum class TXSortDirection : uint8_t { sdNone = 0, sdAscending = 1, sdDescending = 2 };

// The sort key: the column in the low 16 bits, the factor in the high 16.
[[nodiscard]] int32_t MakeSortKey(int column, int factor) noexcept;
[[nodiscard]] int SortKeyColumn(int32_t key) noexcept;
// +1, or -1 for descending.
[[nodiscard]] int SortKeyFactor(int32_t key) noexcept;

// The sort of one column: its comparison function (null: none).
class TXListViewSortItem : public TXCollectionItem {
    X_CLASS(TXListViewSortItem, TXCollectionItem)
public:
    using TXCollectionItem::TXCollectionItem;

    TXListViewCompare Compare = nullptr;

    // Copies the function from another sort item.
    bool AssignFrom(TPersistent* source) override;
};

// One sort item per sortable column, in column order (item i sorts column
// i). Owned by its list view.
class TXListViewSortCollection : public TXCollection<TXListViewSortItem> {
    X_CLASS(TXListViewSortCollection, TXCollection<TXListViewSortItem>)
public:
    explicit TXListViewSortCollection(TPersistent* owner)
        : TXCollection<TXListViewSortItem>(owner) {}

    // The sort item of column, or null when the column cannot be sorted.
    [[nodiscard]] TXListViewSortItem* ForColumn(int column) const;
    // Appends a sort item with compare for the next column.
    TXListViewSortItem* AddCompare(TXListViewCompare compare);
};

// Told after a header click (after any sort it caused): the list view and
// the column.
using TXColumnClickEvent = TMethod<void(TObject* sender, int column)>;

class TXCustomListView : public QTreeWidget, public TPersistent {
    Q_OBJECT
    X_CLASS(TXCustomListView, TPersistent)
public:
    // Header image indexes.
    static constexpr int ImageNone = -1;
    static constexpr int ImageAscending = 0;
    static constexpr int ImageDescending = 1;

    explicit TXCustomListView(QWidget* parent = nullptr);
    ~TXCustomListView() override;

    // --- Columns ---
    // Appends a column; width in pixels of the 8-point design font, scaled
    // by ScaledWidth (negative: Qt's default). Answers its index.
    int AddColumn(const std::string& caption, int width = -1);
    // A width in pixels of the design font, in pixels of this list's font.
    [[nodiscard]] int ScaledWidth(int designWidth) const;
    [[nodiscard]] int ColumnCount() const { return columnCount(); }
    [[nodiscard]] std::string ColumnCaption(int column) const;
    // The header image of column (ImageNone, ImageAscending, ImageDescending).
    [[nodiscard]] int ColumnImageIndex(int column) const;

    // --- Rows ---
    // Appends a row showing texts (column 0 first; missing texts are empty)
    // with data attached; with ownsData the row frees data when it goes.
    TXListItem* AddItem(const std::vector<std::string>& texts, TObject* data, bool ownsData = true);
    // Appends many rows in order at once: one model update instead of one
    // per row, which is what makes a list of 100,000 rows quick to fill.
    // Every row's data is taken over as AddItem takes it, even on failure.
    struct TXNewRow {
        std::vector<std::string> Texts;
        TObject* Data = nullptr;
        bool OwnsData = true;
    };
    void AddItems(std::vector<TXNewRow>& rows);
    [[nodiscard]] int ItemCount() const { return topLevelItemCount(); }
    // The row at index; out of range raises EArgumentOutOfRangeException.
    [[nodiscard]] TXListItem* Item(int index) const;
    [[nodiscard]] int IndexOfItem(const TXListItem* item) const;
    // The first row carrying data, or -1.
    [[nodiscard]] int IndexOfData(const TObject* data) const;
    // The first row whose caption is caption (exact), or -1.
    [[nodiscard]] int IndexOfCaption(std::string_view caption) const;
    // Sets one cell's text; out of range raises EArgumentOutOfRangeException.
    void SetCellText(int index, int column, const std::string& value);
    // Removes the row and frees its owned object.
    void DeleteItem(int index);
    // Removes every row, freeing the owned objects.
    void Clear();
    // Scrolls the row fully into view.
    void MakeVisible(int index);

    // --- Selection ---
    [[nodiscard]] bool IsSelected(int index) const;
    // Without MultiSelect, selecting a row deselects the others.
    void SetSelected(int index, bool selected);
    [[nodiscard]] int SelectedCount() const;
    // The selected rows' indexes, ascending.
    [[nodiscard]] std::vector<int> SelectedIndexes() const;
    // Several rows can be selected (else one at most).
    [[nodiscard]] bool MultiSelect() const noexcept { return FMultiSelect; }
    void SetMultiSelect(bool value);
    // Captions cannot be edited (else F2 or a click on a selected row edits
    // the caption; other columns are never edited).
    [[nodiscard]] bool ReadOnly() const noexcept { return FReadOnly; }
    void SetReadOnly(bool value);

    // --- Sorting ---
    [[nodiscard]] bool ColumnSort() const noexcept { return FColumnSort; }
    // Stores value, clears the header images and resets the sort state.
    void SetColumnSort(bool value);
    [[nodiscard]] int32_t SortColumn() const noexcept { return FSortColumn; }
    [[nodiscard]] TXSortDirection SortDirection() const noexcept { return FSortDirection; }
    [[nodiscard]] TXListViewSortCollection* SortCollection() const noexcept {
        return FSortCollection.get();
    }
    // What a click on column's header does.
    void ColumnClick(int column);

    TXColumnClickEvent OnColumnClick;

    // The selected rows as text: a line per row, cells separated by tabs.
    [[nodiscard]] std::string SelectedRowsText() const;

protected:
    // Only captions (column 0) are edited, and only when not ReadOnly.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    // The list's own item drag and drop is off.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class TXListItem;

    void CheckIndex(int index) const;
    void ClearColumnImages();
    void SetColumnImage(int column, int image);
    void ApplySort();
    void SortWith(TXListViewCompare compare, int32_t key);
    // The active comparison while SortWith runs; answers whether it ran.
    bool CompareForSort(const TXListItem& a, const TXListItem& b, bool& less) const;

    std::unique_ptr<TXListViewSortCollection> FSortCollection;
    std::vector<int> FColumnImages;
    int64_t FNextBaseOrder = 0;
    int32_t FSortColumn = 0;
    TXSortDirection FSortDirection = TXSortDirection::sdNone;
    bool FColumnSort = false;
    bool FMultiSelect = false;
    bool FReadOnly = false;
    // Set while a sort of ours runs.
    TXListViewCompare FActiveCompare = nullptr;
    int32_t FActiveKey = 0;
    mutable std::exception_ptr FSortError;
};

// The list view as forms declare it.
class TXListView : public TXCustomListView {
    Q_OBJECT
    X_CLASS(TXListView, TXCustomListView)
    X_PUBLISHED_BEGIN
    X_PROPERTY(bool, ColumnSort, ColumnSort, SetColumnSort, X_DEFAULT(false))
    X_PROPERTY(bool, MultiSelect, MultiSelect, SetMultiSelect, X_DEFAULT(false))
    X_PROPERTY(bool, ReadOnly, ReadOnly, SetReadOnly, X_DEFAULT(false))
    X_PROPERTY_FIELD(TXColumnClickEvent, OnColumnClick, OnColumnClick)
    X_PUBLISHED_END
public:
    using TXCustomListView::TXCustomListView;
};
