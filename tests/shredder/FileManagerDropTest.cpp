// Files dragged from file managers onto the program's two drop targets, the
// bin and the main window's list, by a drag source of the tests' own: what a
// Qt-based file manager offers (its item model's data before the files'
// URLs, a move proposed with Shift) must list the files and nothing else, and must never
// be finished as a move, which would have the file manager delete them.
#include "DragSourceSupport.h"
#include "ProgramTestSupport.h"

namespace {

class FileManagerDrop : public Program {
protected:
    // The names of the shred list's rows, and whether each row has its
    // status object.
    std::vector<std::string> ListedNames() const {
        std::vector<std::string> names;
        TXListView* view = Main().FilesView;
        for (int i = 0; i < view->topLevelItemCount(); ++i) {
            const auto* row = dynamic_cast<TXListItem*>(view->topLevelItem(i));
            const auto* entry = row ? dynamic_cast<TXShredStatusObject*>(row->Data()) : nullptr;
            names.push_back(entry ? entry->FileName() : "<junk row>");
        }
        return names;
    }
    QWidget* ListTarget() const { return Main().FilesView->viewport(); }
};

struct TDropCase {
    const char* Name;
    Qt::DropActions Offered;
    Qt::KeyboardModifiers Held; // Shift proposes a move
    Qt::DropAction Expected;    // IgnoreAction: refused, nothing listed
};

const TDropCase DropCases[] = {
    {"CopyOrMove", Qt::CopyAction | Qt::MoveAction, Qt::NoModifier, Qt::CopyAction},
    {"CopyOrMoveWithShiftProposingAMove", Qt::CopyAction | Qt::MoveAction, Qt::ShiftModifier,
     Qt::CopyAction},
    {"LinkOrMoveProposingAMove", Qt::LinkAction | Qt::MoveAction, Qt::ShiftModifier,
     Qt::LinkAction},
    {"MoveOnly", Qt::MoveAction, Qt::ShiftModifier, Qt::IgnoreAction},
};

TEST_F(FileManagerDrop, OnTheListOnlyTheFilesAreListedAndNeverMoved) {
    StartProgram();
    Main().actHideMiniExecute();
    const std::string file = WriteFile(Files.File("dragged.txt"), "keep me");
    for (const TDropCase& drop : DropCases) {
        SCOPED_TRACE(drop.Name);
        Main().actClearFilesExecute();
        const Qt::DropAction done = DragAndDrop(ListTarget(), ListTarget()->rect().center(),
                                                FileManagerData({file}), drop.Offered, drop.Held);
        EXPECT_EQ(done, drop.Expected);
        const std::vector<std::string> expected = drop.Expected == Qt::IgnoreAction
                                                      ? std::vector<std::string>{}
                                                      : std::vector<std::string>{file};
        EXPECT_EQ(ListedNames(), expected);
        EXPECT_EQ(ReadFile(file), "keep me");
    }
}

TEST_F(FileManagerDrop, OnTheBinOnlyTheFilesAreListedAndNeverMoved) {
    StartProgram();
    const std::string file = WriteFile(Files.File("binned.txt"), "keep me");
    for (const TDropCase& drop : DropCases) {
        SCOPED_TRACE(drop.Name);
        Main().actClearFilesExecute();
        const Qt::DropAction done =
            DragAndDrop(&Mini(), QPoint(30, 40), FileManagerData({file}), drop.Offered, drop.Held);
        EXPECT_EQ(done, drop.Expected);
        EXPECT_EQ(Main().ShredList().Count(), drop.Expected == Qt::IgnoreAction ? 0 : 1);
    }
}

// Without any file URL (the model's data alone, or text) neither target
// takes the drop, and the list's own item drop never inserts rows.
TEST_F(FileManagerDrop, ModelDataWithoutFilesIsRefusedByBothTargets) {
    StartProgram();
    Main().actHideMiniExecute();
    auto modelOnly = [] {
        auto data = std::make_unique<QMimeData>();
        data->setData(QString::fromLatin1(ItemModelMimeType), ItemModelData("a.txt"));
        data->setText(QStringLiteral("/etc/passwd"));
        return data;
    };
    EXPECT_EQ(DragAndDrop(ListTarget(), ListTarget()->rect().center(), modelOnly(),
                          Qt::CopyAction | Qt::MoveAction, Qt::ShiftModifier),
              Qt::IgnoreAction);
    EXPECT_EQ(Main().FilesView->topLevelItemCount(), 0);
    Main().actShowMiniExecute();
    EXPECT_EQ(DragAndDrop(&Mini(), QPoint(30, 40), modelOnly(), Qt::CopyAction), Qt::IgnoreAction);
    EXPECT_EQ(Main().FilesView->topLevelItemCount(), 0);
}

} // namespace
