// The shred list: adding paths (folder expansion, links), the row texts,
// removing and clearing rows.
#include "Platform.DateTime.h"
#include "Platform.Files.h"
#include "Platform.Format.h"
#include "ShredListSupport.h"
#include "XCore.Clean.h"
#include "XCore.Utils.Strings.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

using ShredList = ShredListFixture;

// An entry that counts its destructions, to see rows free what they own.
int GEntriesFreed = 0;
// Each destruction adds to GEntriesFreed, which shows whether removing or clearing rows frees the
// entries those rows own.
class TCountedEntry : public TXShredStatusObject {
public:
    ~TCountedEntry() override { ++GEntriesFreed; }
};

// Each column must have its caption and a width scaled from design-font pixels. The view must
// allow multiple selection, be read-only and have column sorting turned off.
TEST_F(ShredList, FilesViewGetsTheFiveColumns) {
    const std::vector<std::pair<std::string, int>> expected{
        {"Path", 300}, {"Name", 160}, {"Size", 80}, {"Date", 120}, {"Status", 260}};
    ASSERT_EQ(View.ColumnCount(), 5);
    for (int column = 0; column < 5; ++column) {
        EXPECT_EQ(View.ColumnCaption(column), expected[column].first);
        // Design-font pixels, scaled to the list's font.
        EXPECT_EQ(View.columnWidth(column), View.ScaledWidth(expected[column].second));
    }
    EXPECT_TRUE(View.MultiSelect());
    EXPECT_TRUE(View.ReadOnly());
    EXPECT_FALSE(View.ColumnSort());
}

// The missing path adds no row. The single row's caption is the containing folder, and its size of
// 11 is the length of the text written.
TEST_F(ShredList, AFileRowShowsFolderNameSizeAndDate) {
    const std::string path = WriteFile(Dir.File("notes.txt"), "secret data");
    List->AddPaths({path, Dir.File("missing.txt")});

    ASSERT_EQ(List->Count(), 1); // a path naming nothing is skipped
    const TXShredStatusObject& entry = *List->Entry(0);
    const auto info = GetFileInfo(path);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(entry.FileName(), path);
    EXPECT_FALSE(entry.Folder());
    EXPECT_EQ(entry.Size(), 11);
    EXPECT_DOUBLE_EQ(entry.FileTimeStamp(), info->LastWrite);
    EXPECT_EQ(entry.ShredTimeStamp(), 0.0);
    EXPECT_EQ(entry.Status(), ShredStatusListed);
    EXPECT_EQ(entry.Origin(), TXShredOrigin::Listed);

    const TXListItem& row = *View.Item(0);
    EXPECT_EQ(row.Caption(), Dir.Path());
    EXPECT_EQ(row.Text(ShredColumnName), "notes.txt");
    EXPECT_EQ(row.Text(ShredColumnSize), FormatByteSize(11));
    EXPECT_EQ(row.Text(ShredColumnDate), DateTimeToStr(info->LastWrite));
    EXPECT_EQ(row.Text(ShredColumnStatus), "");
    // UpdateBinImage is called once for the whole AddPaths call, with the final row count, even
    // though two paths were passed.
    EXPECT_EQ(BinRows, std::vector<int>{1});
}

// A listed folder comes first, then its files, then its subfolder. The two files are compared as a
// sorted pair, because their order comes from the file system.
TEST_F(ShredList, AFolderWithTwoFilesAndAnEmptySubFolderAddsFourRowsInOrder) {
    const std::string folder = MakeFolder("drop");
    const std::string sub = MakeFolder("drop/empty");
    const std::string a = WriteFile(folder + "/a.txt", "a");
    const std::string b = WriteFile(folder + "/b.txt", "b");

    List->AddPaths({folder});

    const std::vector<std::string> names = Names();
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0], folder);
    EXPECT_EQ(
        (std::vector<std::string>{std::min(names[1], names[2]), std::max(names[1], names[2])}),
        (std::vector<std::string>{a, b})); // in the file system's order
    EXPECT_EQ(names[3], sub);
    EXPECT_TRUE(List->Entry(0)->Folder());
    EXPECT_TRUE(List->Entry(3)->Folder());
    EXPECT_EQ(List->Entry(1)->Origin(), TXShredOrigin::Contained);
    // A folder row shows its full path as the caption and leaves every other column blank.
    const TXListItem& folderRow = *View.Item(0);
    EXPECT_EQ(folderRow.Caption(), folder);
    for (int column = ShredColumnName; column <= ShredColumnStatus; ++column)
        EXPECT_EQ(folderRow.Text(column), "") << column;
}

// The file directly inside top is listed before sub, and sub's own content follows straight after
// sub.
TEST_F(ShredList, ASubFolderIsFollowedByItsOwnContent) {
    const std::string top = MakeFolder("top");
    const std::string sub = MakeFolder("top/sub");
    const std::string inner = WriteFile(sub + "/inner.txt", "x");
    const std::string file = WriteFile(top + "/file.txt", "y");

    List->AddPaths({top});

    EXPECT_EQ(Names(), (std::vector<std::string>{top, file, sub, inner}));
}

// The file appears twice. The folder appears twice, each time followed by inner. Then inner
// appears once more on its own, giving seven rows.
TEST_F(ShredList, NothingIsCheckedForDuplicates) {
    const std::string file = WriteFile(Dir.File("f.txt"), "f");
    const std::string folder = MakeFolder("d");
    const std::string inner = WriteFile(folder + "/g.txt", "g");

    List->AddPaths({file, file, folder, folder, inner});

    EXPECT_EQ(Names(), (std::vector<std::string>{file, file, folder, inner, folder, inner, inner}));
}

// Links inside a listed folder are entries of their own that remove only
// the link: the folder a link points at is not expanded.
TEST_F(ShredList, LinksInsideAListedFolderAreListedAsLinksNotFollowed) {
    const std::string outside = MakeFolder("outside");
    const std::string outsideFile = WriteFile(outside + "/keep.txt", "keep");
    const std::string folder = MakeFolder("listed");
    fs::create_symlink(outsideFile, folder + "/to-file");
    fs::create_directory_symlink(outside, folder + "/to-folder");
    fs::create_symlink(Dir.File("nowhere"), folder + "/dangling");

    List->AddPaths({folder});

    std::vector<std::string> names = Names();
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0], folder);
    std::sort(names.begin() + 1, names.end());
    EXPECT_EQ(names, (std::vector<std::string>{folder, folder + "/dangling", folder + "/to-file",
                                               folder + "/to-folder"}));
    for (int row = 1; row < 4; ++row) {
        EXPECT_FALSE(List->Entry(row)->Folder()) << row;
        EXPECT_EQ(List->Entry(row)->Origin(), TXShredOrigin::ContainedLink) << row;
    }
}

// A link the user lists directly is taken at its word: a linked folder is
// listed as a folder and expanded.
TEST_F(ShredList, ALinkListedDirectlyIsFollowed) {
    const std::string target = MakeFolder("target");
    WriteFile(target + "/t.txt", "t");
    const std::string link = Dir.File("link");
    fs::create_directory_symlink(target, link);

    List->AddPaths({link});

    EXPECT_EQ(Names(), (std::vector<std::string>{link, link + "/t.txt"}));
    EXPECT_TRUE(List->Entry(0)->Folder());
    EXPECT_EQ(List->Entry(0)->Origin(), TXShredOrigin::Listed);
}

// Each row is given a counted entry that the row owns. The counter is reset only after that, so
// only removals and clearing are counted.
TEST_F(ShredList, RemoveSelectedAndClearFreeTheirEntries) {
    std::vector<std::string> files;
    for (const char* name : {"1", "2", "3", "4"})
        files.push_back(WriteFile(Dir.File(name), name));
    List->AddPaths(files);
    for (int row = 0; row < 4; ++row)
        View.Item(row)->SetData(new TCountedEntry, true);
    GEntriesFreed = 0;

    // Selecting rows 1 and 3 removes the files named "2" and "4", leaves "1" and "3", and reports
    // 2 rows to the bin.
    View.SetSelected(1, true);
    View.SetSelected(3, true);
    List->actRemoveFileExecute();
    EXPECT_EQ(GEntriesFreed, 2);
    ASSERT_EQ(View.ItemCount(), 2);
    EXPECT_EQ(View.Item(0)->Text(ShredColumnName), "1");
    EXPECT_EQ(View.Item(1)->Text(ShredColumnName), "3");
    EXPECT_EQ(BinRows.back(), 2);

    // Clearing frees the remaining two entries, bringing the total to four. The bin is told there
    // are no rows left.
    List->actClearFilesExecute();
    EXPECT_EQ(GEntriesFreed, 4);
    EXPECT_EQ(List->Count(), 0);
    EXPECT_EQ(BinRows.back(), 0);
    for (const std::string& file : files)
        EXPECT_TRUE(fs::exists(file)); // removing from the list shreds nothing
}

// Assign must carry over the name, size, both timestamps, the status and the origin. The copy is
// made with XCreate and released with Free.
TEST_F(ShredList, AssignCopiesAStatusObject) {
    const std::string path = WriteFile(Dir.File("f"), "f");
    List->AddPaths({path});
    TXShredStatusObject* source = List->Entry(0);
    source->SetStatus(ShredStatusShredded);
    source->SetShredTimeStamp(45000.5);
    source->SetOrigin(TXShredOrigin::Contained);

    auto* copy = XCreate<TXShredStatusObject>();
    copy->Assign(source);
    EXPECT_EQ(copy->FileName(), path);
    EXPECT_EQ(copy->Size(), 1);
    EXPECT_EQ(copy->FileTimeStamp(), source->FileTimeStamp());
    EXPECT_EQ(copy->ShredTimeStamp(), 45000.5);
    EXPECT_EQ(copy->Status(), ShredStatusShredded);
    EXPECT_EQ(copy->Origin(), TXShredOrigin::Contained);
    copy->Free();
}

// Levels 0, 1 and 2 choose Basic, Improved and Thorough. Any other level, such as 3 or -1, falls
// back to Basic.
TEST(ShredListMethods, ShredLevelChoosesTheOverwriteMethod) {
    const std::vector<std::pair<int32_t, TShredClean>> cases{{0, &CleanBasic},
                                                             {1, &CleanImproved},
                                                             {2, &CleanThorough},
                                                             {3, &CleanBasic},
                                                             {-1, &CleanBasic}};
    for (const auto& [level, clean] : cases)
        EXPECT_EQ(CleanMethodOf(level), clean) << level;
}

// The Date column's format: the user's short date, then the long time; the
// time is left out at exactly midnight.
TEST(ShredListDates, TheTimeIsLeftOutAtExactlyMidnight) {
    const std::string date =
        QLocale::system().toString(QDate(2024, 3, 5), QLocale::ShortFormat).toStdString();
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5)), date);

    const std::string withTime = DateTimeToStr(EncodeDate(2024, 3, 5) + EncodeTime(13, 4, 5, 0));
    EXPECT_EQ(withTime.rfind(date + " ", 0), 0u) << withTime;
    EXPECT_NE(withTime.find(":04:05"), std::string::npos) << withTime; // seconds: long time
    EXPECT_EQ(withTime.find("UTC"), std::string::npos) << withTime;    // no zone name
}

} // namespace
