// The shred log: assigning into its items, the Log window's layout, the rows
// a real shred job hands over, clearing, and how the window's modal run ends.
#include "Shred.Dlgs.Log.h"

#include "Platform.Files.h"
#include "Platform.Format.h"
#include "Shred.Classes.h"
#include "ShredListSupport.h"
#include "TestSupport.h"
#include "XCore.Utils.Strings.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Esc typed on the focused control (the window when none has the focus), so
// that a control which takes Esc for itself would show.
void PressEsc(QWidget* window) {
    // QApplication::focusWidget answers null when no widget of the application has the keyboard
    // focus, and the key then goes to the window itself.
    QWidget* focused = QApplication::focusWidget();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent delivers at once, so the control has handled Esc before PressEsc returns and the
    // caller can check the window's state right after it.
    QApplication::sendEvent(focused != nullptr ? focused : window, &press);
}

// A status object as the shred list makes one.
struct TEntryValues {
    bool Folder;
    std::string FileName;
    int64_t Size;
    // Both time stamps are compared with EXPECT_EQ after a copy, so they must come back exactly as
    // written here.
    TDateTime FileTimeStamp;
    TDateTime ShredTimeStamp;
};

// Sets every value that ExpectValues checks, and marks the entry as shredded, as a finished entry
// would be, though no item test reads the status back.
void Fill(TXShredStatusObject& entry, const TEntryValues& values) {
    entry.SetFolder(values.Folder);
    entry.SetFileName(values.FileName);
    entry.SetSize(values.Size);
    entry.SetFileTimeStamp(values.FileTimeStamp);
    entry.SetShredTimeStamp(values.ShredTimeStamp);
    entry.SetStatus(ShredStatusShredded);
}

// Checks only the five values a status object can hand over; each test checks the display name
// itself, since only item-to-item assignment carries it.
void ExpectValues(const TXShredLogItem& item, const TEntryValues& values) {
    EXPECT_EQ(item.Folder(), values.Folder);
    EXPECT_EQ(item.FileName(), values.FileName);
    EXPECT_EQ(item.Size(), values.Size);
    EXPECT_EQ(item.FileTimeStamp(), values.FileTimeStamp);
    EXPECT_EQ(item.ShredTimeStamp(), values.ShredTimeStamp);
}

// A plain file with a non-zero size and two different times, so a copy that dropped or swapped a
// field would show.
const TEntryValues FileValues{false, "/home/u/docs/a.txt", 70000, 45000.25, 45100.5};

// A log collection of its own, for the item tests.
class ShredLogItem : public ::testing::Test {
protected:
    // Items come from Log.Add and the tests never free them, so this collection is what holds them
    // for the test's length.
    TXShredLogCollection Log;
};

TEST_F(ShredLogItem, AssignFromAStatusObjectCopiesTheFiveValues) {
    auto* entry = XCreate<TXShredStatusObject>();
    Fill(*entry, FileValues);
    TXShredLogItem* item = Log.Add();
    item->Assign(entry);
    // The status object is freed before the checks, so they pass only if Assign copied the values
    // out of it.
    entry->Free();

    ExpectValues(*item, FileValues);
    // A status object has no display name, so the item keeps the empty name it started with.
    EXPECT_EQ(item->GetDisplayName(), "");
}

TEST_F(ShredLogItem, AssignFromAnotherItemCopiesTheValuesAndTheName) {
    // The folder has zero size and zero file time, so this pass also shows that zeros overwrite
    // values already set.
    const TEntryValues folder{true, "/home/u/docs", 0, 0, 45100.75};
    for (const TEntryValues& values : {FileValues, folder}) {
        SCOPED_TRACE(values.FileName);
        TXShredLogItem* source = Log.Add();
        source->SetFolder(values.Folder);
        source->SetFileName(values.FileName);
        source->SetSize(values.Size);
        source->SetFileTimeStamp(values.FileTimeStamp);
        source->SetShredTimeStamp(values.ShredTimeStamp);
        source->SetDisplayName("first");
        TXShredLogItem* copy = Log.Add();
        // Size 12 is set first so that the check after Assign shows the source's size, 70000 or 0,
        // replaced it.
        copy->SetSize(12);
        copy->Assign(source);

        ExpectValues(*copy, values);
        // Unlike a status object, an item source also hands over its display name.
        EXPECT_EQ(copy->GetDisplayName(), "first");
    }
}

TEST_F(ShredLogItem, AnyOtherSourceIsTakenAsHandledAndChangesNothing) {
    TXShredLogItem* item = Log.Add();
    item->SetFileName("/kept");
    // A collection is neither an item nor a status object, so it takes the path for any other
    // source.
    TXShredLogCollection other;
    // The base would ask the source to assign itself, which raises.
    EXPECT_NO_THROW(item->Assign(&other));
    // A null source goes the same way: no throw and no change.
    EXPECT_NO_THROW(item->Assign(nullptr));
    // Neither call touched the item's values.
    EXPECT_EQ(item->FileName(), "/kept");
}

TEST_F(ShredLogItem, PublishesTheFivePropertiesInOrder) {
    // GetPropList yields the published properties in declaration order; the test pins both the
    // names and their order.
    std::vector<std::string> names;
    for (const TPropInfo* prop : GetPropList(Log.Add()))
        names.emplace_back(prop->Name);
    EXPECT_EQ(names, (std::vector<std::string>{"Folder", "FileName", "Size", "FileTimeStamp",
                                               "ShredTimeStamp"}));
}

// The Log window with a shred list that hands its shredded entries to it,
// the question answered Yes.
class ShredLogWindow : public ::testing::Test {
protected:
    // The message dialog handler is replaced before anything is made, so every question goes to
    // Answer instead of a real dialog.
    void SetUp() override {
        (void)SetMessageDialogHandler(MethodOf<&TShredAnswer::Answer>(&Answer));
        Form.reset(XCreate<TShredLogFrm>());
        // The list shows its entries in FilesView, which has to be set up before the list is built
        // on it.
        TXShredList::SetUpFilesView(FilesView);
        TXShredListLinks links;
        links.FilesView = &FilesView;
        // Each entry the list hands over goes straight into the window's log; the lambda calls
        // through Form, so List must be destroyed first.
        links.AddLogEntry = [this](TXShredStatusObject& entry) { Form->AddLogEntry(entry); };
        List = std::make_unique<TXShredList>(links);
    }
    // List goes before Form because its AddLogEntry link calls into the window; the handler is
    // restored last, once nothing can ask a question.
    void TearDown() override {
        List.reset();
        Form.reset();
        RestoreMessageDialogHandler();
    }

    // Runs the window modally; act runs inside the run. A run that act left
    // open is closed with the close box five seconds later, so a failing
    // test ends.
    int32_t Run(const std::function<void()>& act) {
        // The zero-delay timer fires only once ShowModal's loop is running, so act finds the
        // window already modal.
        QTimer::singleShot(0, Form.get(), [this, act] {
            EXPECT_TRUE(Form->Modal());
            act();
            // The fallback timer starts after act and closes the window only if it is still modal;
            // both timers hang on Form, so they are dropped if the window goes first.
            QTimer::singleShot(5000, Form.get(), [this] {
                if (Form->Modal())
                    Form->windowHandle()->close();
            });
        });
        // ShowModal answers the window's modal result, which every way of closing in these tests
        // sets to 2.
        return Form->ShowModal();
    }

    // The texts of a log row, column by column.
    [[nodiscard]] std::vector<std::string> Row(int index) const {
        std::vector<std::string> texts;
        // One text per column of the row at index; index must name an existing row.
        for (int column = 0; column < Form->LogView->ColumnCount(); ++column)
            texts.push_back(Form->LogView->Item(index)->Text(column));
        return texts;
    }
    // A file's row as the window shows it, taken before shredding.
    [[nodiscard]] static std::vector<std::string> FileRow(const std::string& path) {
        // The size and time can only be read while the file exists, which is why the row is taken
        // before the job.
        const auto info = GetFileInfo(path);
        EXPECT_TRUE(info.has_value());
        // The five texts in column order: folder, file name, formatted size, last write time and
        // the shredded status.
        return {ExtractFilePath(path), ExtractFileName(path), FormatByteSize(info->Size),
                DateTimeToStr(info->LastWrite), SShredded};
    }
    // Shreds what paths list, through the shred list.
    void Shred(const std::vector<std::string>& paths) {
        List->AddPaths(paths);
        List->actShredExecute();
        // A shredded entry leaves the list and a failed one stays in it, so zero means every entry
        // was shredded.
        ASSERT_EQ(List->Count(), 0);
    }

    // Each test gets its own temporary folder for its files.
    TTempDir Dir;
    TShredAnswer Answer;
    // Declared before List, so List, destroyed first, never outlives the view it shows entries in.
    TXListView FilesView;
    std::unique_ptr<TShredLogFrm> Form;
    std::unique_ptr<TXShredList> List;
};

TEST_F(ShredLogWindow, IsLaidOutAsDesigned) {
    TShredLogFrm& form = *Form;
    EXPECT_EQ(form.windowTitle(), "Log");
    // Fixed starting size of 784 by 442 pixels.
    EXPECT_EQ(form.size(), QSize(784, 442));
    EXPECT_NE(form.minimumSize(), form.maximumSize()); // resizable
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The window starts centred on the primary screen.
    EXPECT_EQ(form.geometry().center(), screen.center());
    EXPECT_EQ(form.font().pointSize(), 8);

    TXListView& view = *form.LogView;
    EXPECT_TRUE(view.ReadOnly());
    EXPECT_FALSE(view.ColumnSort());
    ASSERT_EQ(view.ColumnCount(), 5);
    // Captions and design widths of the five columns, in order.
    const struct {
        const char* Caption;
        int Width;
    } columns[] = {{"Path", 300}, {"Name", 160}, {"Size", 80}, {"Date", 120}, {"Status", 260}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(view.ColumnCaption(i), columns[i].Caption);
        // Design-font pixels, scaled to the list's font.
        EXPECT_EQ(view.columnWidth(i), view.ScaledWidth(columns[i].Width));
    }
    EXPECT_EQ(form.ClearBtn->text(), "Clear Log");
    EXPECT_EQ(form.CloseBtn->text(), "Close");
    EXPECT_EQ(form.ClearBtn->width(), 120);

    // The window is shown so that its layout places the children.
    form.show();
    // The list and the strip follow the window's size.
    for (const QSize size : {QSize(784, 442), QSize(900, 500)}) {
        SCOPED_TRACE(size.width());
        form.resize(size);
        // activate applies the layout now rather than on a later event.
        form.layout()->activate();
        // The list keeps a 6-pixel margin above the strip; at 784 by 442 it sits at (6, 6) and is
        // 772 by 404, since 442 - 32 - 6 = 404.
        EXPECT_EQ(view.geometry(), QRect(6, 6, size.width() - 12, size.height() - 32 - 6));
        // The strip is 32 pixels high across the full width, so at 442 high it starts at y = 410.
        EXPECT_EQ(form.ButtonStrip->geometry(), QRect(0, size.height() - 32, size.width(), 32));
        EXPECT_LT(form.ClearBtn->geometry().left(), 10);
        EXPECT_GT(form.CloseBtn->geometry().right(), size.width() - 10);
    }
    // The process-wide log and the window's log are one object.
    EXPECT_EQ(ShredLog(), form.Log());
}

TEST_F(ShredLogWindow, AJobAddsARowPerShreddedEntryInListOrder) {
    const std::string folder = Dir.File("docs");
    fs::create_directories(folder);
    // 70000 bytes, so the size column shows a formatted size rather than a small count.
    const std::string a = WriteFile(folder + "/a.txt", std::string(70000, 'a'));
    const std::string b = WriteFile(folder + "/b.txt", "b");
    // Well before today, so the file's time and the shred time differ.
    for (const std::string& path : {a, b})
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
    const std::vector<std::string> rowA = FileRow(a);
    const std::vector<std::string> rowB = FileRow(b);
    // Adding the folder lists it and both files in it, three entries in all.
    List->AddPaths({folder});
    std::vector<std::string> listed;
    for (int i = 0; i < List->Count(); ++i)
        listed.push_back(List->Entry(i)->FileName());
    ASSERT_EQ(listed.size(), 3u);
    List->actShredExecute();
    // The whole folder is gone, so every entry was shredded.
    ASSERT_FALSE(fs::exists(folder));

    TXListView& view = *Form->LogView;
    ASSERT_EQ(view.ItemCount(), 3);
    // Rows and log items agree in number and in order.
    ASSERT_EQ(Form->Log()->Count(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(listed[i]);
        const TXShredLogItem* item = Form->Log()->Items(i);
        EXPECT_EQ(item->FileName(), listed[i]);
        EXPECT_GT(item->ShredTimeStamp(), 0.0);
        // Each row names its item and does not own it.
        EXPECT_EQ(view.Item(i)->Data(), item);
        EXPECT_FALSE(view.Item(i)->OwnsData());
        if (listed[i] == folder) {
            EXPECT_TRUE(item->Folder());
            // A folder's row shows its whole path in the first column and leaves name, size and
            // date empty.
            EXPECT_EQ(Row(i), (std::vector<std::string>{folder, "", "", "", SShredded}));
        } else {
            EXPECT_EQ(Row(i), listed[i] == a ? rowA : rowB);
            // The date column shows the file's own time, 400 days back, not the shred time.
            EXPECT_NE(Row(i)[3], DateTimeToStr(item->ShredTimeStamp()));
        }
    }
    // The folder comes first in the list, and so does its row.
    EXPECT_EQ(listed.front(), folder);
    EXPECT_EQ(Row(0)[0], folder);
}

TEST_F(ShredLogWindow, AnEmptyFileShowsZeroBytes) {
    const std::string empty = WriteFile(Dir.File("empty.txt"), "");
    Shred({empty});
    ASSERT_EQ(Form->LogView->ItemCount(), 1);
    // Zero size is shown as "0 bytes", not as an empty cell.
    EXPECT_EQ(Row(0)[2], "0 bytes");
    EXPECT_EQ(Row(0)[1], "empty.txt");
    // The path column holds the containing folder alone.
    EXPECT_EQ(Row(0)[0], Dir.Path());
}

TEST_F(ShredLogWindow, TheLogAccumulatesOverJobsAndRuns) {
    Shred({WriteFile(Dir.File("one"), "1")});
    // Closing keeps the rows; the second job adds after them.
    EXPECT_EQ(Run([this] { Form->CloseBtn->click(); }), 2);
    Shred({WriteFile(Dir.File("two"), "2")});
    EXPECT_EQ(Run([this] { Form->CloseBtn->click(); }), 2);
    ASSERT_EQ(Form->LogView->ItemCount(), 2);
    EXPECT_EQ(Row(0)[1], "one");
    EXPECT_EQ(Row(1)[1], "two");
}

TEST_F(ShredLogWindow, ClearLogEmptiesTheWindowForGood) {
    Shred({WriteFile(Dir.File("one"), "1"), WriteFile(Dir.File("two"), "2")});
    ASSERT_EQ(Form->LogView->ItemCount(), 2);
    EXPECT_EQ(Run([this] {
                  // Clear Log runs while the window is modal, as a user would click it.
                  Form->ClearBtn->click();
                  // No question asked, the window stays open.
                  EXPECT_TRUE(Form->Modal());
                  // The one question counted is the shred job's, answered Yes before the run.
                  EXPECT_EQ(Answer.Asked.size(), 1u);
                  Form->CloseBtn->click();
              }),
              2);
    // Starts at -1, so a run that never reached act cannot pass as an empty log.
    int shownRows = -1;
    EXPECT_EQ(Run([this, &shownRows] {
                  shownRows = Form->LogView->ItemCount();
                  Form->CloseBtn->click();
              }),
              2);
    EXPECT_EQ(shownRows, 0);
    // Both the rows and the log items are gone, not only the view.
    EXPECT_EQ(Form->Log()->Count(), 0);

    // The cleared log takes new entries again.
    Shred({WriteFile(Dir.File("three"), "3")});
    ASSERT_EQ(Form->LogView->ItemCount(), 1);
    // The new row points at the new first item of the cleared log.
    EXPECT_EQ(Form->LogView->Item(0)->Data(), Form->Log()->Items(0));
}

TEST_F(ShredLogWindow, CloseEscAndTheCloseBoxEndTheRunWithCancel) {
    const struct {
        const char* Name;
        std::function<void(TShredLogFrm&)> End;
    } cases[] = {
        {"Close", [](TShredLogFrm& f) { f.CloseBtn->click(); }},
        {"Esc", [](TShredLogFrm& f) { PressEsc(&f); }},
        {"close box", [](TShredLogFrm& f) { f.windowHandle()->close(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Run([this, &c] {
                      c.End(*Form);
                      // ModalResult is already 2 inside the run, before ShowModal returns.
                      EXPECT_EQ(Form->ModalResult(), 2);
                  }),
                  2);
        // Every way of closing also hides the window.
        EXPECT_FALSE(Form->isVisible());
    }
}

TEST_F(ShredLogWindow, TheWindowOwnsTheProcesssLogWhileItLives) {
    TXShredLogCollection* log = Form->Log();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(ShredLog(), log);
    // The form owns the log, which is why freeing the form frees it.
    EXPECT_EQ(log->Owner(), static_cast<TPersistent*>(Form.get()));
    Shred({WriteFile(Dir.File("one"), "1")});
    // The list goes first, since its link calls into the form.
    List.reset();
    Form.reset(); // frees the log with its item
    // With the window gone the process has no log any more.
    EXPECT_EQ(ShredLog(), nullptr);
}

} // namespace
