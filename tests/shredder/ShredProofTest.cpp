// Proof that it is gone: the read-back after the last pass, the report of
// what was shredded (JSON by its documented schema, and CSV), the log's
// Save As, and the command line's --verify, --report and -j.
#include "FileHolder.h"
#include "MountSupport.h"
#include "Platform.ReadBack.h"
#include "Shred.Cli.h"
#include "Shred.Dlgs.Log.h"
#include "Shred.Report.h"
#include "ShredCommandSupport.h"
#include "ShredListSupport.h"
#include "XCore.Clean.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// What the tests write into files: it must either be gone or still read back unchanged.
const std::string Secret = "secret data";

// Checks a report against the schema of docs/report.md; answers what is
// wrong, or nothing.
std::vector<std::string> SchemaErrors(const std::string& text) {
    // Collects one message per broken rule and goes on checking, so an empty vector means the text
    // passed every check.
    std::vector<std::string> errors;
    const auto fail = [&errors](const std::string& what) { errors.push_back(what); };
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject())
        return {"not a JSON object: " + parse.errorString().toStdString()};
    const QJsonObject report = document.object();
    // A full date and time with seconds and a numeric offset; "2026-12-16T08:00:00+01:00" matches,
    // while a "Z" ending or fractional seconds do not.
    const QRegularExpression iso(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}[+-]\\d{2}:\\d{2}$"));
    const auto isDate = [&iso](const QJsonValue& v) {
        return v.isString() && iso.match(v.toString()).hasMatch();
    };
    if (report["format"].toString() != "tavrin-shred-report")
        fail("format");
    // The version must be a JSON number equal to 1.
    if (!report["version"].isDouble() || report["version"].toInt() != 1)
        fail("version");
    if (!report["generator"].isString() || !isDate(report["created"]) || !report["host"].isString())
        fail("generator, created or host");
    if (!report["entries"].isArray())
        return errors.push_back("entries"), errors;
    const std::set<QString> types{"file", "folder", "link"};
    const std::set<QString> methods{"Basic", "Improved", "Thorough"};
    const std::set<QString> kinds{"in-place",    "copy-on-write", "shared-extents", "network",
                                  "memory-only", "solid-state",   "overlay"};
    // Each entry is checked in full, with its path at the head of every message.
    for (const QJsonValue& value : report["entries"].toArray()) {
        const QJsonObject e = value.toObject();
        const std::string at = e["path"].toString().toStdString() + ": ";
        // The type must be file, folder or link.
        if (!e["path"].isString() || !types.count(e["type"].toString()))
            fail(at + "path or type");
        // The size must be a number, zero or more.
        if (!e["size"].isDouble() || e["size"].toDouble() < 0)
            fail(at + "size");
        if (!(e["modified"].isNull() || isDate(e["modified"])))
            fail(at + "modified");
        // shreddedAt is null or a date, and it is set exactly when shredded is true.
        if (!e["shredded"].isBool() || !(e["shreddedAt"].isNull() || isDate(e["shreddedAt"])) ||
            e["shredded"].toBool() != !e["shreddedAt"].isNull())
            fail(at + "shredded, shreddedAt");
        // method is null or a known name, passes is a number, and method is null exactly when
        // passes is 0.
        if (!(e["method"].isNull() || methods.count(e["method"].toString())) ||
            !e["passes"].isDouble() || e["method"].isNull() != (e["passes"].toInt() == 0))
            fail(at + "method, passes");
        // A missing storage object reads as an empty one, so its kind then fails the check below.
        const QJsonObject storage = e["storage"].toObject();
        if (!e["verified"].isBool() || !kinds.count(storage["kind"].toString()) ||
            !storage["atRisk"].isBool() || !storage["reason"].isString())
            fail(at + "verified or storage");
        if (!e["status"].isString())
            fail(at + "status");
        // pathHex is optional, but must be a string when present.
        if (e.contains("pathHex") && !e["pathHex"].isString())
            fail(at + "pathHex");
    }
    return errors;
}

// No parse check here: a broken document yields an empty array, which the size checks in the tests
// catch.
QJsonArray Entries(const std::string& text) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object()["entries"].toArray();
}

class ShredProof : public ShredListFixture {
protected:
    // Read-back verification is on for every test of this fixture.
    void SetUp() override {
        ShredListFixture::SetUp();
        ShredIni()->SetVerify(true);
    }
    void TearDown() override {
        // The read is restored and verification turned off before the base fixture's teardown, so
        // later tests read the device normally.
        SetReadBlockSeam({});
        ShredIni()->SetVerify(false);
        ShredListFixture::TearDown();
    }
};

// A device that answers something else than what was written cannot be made
// on demand, so the read is replaced: one byte that is not zero, or a read
// that fails, keeps the file and says why.
TEST_F(ShredProof, AFailedVerificationKeepsTheFile) {
    const struct {
        const char* Name;
        TReadBlockSeam Seam;
        const char* Text;
    } cases[] = {
        {"not zero",
         [](int fd, void* buffer, size_t count, off_t offset) {
             // A real read, then byte 100 is set to 'X' when more than 100 bytes came back, so the
             // check sees a byte that is not zero.
             const ssize_t n = ::pread(fd, buffer, count, offset);
             if (n > 100)
                 static_cast<char*>(buffer)[100] = 'X';
             return n;
         },
         SVerifyMismatch},
        {"unreadable",
         [](int, void*, size_t, off_t) -> ssize_t {
             // A read that fails with an I/O error.
             errno = EIO;
             return -1;
         },
         SVerifyUnreadable},
    };
    for (const auto& c : cases) {
        // The replaced read stays in force until the next case or TearDown.
        SetReadBlockSeam(c.Seam);
        const std::string path = WriteFile(Dir.File(c.Name), Secret);
        List->AddPaths({path});
        List->actShredExecute();
        EXPECT_TRUE(fs::exists(path)) << c.Name;
        // The passes ran: the 11-byte secret now reads as 65536 zero bytes.
        EXPECT_EQ(ReadFile(path), std::string(65536, '\0')) << c.Name; // overwritten
        ASSERT_EQ(List->Count(), 1) << c.Name;
        // The entry stays in the list as failed, with the case's reason, and nothing reaches the
        // log.
        EXPECT_EQ(List->Entry(0)->Status(), ShredStatusFailed);
        EXPECT_EQ(StatusText(0), c.Text);
        EXPECT_TRUE(Log.empty());
        // Clearing the list between cases keeps the count of 1 true for the next case.
        List->actClearFilesExecute();
    }
}

TEST_F(ShredProof, AVerifiedFileSaysSoAndTheLogKeepsIt) {
    // 200000 bytes, so the read-back covers more than one small block.
    const std::string path = WriteFile(Dir.File("verified"), std::string(200000, 'v'));
    List->AddPaths({path});
    List->actShredExecute();
    EXPECT_FALSE(fs::exists(path));
    ASSERT_EQ(Log.size(), 1u);
    EXPECT_EQ(Log[0].StatusText, "Shredded and verified");
}

// Where old copies may remain, a read-back proves only the new one.
TEST_F(ShredProof, VerificationOnRiskyStorageClaimsOnlyTheNewCopy) {
    // Makes the storage count as a solid-state disk.
    SetSolidStateOverride(true);
    const std::string path = WriteFile(Dir.File("ssd"), Secret);
    List->AddPaths({path});
    List->actShredExecute();
    ASSERT_EQ(Log.size(), 1u);
    EXPECT_EQ(Log[0].StatusText,
              "Shredded and verified in place, but earlier copies may remain (solid-state disk)");
}

TEST_F(ShredProof, ARealReadBackOnMemoryStorageHoldsZeros) {
    const std::string mountPoint = MakeFolder("tmpfs");
    std::string why;
    // A tmpfs mount; the test is skipped when one cannot be made here.
    const auto mount = TTestMount::Tmpfs(mountPoint, why);
    if (!mount)
        GTEST_SKIP() << why;
    const std::string path = WriteFile(mountPoint + "/f", Secret);
    List->AddPaths({path});
    List->actShredExecute();
    EXPECT_FALSE(fs::exists(path));
    ASSERT_EQ(Log.size(), 1u);
    EXPECT_EQ(Log[0].StatusText, "Shredded and verified");
}

TEST(ShredReadBack, ReadsThroughTheDeviceWhereTheFileSystemAllows) {
    TTempDir dir;
    // 3 << 20 is 3145728 bytes, all zero.
    const std::string path = WriteFile(dir.File("zeros"), std::string(3 << 20, '\0'));
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // fsync puts the data on the device before it is read back.
    ASSERT_EQ(::fsync(fd), 0);
    const TReadBack zeros = ReadBackZeros(fd, 3 << 20);
    EXPECT_EQ(zeros.Result, TReadBackResult::AllZero);
    // Asking for 10 bytes more than the file holds is a read error, not a pass.
    EXPECT_EQ(ReadBackZeros(fd, (3 << 20) + 10).Result, TReadBackResult::ReadError); // too short
    // One byte at 2 MiB + 5, offset 2097157, so the mismatch must be found in the third MiB.
    ASSERT_EQ(::pwrite(fd, "x", 1, (2 << 20) + 5), 1);
    ASSERT_EQ(::fsync(fd), 0);
    const TReadBack mismatch = ReadBackZeros(fd, 3 << 20);
    EXPECT_EQ(mismatch.Result, TReadBackResult::Mismatch);
    // The result names the offset of the first byte that is not zero.
    EXPECT_EQ(mismatch.Offset, (2 << 20) + 5);
    // The read-back leaves O_DIRECT clear on the caller's descriptor.
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_DIRECT, 0); // the descriptor's flags are back
    ::close(fd);
}

// On ext4 the read-back goes past the page cache to the device.
TEST(ShredReadBack, OnExt4TheReadBackComesFromTheDevice) {
    TTempDir dir;
    const std::string mountPoint = dir.File("ext4");
    fs::create_directory(mountPoint);
    std::string why;
    const auto mount =
        TTestMount::LoopImage(dir.File("ext4.img"), 32LL << 20, "mkfs.ext4 -q -F", mountPoint, why);
    if (!mount)
        GTEST_SKIP() << why;
    const std::string path = WriteFile(mountPoint + "/zeros", std::string(1 << 20, '\0'));
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fsync(fd), 0);
    const TReadBack readBack = ReadBackZeros(fd, 1 << 20);
    EXPECT_EQ(readBack.Result, TReadBackResult::AllZero);
    // Direct says the bytes came past the page cache.
    EXPECT_TRUE(readBack.Direct);
    ::close(fd);
}

// --- The report

TXShredReportEntry FileEntry(const std::string& path) {
    // A file entry with every field set: shredded, verified, by the Thorough method, on
    // copy-on-write storage.
    TXShredReportEntry entry;
    entry.Path = path;
    entry.Size = 1234;
    entry.Modified = EncodeDate(2026, 1, 2) + EncodeTime(3, 4, 5, 0);
    entry.Shredded = true;
    entry.ShreddedAt = EncodeDate(2026, 12, 16) + EncodeTime(8, 0, 0, 0);
    entry.Method = MethodInfoOf(&CleanThorough);
    entry.Verified = true;
    // The risk pairs the storage kind with the reason text for that kind.
    entry.Risk = {TXStorageKind::CopyOnWrite, StorageReason(TXStorageKind::CopyOnWrite)};
    entry.StatusText = "Shredded and verified in place, but earlier copies may remain";
    return entry;
}

TEST(ShredReport, JsonFollowsTheSchemaAndKeepsExactPaths) {
    // A folder entry: shredded, with no size, time or method of its own.
    TXShredReportEntry folder;
    folder.Path = "/data/folder";
    folder.Folder = true;
    folder.Shredded = true;
    folder.ShreddedAt = EncodeDate(2026, 12, 16);
    // A failed entry: only its path and status are set.
    TXShredReportEntry failed;
    failed.Path = "/data/held";
    failed.StatusText = SUnableToShred;
    // A byte that is not valid UTF-8, a newline and a quote in one path.
    const std::string odd = std::string("/data/odd\xff\n\"name");
    const std::string json =
        ReportJson({FileEntry("/data/a.txt"), FileEntry(odd), folder, failed}, Now());

    EXPECT_EQ(SchemaErrors(json), std::vector<std::string>{});
    const QJsonArray entries = Entries(json);
    ASSERT_EQ(entries.size(), 4);
    const QJsonObject a = entries[0].toObject();
    EXPECT_EQ(a["method"].toString(), "Thorough");
    // The Thorough method makes five passes.
    EXPECT_EQ(a["passes"].toInt(), 5);
    EXPECT_EQ(a["storage"].toObject()["kind"].toString(), "copy-on-write");
    EXPECT_TRUE(a["storage"].toObject()["atRisk"].toBool());
    // A path that is valid UTF-8 needs no hex copy.
    EXPECT_FALSE(a.contains("pathHex"));
    // Invalid UTF-8 cannot be JSON text: the exact bytes come as hex.
    EXPECT_EQ(QByteArray::fromHex(entries[1].toObject()["pathHex"].toString().toLatin1()),
              QByteArray::fromStdString(odd));
    EXPECT_EQ(entries[2].toObject()["type"].toString(), "folder");
    // The failed entry has neither a shred time nor a method.
    EXPECT_TRUE(entries[3].toObject()["shreddedAt"].isNull());
    EXPECT_TRUE(entries[3].toObject()["method"].isNull());
}

TEST(ShredReport, CsvQuotesFieldsAndDisarmsFormulas) {
    const std::string csv = ReportCsv({FileEntry("/data/a,b.txt"), FileEntry("=HYPERLINK(1)"),
                                       FileEntry("/x;=cmd|' /C calc'!A0")});
    std::istringstream lines(csv);
    std::string header;
    std::getline(lines, header);
    // Lines end in CR LF; getline strips only the LF, so the CR stays.
    EXPECT_EQ(header, "Path,Type,Size,Modified,Shredded at,Method,Passes,Verified,Storage risk,"
                      "Status\r");
    std::string first;
    std::getline(lines, first);
    // A comma in the path makes the field quoted; the time here carries no offset.
    EXPECT_EQ(first.rfind("\"/data/a,b.txt\",file,1234,2026-01-02T03:04:05", 0), 0u) << first;
    // The storage risk is quoted too; the check stops before its closing quote.
    EXPECT_NE(first.find(",Thorough,5,yes,\"copy-on-write: Copy-on-write"), std::string::npos)
        << first;
    std::string second;
    std::getline(lines, second);
    // A field that starts with '=' gets a leading apostrophe, so a spreadsheet reads it as text.
    EXPECT_EQ(second.rfind("'=HYPERLINK(1),", 0), 0u) << second;
    // Split at the semicolon, the second cell would be a formula: quoted.
    std::string third;
    std::getline(lines, third);
    EXPECT_EQ(third.rfind("\"/x;=cmd|' /C calc'!A0\",", 0), 0u) << third;
}

// The extension chooses the format whatever its case, and a name without one gets JSON.
TEST(ShredReport, TheFileTypeChoosesTheFormat) {
    EXPECT_EQ(ReportFormatOf("log.csv"), TXReportFormat::Csv);
    EXPECT_EQ(ReportFormatOf("LOG.CSV"), TXReportFormat::Csv);
    EXPECT_EQ(ReportFormatOf("log.json"), TXReportFormat::Json);
    EXPECT_EQ(ReportFormatOf("log"), TXReportFormat::Json);
}

TEST(ShredReport, AFailedSaveKeepsTheEarlierFile) {
    TTempDir dir;
    const std::string folder = dir.File("locked");
    fs::create_directory(folder);
    const std::string path = WriteFile(folder + "/report.json", "earlier");
    std::string error;
    // An ordinary save writes the text as given.
    ASSERT_TRUE(SaveReport(dir.File("fresh.json"), "{}", error)) << error;
    EXPECT_EQ(ReadFile(dir.File("fresh.json")), "{}");
    // The folder's names are made unchangeable; skipped where the file system cannot do that.
    const TUndeletableFolder lock(folder);
    if (!lock.Done())
        GTEST_SKIP() << "cannot make a folder's names unchangeable on this file system";
    // The save fails with a message and the earlier contents survive.
    EXPECT_FALSE(SaveReport(path, "new", error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadFile(path), "earlier");
}

// --- The log's Save As

class ShredLogSave : public ShredProof {
protected:
    void SetUp() override {
        ShredProof::SetUp();
        Form = XCreate<TShredLogFrm>();
        // Answer.Result is set before any question the window may ask.
        Answer.Result = 6;
    }
    void TearDown() override {
        // The window is freed before the base teardown.
        delete Form;
        ShredProof::TearDown();
    }
    // Saves through the dialog, naming the file as a user would.
    void SaveAs(const std::string& name) {
        // The zero-delay timer fires once the dialog opened by the click runs its loop; it picks
        // the folder and file, then accepts.
        QTimer::singleShot(0, Form, [this, name] {
            Form->SaveDlg->setDirectory(QString::fromStdString(Dir.Path()));
            Form->SaveDlg->selectFile(QString::fromStdString(Dir.File(name)));
            static_cast<QDialog*>(Form->SaveDlg)->accept(); // as the Save button does
        });
        Form->SaveBtn->click();
    }

    TShredLogFrm* Form = nullptr;
};

TEST_F(ShredLogSave, SavesTheLogAsJsonOrCsvByTheChosenType) {
    // The caption ends in a single ellipsis character, not three dots.
    EXPECT_EQ(Form->SaveBtn->text().toStdString(), "Save As\u2026");
    // An entry as a job hands it to the log.
    const std::string a = Dir.File("a.txt");
    auto* entry = XCreate<TXShredStatusObject>();
    entry->SetFileName(a);
    entry->SetSize(11);
    entry->SetStatus(ShredStatusShredded);
    entry->SetShredTimeStamp(Now());
    entry->SetMethod(MethodInfoOf(&CleanBasic));
    entry->SetVerified(true);
    entry->SetStatusText("Shredded and verified");
    Form->AddLogEntry(*entry);
    // The status object is freed at once, so the saves below read only what the log kept.
    entry->Free();

    SaveAs("report.json");
    const std::string json = ReadFile(Dir.File("report.json"));
    EXPECT_EQ(SchemaErrors(json), std::vector<std::string>{});
    ASSERT_EQ(Entries(json).size(), 1);
    EXPECT_TRUE(Entries(json)[0].toObject()["verified"].toBool());

    std::string error;
    // SaveLogAs takes the format from the name, CSV here, and fills error on failure.
    ASSERT_TRUE(Form->SaveLogAs(Dir.File("table.csv"), error)) << error;
    const std::string csv = ReadFile(Dir.File("table.csv"));

    EXPECT_EQ(csv.rfind("Path,Type,Size", 0), 0u);
    // The path has no comma, so it is written unquoted.
    EXPECT_NE(csv.find(a + ",file,11,"), std::string::npos) << csv;
    EXPECT_TRUE(Answer.Asked.empty()); // no error was shown
}

// --- The command line

class ShredCliProof : public ::testing::Test {
protected:
    // Solid-state is forced off so results do not depend on the disk the tests run on; TearDown
    // removes the override and the replaced read.
    void SetUp() override { SetSolidStateOverride(false); }
    void TearDown() override {
        SetSolidStateOverride(std::nullopt);
        SetReadBlockSeam({});
    }
    // A tree of small files in several folders.
    std::string MakeTree(const std::string& name) {
        const std::string root = Dir.File(name);
        // 24 files spread over d0 to d3, sized 100 + 37 × i bytes, from 100 for f0 to 951 for f23.
        for (int i = 0; i < 24; ++i) {
            const std::string folder = root + "/d" + std::to_string(i % 4);
            fs::create_directories(folder);
            WriteFile(folder + "/f" + std::to_string(i), std::string(100 + 37 * i, 'x'));
        }
        return root;
    }
    TTempDir Dir;
};

// -j keeps the lines in the order of the arguments and the listing, and the
// folders still go last, deepest first.
TEST_F(ShredCliProof, ParallelJobsKeepTheOrderOfTheLines) {
    const std::string one = MakeTree("one");
    const std::string two = MakeTree("two");
    // Both spellings of the option: "-j 1" as two arguments, "-j4" as one.
    const TShredRun serial = RunShred({"-r", "-j", "1", one});
    const TShredRun parallel = RunShred({"-r", "-j4", two});
    ASSERT_EQ(serial.Status, 0) << serial.Out;
    ASSERT_EQ(parallel.Status, 0) << parallel.Out;
    EXPECT_FALSE(fs::exists(one));
    EXPECT_FALSE(fs::exists(two));
    // The same tree in another folder: the same lines once the folder's name
    // is swapped; both runs list in the file system's order, so compare the
    // sets of lines and the folders' place at the end.
    std::string expected = serial.Out;
    // Renames the root in every line of the serial run, so both outputs can be compared.
    for (size_t at = expected.find(one); at != std::string::npos; at = expected.find(one, at))
        expected.replace(at, one.size(), two);
    std::multiset<std::string> a;
    std::multiset<std::string> b;
    std::istringstream sa(expected);
    std::istringstream sb(parallel.Out);
    for (std::string line; std::getline(sa, line);)
        a.insert(line);
    for (std::string line; std::getline(sb, line);)
        b.insert(line);
    EXPECT_EQ(a, b);
    // The root folder's line comes last.
    EXPECT_EQ(parallel.Out.substr(parallel.Out.size() - (two + ": Shredded\n").size()),
              two + ": Shredded\n");
}

TEST_F(ShredCliProof, ParallelJobsReportInListOrder) {
    std::vector<std::string> args{"-j", "4"};
    std::string expected;
    // f0, f3, f6 and f9 are 3 MiB and the rest 10 bytes.
    for (int i = 0; i < 12; ++i) {
        // Different sizes, so that the files finish out of order.
        args.push_back(WriteFile(Dir.File(std::string("f").append(std::to_string(i))),
                                 std::string(i % 3 == 0 ? 3 << 20 : 10, 'x')));
        expected += args.back() + ": Shredded\n";
    }
    const TShredRun run = RunShred(args);
    EXPECT_EQ(run.Status, 0);
    // The output follows the order of the arguments exactly.
    EXPECT_EQ(run.Out, expected);
}

TEST_F(ShredCliProof, ReportToAFileOrToStandardOutput) {
    const std::string a = WriteFile(Dir.File("a"), Secret);
    const std::string missing = Dir.File("missing");
    const std::string report = Dir.File("report.json");
    // One file that exists and one that does not, so the run answers 1.
    const TShredRun run = RunShred({"--verify", "--report", report, a, missing});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, a + ": Shredded and verified\n" + missing +
                           ": Unable to shred (no such file or folder)\n");
    const std::string json = ReadFile(report);
    EXPECT_EQ(SchemaErrors(json), std::vector<std::string>{});
    const QJsonArray entries = Entries(json);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_TRUE(entries[0].toObject()["verified"].toBool());
    EXPECT_TRUE(entries[0].toObject()["shredded"].toBool());
    // The missing path is reported but not shredded.
    EXPECT_FALSE(entries[1].toObject()["shredded"].toBool());

    const std::string b = WriteFile(Dir.File("b"), Secret);
    // With the report on standard output, the result lines go to standard error.
    const TShredRun toOut = RunShred({"--report=-", b});
    EXPECT_EQ(toOut.Status, 0);
    EXPECT_EQ(toOut.Err, b + ": Shredded\n");
    EXPECT_EQ(SchemaErrors(toOut.Out), std::vector<std::string>{});
}

TEST_F(ShredCliProof, AFailedVerificationKeepsTheFileAndAnswersOne) {
    // Every read comes back as bytes of value 1, so the check always finds a mismatch.
    SetReadBlockSeam([](int, void* buffer, size_t count, off_t) -> ssize_t {
        std::memset(buffer, 1, count);
        return static_cast<ssize_t>(count);
    });
    const std::string path = WriteFile(Dir.File("f"), Secret);
    const TShredRun run = RunShred({"--verify", path});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, path + ": " + SVerifyMismatch + "\n");
    EXPECT_TRUE(fs::exists(path));
}

// The report is a plain file of the user's: a link planted at its name is
// never followed and a pipe is never written; the run then stops before it
// touches anything.
TEST_F(ShredCliProof, AReportNeverWritesThroughALinkOrIntoAPipe) {
    const std::string victim = WriteFile(Dir.File("victim"), "precious");
    const std::string link = Dir.File("report-link.json");
    // The link points at a file of the user's that must stay unchanged.
    fs::create_symlink(victim, link);
    const std::string pipe = Dir.File("report-pipe");
    // A named pipe where the report would be written.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& report : {link, pipe}) {
        const std::string path = WriteFile(Dir.File("f"), Secret);
        const TShredRun run = RunShred({"--report", report, path});
        EXPECT_EQ(run.Status, 1) << report;
        EXPECT_EQ(run.Out, "") << report;
        EXPECT_NE(run.Err.find("cannot write the report"), std::string::npos) << run.Err;
        // The run stopped first: no lines and the listed file untouched.
        EXPECT_EQ(ReadFile(path), Secret) << report;
    }
    EXPECT_EQ(ReadFile(victim), "precious");
    EXPECT_TRUE(fs::is_symlink(link));
}

// A report over an existing file of the user's replaces it and keeps its
// mode.
TEST_F(ShredCliProof, AReportReplacesAnEarlierOneAndKeepsItsMode) {
    const std::string report = WriteFile(Dir.File("report.json"), "earlier");
    // Mode 0600, which the replacement must keep.
    ASSERT_EQ(::chmod(report.c_str(), 0600), 0);
    const TShredRun run = RunShred({"--report", report, WriteFile(Dir.File("f"), Secret)});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(SchemaErrors(ReadFile(report)), std::vector<std::string>{});
    struct stat st {};
    ASSERT_EQ(::stat(report.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // No temporary file from the save is left in the folder.
    for (const auto& entry : fs::directory_iterator(Dir.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos);
}

// A report that the run would shred is refused before anything is touched.
TEST_F(ShredCliProof, AReportAmongWhatIsShreddedIsRefusedFirst) {
    const std::string tree = MakeTree("tree");
    // The report's path lies inside the tree that is shredded.
    const TShredRun inside = RunShred({"-r", tree, "--report", tree + "/d0/report.json"});
    EXPECT_EQ(inside.Status, 1);
    EXPECT_NE(inside.Err.find("which this run shreds"), std::string::npos) << inside.Err;
    EXPECT_TRUE(fs::exists(tree + "/d0/f0"));
    const std::string listed = WriteFile(Dir.File("listed"), Secret);
    // The report would overwrite the file listed for shredding.
    const TShredRun same = RunShred({listed, "--report", listed});
    EXPECT_EQ(same.Status, 1);
    EXPECT_EQ(ReadFile(listed), Secret);
}

// Lines that cannot be written are no result: the run answers 1.
TEST_F(ShredCliProof, OutputThatCannotBeWrittenFailsTheRun) {
    // A buffer that takes nothing: every write fails.
    class TFull : public std::streambuf {
    protected:
        int overflow(int) override { return traits_type::eof(); }
        std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
    } full;
    std::ostream out(&full);
    std::ostringstream err;
    const std::string path = WriteFile(Dir.File("f"), Secret);
    // Run directly with the failing stream, so only the output fails.
    EXPECT_EQ(RunShredCommand({path}, out, err), 1);
    EXPECT_NE(err.str().find("cannot write"), std::string::npos);
}

// Rows that name one file run one after the other even with several jobs:
// hard-linked names listed together are all shredded.
TEST_F(ShredCliProof, ParallelJobsShredHardLinkedNamesTogether) {
    const std::string folder = Dir.File("pairs");
    fs::create_directory(folder);
    // Five pairs of names, each pair one file.
    for (int i = 0; i < 5; ++i) {
        const std::string a = WriteFile(folder + "/a" + std::to_string(i), Secret);
        fs::create_hard_link(a, folder + "/b" + std::to_string(i));
    }
    const TShredRun run = RunShred({"-r", "-j", "4", folder});
    EXPECT_EQ(run.Status, 0) << run.Out;
    EXPECT_FALSE(fs::exists(folder));
}

// Files overwritten at once share the free space: two sparse files that fit
// one at a time are not begun together when both do not fit.
TEST_F(ShredCliProof, ParallelJobsNeverFillTheDiskTogether) {
    const std::string mountPoint = Dir.File("small");
    fs::create_directory(mountPoint);
    std::string why;
    const auto mount = TTestMount::Tmpfs(mountPoint, why); // 8 MiB
    if (!mount)
        GTEST_SKIP() << why;
    const std::string one = WriteFile(mountPoint + "/one", "1");
    const std::string two = WriteFile(mountPoint + "/two", "2");
    // resize_file makes two sparse 5 MiB files; one fits the 8 MiB mount, both together do not.
    fs::resize_file(one, 5 << 20);
    fs::resize_file(two, 5 << 20);
    const TShredRun run = RunShred({"-j", "2", one, two});
    // No overwrite failed; each file is either shredded or reported as lacking room.
    EXPECT_EQ(run.Out.find(SOverwriteFailed), std::string::npos) << run.Out;
    for (const std::string& path : {one, two})
        EXPECT_TRUE(run.Out.find(path + ": Shredded\n") != std::string::npos ||
                    run.Out.find(path + ": " + SNoRoom) != std::string::npos)
            << run.Out;
}

TEST_F(ShredCliProof, BadJobCountsAreUsageErrors) {
    const std::string path = WriteFile(Dir.File("f"), Secret);
    // A count of 0, a count that is not a number, a count of 65, --report with no name, and -j
    // with no count.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-j", "0", path},
                                                 {"-j", "x", path},
                                                 {"--jobs=65", path},
                                                 {"--report"},
                                                 {path, "-j"}}) {
        const TShredRun run = RunShred(args);
        EXPECT_EQ(run.Status, 2) << args.front();
        // A usage error leaves the listed file untouched.
        EXPECT_EQ(ReadFile(path), Secret);
    }
}

} // namespace
