/*
 * Implements the list view and its rows declared in XNimbra.VCL.Lists.h. Rows are TXListItem
 * objects held by Qt's tree widget; deleting a row, Clear or the list's destruction runs the row's
 * destructor, which frees owned data through FreeRowObject. Header clicks go to ColumnClick, which
 * moves the sort state and calls ApplySort; that sets the header image and calls SortWith.
 * SortWith sets FActiveCompare and FActiveKey, then runs Qt's sortItems, whose item comparisons
 * reach CompareForSort through TXListItem::operator<.
 */
#include "XNimbra.VCL.Lists.h"

#include "Platform.Application.h"
#include "Platform.Exceptions.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QStyle>

#include <cmath>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

// Row objects are freed as their own kind wants: framework objects through
// Free (which may refuse while references live; the object then stays with
// those references), others by delete.
void FreeRowObject(TObject* object) noexcept {
    // The function is noexcept and runs from row destructors, so an exception from Free or delete
    // is swallowed here rather than ending the program.
    try {
        // The order of the casts decides which Free runs for an object that is both a TXObject and
        // a TXPersistent.
        if (auto* framework = dynamic_cast<TXObject*>(object))
            framework->Free();
        else if (auto* persistent = dynamic_cast<TXPersistent*>(object))
            persistent->Free();
        else
            delete object;
    } catch (...) {
    }
}

QString ToQString(const std::string& text) {
    // The explicit length means the bytes are read without looking for a terminating null.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

[[noreturn]] void RaiseOutOfRange() {
    throw EArgumentOutOfRangeException(SArgumentOutOfRange);
}

// The design font's measure: the 52 letters of the alphabet in Tahoma at 8
// points and 96 pixels per inch average about 5 pixels each.
constexpr double DesignLetterWidth = 5.0;
// Dividing this string's advance by its 52 letters gives the font's average letter width.
const QString Alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");

} // namespace

// --- Sort keys ---------------------------------------------------------------

int32_t MakeSortKey(int column, int factor) noexcept {
    // The factor is cut to 16 bits and the column to its low 16 bits. Example: column 3, factor -1
    // gives high 0xFFFF, so the bits are 0xFFFF0003, which is -65533 as an int32.
    const auto high = static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(factor)));
    const auto low = static_cast<uint32_t>(static_cast<uint16_t>(column));
    return static_cast<int32_t>((high << 16) | low);
}

int SortKeyColumn(int32_t key) noexcept {
    // The column is read unsigned, 0..65535; the key 0xFFFF0003 gives 3.
    return static_cast<uint16_t>(static_cast<uint32_t>(key) & 0xFFFFu);
}

int SortKeyFactor(int32_t key) noexcept {
    // The shift is done on the unsigned value and the int16 cast brings the sign back: high bits
    // 0xFFFF give -1, 0x0001 give +1.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(key) >> 16));
}

// --- TXListItem --------------------------------------------------------------

TXListItem::TXListItem(TObject* data, bool ownsData, int64_t baseOrder)
    : QTreeWidgetItem(QTreeWidgetItem::UserType), FData(data), FOwnsData(ownsData),
      FBaseOrder(baseOrder) {
    // Every row is flagged editable; the edit override then limits editing to column 0 while the
    // list is not ReadOnly.
    setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable);
}

TXListItem::~TXListItem() {
    FreeData();
}

std::string TXListItem::Text(int column) const {
    return text(column).toStdString();
}

void TXListItem::SetText(int column, const std::string& value) {
    setText(column, ToQString(value));
}

void TXListItem::SetData(TObject* data, bool ownsData) {
    // Passing the object the row already holds frees nothing and only updates the ownership flag.
    if (data != FData)
        FreeData();
    FData = data;
    FOwnsData = ownsData;
}

void TXListItem::FreeData() noexcept {
    // FData is cleared before the free, so a second call finds nothing to free.
    TObject* data = FData;
    FData = nullptr;
    if (FOwnsData && data)
        FreeRowObject(data);
}

bool TXListItem::operator<(const QTreeWidgetItem& other) const {
    const auto* view = dynamic_cast<const TXCustomListView*>(treeWidget());
    const auto* row = dynamic_cast<const TXListItem*>(&other);
    bool less = false;
    // Outside SortWith, CompareForSort returns false and Qt's own text comparison decides the
    // order.
    if (view && row && view->CompareForSort(*this, *row, less))
        return less;
    return QTreeWidgetItem::operator<(other);
}

// --- Sort collection ---------------------------------------------------------

bool TXListViewSortItem::AssignFrom(TPersistent* source) {
    if (auto* item = dynamic_cast<TXListViewSortItem*>(source)) {
        Compare = item->Compare;
        return true;
    }
    // Only another sort item's Compare is copied here; any other source goes to the base class.
    return TXCollectionItem::AssignFrom(source);
}

TXListViewSortItem* TXListViewSortCollection::ForColumn(int column) const {
    if (column < 0 || column >= Count())
        return nullptr;
    // Item i of the collection serves column i, so the column number is used directly as the item
    // index.
    return Items(column);
}

TXListViewSortItem* TXListViewSortCollection::AddCompare(TXListViewCompare compare) {
    TXListViewSortItem* item = Add();
    item->Compare = compare;
    return item;
}

// --- TXCustomListView --------------------------------------------------------

TXCustomListView::TXCustomListView(QWidget* parent)
    : QTreeWidget(parent), FSortCollection(std::make_unique<TXListViewSortCollection>(this)) {
    // A report: one level of rows, whole rows selected, no sorting by Qt.
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Qt never reorders the rows by itself; sorts happen only through SortWith, which calls
    // sortItems directly.
    setSortingEnabled(false);
    setColumnCount(0);
    // F2 or a click on an already selected row starts an edit; the edit override then decides
    // whether it happens.
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    // No drag and drop of its own: neither rows dragged out nor another
    // program's item data dropped in as rows.
    setDragEnabled(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setDropIndicatorShown(false);
    setAcceptDrops(false);
    // Drops in an item view land on its viewport, so the viewport has to refuse them as well.
    viewport()->setAcceptDrops(false);
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(false);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
        // Exceptions must not cross Qt's event dispatch.
        try {
            ColumnClick(column);
        } catch (...) {
            // Without an application object the exception is dropped.
            if (TApplication* application = Application())
                application->HandleException(std::current_exception());
        }
    });
}

// The rows and their objects go while the whole list view still exists.
TXCustomListView::~TXCustomListView() {
    Clear();
}

int TXCustomListView::AddColumn(const std::string& caption, int width) {
    // The new column's index is the old column count.
    const int column = columnCount();
    setColumnCount(column + 1);
    headerItem()->setText(column, ToQString(caption));
    if (width >= 0)
        setColumnWidth(column, ScaledWidth(width));
    return column;
}

int TXCustomListView::ScaledWidth(int designWidth) const {
    // Example: an average letter of 6 pixels gives the factor 1.2, so a design width of 100
    // becomes ceil(120) = 120; an average of 4.5 pixels keeps the factor at 1, so the width stays
    // 100.
    const double letter = QFontMetricsF(font()).horizontalAdvance(Alphabet) / Alphabet.size();
    const double factor = std::max(1.0, letter / DesignLetterWidth);
    return static_cast<int>(std::ceil(designWidth * factor));
}

std::string TXCustomListView::ColumnCaption(int column) const {
    if (column < 0 || column >= columnCount())
        RaiseOutOfRange();
    return headerItem()->text(column).toStdString();
}

int TXCustomListView::ColumnImageIndex(int column) const {
    // FColumnImages can be shorter than the column list for columns added since the last clear, so
    // an index past its end answers ImageNone instead of raising.
    if (column < 0 || column >= static_cast<int>(FColumnImages.size()))
        return ImageNone;
    return FColumnImages[static_cast<size_t>(column)];
}

TXListItem* TXCustomListView::AddItem(const std::vector<std::string>& texts, TObject* data,
                                      bool ownsData) {
    // Held by the row from here, so the data is freed even when adding fails.
    auto item = std::make_unique<TXListItem>(data, ownsData, FNextBaseOrder++);
    for (size_t column = 0; column < texts.size(); ++column)
        item->SetText(static_cast<int>(column), texts[column]);
    TXListItem* row = item.get();
    addTopLevelItem(item.release());
    return row;
}

void TXCustomListView::AddItems(std::vector<TXNewRow>& rows) {
    std::vector<std::unique_ptr<TXListItem>> made;
    made.reserve(rows.size());
    // Every row gets its item first, so that all data is held (and freed on
    // failure) before Qt sees any of them.
    for (TXNewRow& row : rows)
        made.push_back(std::make_unique<TXListItem>(row.Data, row.OwnsData, FNextBaseOrder++));
    // The texts are set only after every row object exists; a throw here destroys all the items
    // made so far, and they free their owned data.
    for (size_t i = 0; i < rows.size(); ++i)
        for (size_t column = 0; column < rows[i].Texts.size(); ++column)
            made[i]->SetText(static_cast<int>(column), rows[i].Texts[column]);
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(made.size()));
    for (auto& item : made)
        items.append(item.release());
    // A single call adds the whole batch to Qt's model.
    addTopLevelItems(items);
}

TXListItem* TXCustomListView::Item(int index) const {
    CheckIndex(index);
    // The static_cast depends on each top-level item being a TXListItem, as AddItem and AddItems
    // make them.
    return static_cast<TXListItem*>(topLevelItem(index));
}

int TXCustomListView::IndexOfItem(const TXListItem* item) const {
    // Qt's lookup takes a non-const pointer, and it answers -1 for an item that is not a top-level
    // row.
    return indexOfTopLevelItem(const_cast<TXListItem*>(item));
}

// A linear scan that returns the first match, so with duplicates only the lowest index is found.
int TXCustomListView::IndexOfData(const TObject* data) const {
    for (int index = 0; index < ItemCount(); ++index)
        if (Item(index)->Data() == data)
            return index;
    return -1;
}

int TXCustomListView::IndexOfCaption(std::string_view caption) const {
    for (int index = 0; index < ItemCount(); ++index)
        if (Item(index)->Caption() == caption)
            return index;
    return -1;
}

void TXCustomListView::SetCellText(int index, int column, const std::string& value) {
    // Only a negative column is refused here; Item checks the row index.
    if (column < 0)
        RaiseOutOfRange();
    Item(index)->SetText(column, value);
}

void TXCustomListView::DeleteItem(int index) {
    CheckIndex(index);
    // takeTopLevelItem detaches the row, and deleting it runs ~TXListItem, which frees the owned
    // data.
    delete takeTopLevelItem(index);
}

void TXCustomListView::Clear() {
    clear();
}

void TXCustomListView::MakeVisible(int index) {
    scrollToItem(Item(index), QAbstractItemView::EnsureVisible);
}

bool TXCustomListView::IsSelected(int index) const {
    return Item(index)->isSelected();
}

void TXCustomListView::SetSelected(int index, bool selected) {
    TXListItem* row = Item(index);
    // Qt lets code select several rows in single selection; the platform's
    // list does not.
    if (selected && !FMultiSelect)
        clearSelection();
    row->setSelected(selected);
}

int TXCustomListView::SelectedCount() const {
    // The count is the size of the full index list, built by walking every row.
    return static_cast<int>(SelectedIndexes().size());
}

std::vector<int> TXCustomListView::SelectedIndexes() const {
    std::vector<int> indexes;
    for (int index = 0; index < ItemCount(); ++index)
        if (topLevelItem(index)->isSelected())
            indexes.push_back(index);
    return indexes;
}

void TXCustomListView::SetMultiSelect(bool value) {
    FMultiSelect = value;
    setSelectionMode(value ? QAbstractItemView::ExtendedSelection
                           : QAbstractItemView::SingleSelection);
}

void TXCustomListView::SetReadOnly(bool value) {
    FReadOnly = value;
}

// Example: two selected rows over three columns give "a\tb\tc\nd\te\tf\n"; each line ends in a
// newline, the last one too, and no selection gives an empty string.
std::string TXCustomListView::SelectedRowsText() const {
    std::string text;
    for (const int index : SelectedIndexes()) {
        const TXListItem* row = Item(index);
        for (int column = 0; column < columnCount(); ++column) {
            // Appended piece by piece: GCC 12 at -O3 takes "literal" +
            // string for an overlapping copy and fails the Release build.
            if (column > 0)
                text += '\t';
            text += row->Text(column);
        }
        text += '\n';
    }
    return text;
}

void TXCustomListView::dragEnterEvent(QDragEnterEvent* event) {
    // Ignoring the event refuses the drag, so no drop follows on the list.
    event->ignore();
}

void TXCustomListView::dragMoveEvent(QDragMoveEvent* event) {
    event->ignore();
}

void TXCustomListView::dropEvent(QDropEvent* event) {
    event->ignore();
}

void TXCustomListView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        if (SelectedCount() > 0)
            QApplication::clipboard()->setText(QString::fromStdString(SelectedRowsText()));
        // The copy key is accepted even when nothing is selected, so the base class never handles
        // it.
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

bool TXCustomListView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // The check runs on each edit attempt, so a change of ReadOnly takes effect at once.
    if (FReadOnly || index.column() != 0)
        return false;
    return QTreeWidget::edit(index, trigger, event);
}

void TXCustomListView::SetColumnSort(bool value) {
    // Turning the option on or off leaves the rows in their current order; only the images and the
    // sort state are reset.
    FColumnSort = value;
    ClearColumnImages();
    FSortColumn = 0;
    FSortDirection = TXSortDirection::sdNone;
}

void TXCustomListView::ColumnClick(int column) {
    if (FColumnSort && FSortCollection->ForColumn(column)) {
        // A column that was not the sort column has no direction yet.
        if (column != FSortColumn)
            FSortDirection = TXSortDirection::sdNone;
        FSortColumn = column;
        // The direction cycles 0 -> 1 -> 2 -> 0, which is none -> ascending -> descending -> none.
        FSortDirection = static_cast<TXSortDirection>((static_cast<int>(FSortDirection) + 1) % 3);
        ApplySort();
    }
    if (OnColumnClick)
        OnColumnClick(this, column);
}

void TXCustomListView::ApplySort() {
    ClearColumnImages();
    switch (FSortDirection) {
    case TXSortDirection::sdAscending:
        SetColumnImage(FSortColumn, ImageAscending);
        break;
    case TXSortDirection::sdDescending:
        SetColumnImage(FSortColumn, ImageDescending);
        break;
    case TXSortDirection::sdNone:
        break;
    }
    const int factor = FSortDirection == TXSortDirection::sdDescending ? -1 : 1;
    const int32_t key = MakeSortKey(FSortColumn, factor);
    if (FSortDirection == TXSortDirection::sdNone) {
        // The base order: insertion numbers, never equal, times the factor.
        SortWith(
            [](const TXListItem* a, const TXListItem* b, int32_t sortKey) {
                // With no direction the factor is always +1, so this puts the rows back in
                // ascending insertion order.
                return (a->BaseOrder() < b->BaseOrder() ? -1 : 1) * SortKeyFactor(sortKey);
            },
            key);
        return;
    }
    // A column whose sort item has no function keeps the rows in their current order.
    if (TXListViewCompare compare = FSortCollection->ForColumn(FSortColumn)->Compare)
        SortWith(compare, key);
}

// Qt's own item sort keeps the selection and the current row; the rows'
// operator< asks CompareForSort, which answers with compare while it runs.
// An exception from compare must not cross Qt's sort: it is held, every
// later comparison answers "not less" (which keeps the sort within bounds),
// and it is raised once Qt's model is consistent again.
void TXCustomListView::SortWith(TXListViewCompare compare, int32_t key) {
    // The comparison and key are set before sortItems, so every item comparison Qt makes goes
    // through CompareForSort.
    FActiveCompare = compare;
    FActiveKey = key;
    FSortError = nullptr;
    // The column and order given to Qt are fixed; CompareForSort sets the order, and descending
    // comes from the factor inside the key.
    sortItems(0, Qt::AscendingOrder);
    // Cleared before any rethrow, so later comparisons fall back to Qt's own.
    FActiveCompare = nullptr;
    if (const std::exception_ptr error = std::exchange(FSortError, nullptr))
        std::rethrow_exception(error);
}

bool TXCustomListView::CompareForSort(const TXListItem& a, const TXListItem& b, bool& less) const {
    if (!FActiveCompare)
        return false;
    less = false;
    if (FSortError)
        return true;
    try {
        // A row counts as less only when the comparison result is negative; zero and positive both
        // give "not less".
        less = FActiveCompare(&a, &b, FActiveKey) < 0;
    } catch (...) {
        FSortError = std::current_exception();
    }
    return true;
}

void TXCustomListView::ClearColumnImages() {
    // The image list is resized to the current column count with every entry ImageNone; std::max
    // keeps the size from going negative.
    FColumnImages.assign(static_cast<size_t>(std::max(columnCount(), 0)), ImageNone);
    for (int column = 0; column < columnCount(); ++column)
        headerItem()->setIcon(column, QIcon());
}

void TXCustomListView::SetColumnImage(int column, int image) {
    if (column < 0 || column >= columnCount())
        return;
    if (FColumnImages.size() < static_cast<size_t>(columnCount()))
        FColumnImages.resize(static_cast<size_t>(columnCount()), ImageNone);
    FColumnImages[static_cast<size_t>(column)] = image;
    QIcon icon;
    // Any image other than the two sort images clears the icon.
    if (image == ImageAscending)
        icon = style()->standardIcon(QStyle::SP_ArrowUp);
    else if (image == ImageDescending)
        icon = style()->standardIcon(QStyle::SP_ArrowDown);
    headerItem()->setIcon(column, icon);
}

void TXCustomListView::CheckIndex(int index) const {
    if (index < 0 || index >= ItemCount())
        RaiseOutOfRange();
}
