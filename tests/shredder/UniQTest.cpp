// The application data module: its update gear wired to the settings, and
// what each application-wide command posted to the application engine does.
#include "../ui/DialogTestSupport.h"
#include "DIro.Classes.h"
#include "DIroD.h"
#include "DIroTocFrD.h"
#include "EventLoopSupport.h"
#include "Platform.Shell.h"
#include "Shred.UniQ.h"
#include "ShredAppTestSupport.h"
#include "TestHttpServer.h"
#include "TocEntryBytes.h"
#include "XCore.Engine.Aspects.h"
#include "XCore.Engine.Notifications.h"
#include "XForms.h"
#include "XNimbra.VCL.Composer.h"
#include "XNimbra.VCL.Dlgs.About.Product.h"
#include "XNimbra.VCL.Dlgs.About.h"
#include "XNimbra.VCL.Dlgs.Help.h"
#include "XNimbra.VCL.RichEdit.h"
#include "XNimbra.VCL.Timers.h"
#include "XTocFrD.h"

#include <QBuffer>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

class UniQ : public TShredAppEnvironment {
protected:
    void SetUp() override {
        TShredAppEnvironment::SetUp();
        Ini().SetLastUpdatesDate(0); // the settings object outlives each test
        Application()->Title = "Tavrin File Shredder";
        // No test asks the real update servers.
        ProcessServers().Clear();
        Module = std::make_unique<TUniQ>();
    }
    void TearDown() override {
        Module.reset();
        // A kept catalogue window goes with the module, later: before the
        // engine it was made on.
        DeleteReleasedForms();
        ServerSettings() = TXServerSettings{};
        ResetProcessServers();
        RestoreMessageDialogHandler();
        SetShellOpener({});
        TShredAppEnvironment::TearDown();
    }
    static void Post(int32_t action) {
        GetAppEngine()->Post(XNotification(new TXActionAspect(action)).Get());
    }
    // Runs the loop until the posted commands have been handled.
    static void Deliver() { RunFor(50); }

    std::unique_ptr<TUniQ> Module;
};

TEST_F(UniQ, TheUpdateGearIsWiredToTheSettings) {
    TXTimedCheckUpdatesGear* gear = Module->AutoCheckUpdates;
    ASSERT_NE(gear, nullptr);
    EXPECT_EQ(gear->Owner(), Module.get());
    EXPECT_EQ(gear->DayCount1(), 5);
    EXPECT_EQ(gear->DayCount2(), 90);
    EXPECT_EQ(gear->DayCount3(), 90);
    Ini().SetLastUpdatesDate(46000.5);
    EXPECT_EQ(gear->GetLastCheckDate(), 46000.5);
}

TEST_F(UniQ, CheckForUpdatesRecordsTheDateAndSavesTheSettings) {
    StartWizard();
    ASSERT_EQ(Ini().LastUpdatesDate(), 0);
    const TDateTime before = Now();
    Post(XActionCheckUpdates);
    Deliver();
    EXPECT_GE(Ini().LastUpdatesDate(), before - 1.0 / 86400);
    EXPECT_LE(Ini().LastUpdatesDate(), Now() + 1.0 / 86400);
    ASSERT_TRUE(FileExists(SettingsFile()));

    // What was saved is what the next start reads.
    const TDateTime recorded = Ini().LastUpdatesDate();
    Ini().SetLastUpdatesDate(0);
    ASSERT_TRUE(Ini().LoadFromFile(SettingsFile()));
    EXPECT_NEAR(Ini().LastUpdatesDate(), recorded, 1e-9);
}

TEST_F(UniQ, HelpAndSupportOpenTheirPagesInTheBrowser) {
    struct TCase {
        int32_t Action;
        std::string Page;
    };
    for (const TCase& c : {TCase{XActionHelp, "https://www.tavrin.com/vuravuz.htm"},
                           TCase{XActionSupport, "https://www.tavrin.com/support"}}) {
        const std::string record = InstallRecordingOpener();
        (void)std::remove(record.c_str());
        Post(c.Action);
        Deliver();
        const std::string lines = WaitForRecord(record);
        EXPECT_NE(lines.find("\n" + c.Page + "\n"), std::string::npos) << lines;
    }
}

TEST_F(UniQ, OtherActionsAndAFreedModuleDoNothing) {
    StartWizard();
    const std::string record = InstallRecordingOpener();
    Post(-999);
    Post(XActionClose);
    Deliver();
    Module.reset();
    Post(XActionHelp);
    Post(XActionCheckUpdates);
    Deliver();
    EXPECT_FALSE(FileExists(record));
    EXPECT_EQ(Ini().LastUpdatesDate(), 0);
}

// Answers message dialogs with OK and keeps their texts.
class TMessages : public TObject {
public:
    int32_t Answer(const TXMessageDialogArgs& args) {
        Texts.push_back(args.Text);
        return 1;
    }
    std::vector<std::string> Texts;
};

// A whole check against a local update server whose catalogue holds
// nothing for this program: the user is told the program is up to date.
TEST_F(UniQ, CheckForUpdatesWithNothingNewSaysTheProgramIsUpToDate) {
    TTestHttpServer server;
    server.Answer("/cgi-bin/toc.cgi",
                  {.Body = "<cgi_status><code>1</code><format>0</format></cgi_status>"
                           "<cgi_data><toc></toc></cgi_data>"});
    ServerSettings().ServerAddressFormat = "http://%s";
    ProcessServers().AddDomain(server.Url("").substr(std::string("http://").size()));
    TMessages messages;
    (void)SetMessageDialogHandler(MethodOf<&TMessages::Answer>(&messages));

    Post(XActionCheckUpdates);
    ASSERT_TRUE(RunUntil([&] { return !messages.Texts.empty(); }, 10000));
    EXPECT_EQ(messages.Texts, std::vector<std::string>{"Your program is up to date!"});
    ASSERT_FALSE(server.Requests().empty());
    const std::string fields = server.Requests().front().Body;
    EXPECT_NE(fields.find("app=vuravuz"), std::string::npos) << fields;
    EXPECT_NE(fields.find("release=tv"), std::string::npos) << fields;
    EXPECT_GT(Ini().LastUpdatesDate(), 0);
}

// The catalogue data of an answer with the given entries (name, record).
std::string CatalogueAnswer(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string toc = "<toc>";
    for (const auto& [name, record] : entries)
        toc += "<toc_item name=\"" + name + "\"><bin>" + record + "</bin></toc_item>";
    return "<cgi_status><code>1</code><format>0</format></cgi_status><cgi_data>" + toc +
           "</toc></cgi_data>";
}

std::string RedSquarePng() {
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    pixmap.save(&buffer, "PNG");
    return png.toStdString();
}

// A whole check against a local server whose entries were built byte by
// byte from the published formats: the catalogue window lists them with
// their text and picture.
TEST_F(UniQ, CheckForUpdatesShowsEntriesAServerBuiltByTheFormats) {
    using namespace TocEntryBytes;
    TTestHttpServer server;
    const std::string news =
        Entry(P("GroupName", "news") + P("TocDate", "46000") +
                  O("Rtf", Text(9, "{\\rtf1 Version 9 is out}")) +
                  O("Actions", I("site", P("Name", "site") + P("Hit", "xhtWeb") +
                                             O("Caption", Text(9, "Visit the site")) +
                                             P("Args", "https://example.org/"))),
              RedSquarePng());
    server.Answer(
        "/cgi-bin/toc.cgi",
        {.Body = CatalogueAnswer({{"first", news}, {"second", SimpleEntry("news", 9, "Second")}})});
    ServerSettings().ServerAddressFormat = "http://%s";
    ProcessServers().AddDomain(server.Url("").substr(std::string("http://").size()));
    std::vector<std::string> names;
    std::string text;
    bool picture = false;
    std::string link;
    AnswerForm<TXTocFrm>([&](TXTocFrm* form) {
        TXITocPanels* panels = form->Panels();
        for (const TXITocGroupPanel* group : panels->Groups())
            for (const TXITocPanel* panel : group->Panels())
                names.push_back(panel->Entry()->Name());
        if (const TXITocPanel* first = panels->FindPanel("first")) {
            text = first->RtfView()->toPlainText().toStdString();
            picture = first->Picture()->isVisible();
            if (!first->ActionControls().empty())
                link = qobject_cast<QLabel*>(first->ActionControls()[0])->text().toStdString();
        }
        form->CommandFrame()->Buttons()[0]->click();
    });

    Post(XActionCheckUpdates);
    ASSERT_TRUE(RunUntil([&] { return !names.empty(); }, 10000));
    Deliver();
    EXPECT_EQ(names, (std::vector<std::string>{"second", "first"}));
    EXPECT_EQ(text, "Version 9 is out");
    EXPECT_TRUE(picture);
    EXPECT_EQ(link, "Visit the site");
    DeleteReleasedForms();
}

// The check shows its progress window at once; a second request for a
// check meanwhile starts nothing; Cancel ends the check at once and quietly.
TEST_F(UniQ, CheckShowsItsProgressWindowRunsOnceAndCancelsQuietly) {
    TTestHttpServer server;
    server.Answer("/cgi-bin/toc.cgi",
                  {.Body = "<cgi_status><code>2</code></cgi_status>", .HangMs = 20000});
    ServerSettings().ServerAddressFormat = "http://%s";
    ProcessServers().AddDomain(server.Url("").substr(std::string("http://").size()));
    TMessages messages;
    (void)SetMessageDialogHandler(MethodOf<&TMessages::Answer>(&messages));
    QPointer<TXNetDownloadDialog> dialog;
    int dialogs = 0;
    SetNetProgressDialogFactory([&](TXNetWrapper* wrapper) {
        ++dialogs;
        auto made = std::make_unique<TXNetDownloadDialog>(wrapper);
        dialog = made.get();
        return std::unique_ptr<IXNetProgressDialog>(std::move(made));
    });

    Post(XActionCheckUpdates);
    ASSERT_TRUE(RunUntil([&] { return dialog && dialog->isVisible(); }, 5000));
    EXPECT_TRUE(Module->CheckRunning());
    ASSERT_TRUE(RunUntil([&] { return !server.Requests().empty(); }, 5000));
    Post(XActionCheckUpdates);
    Deliver();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(Module->NetEngine->WrapperCount(), 1);

    const auto cancelled = std::chrono::steady_clock::now();
    QTest::mouseClick(dialog->CancelBtn, Qt::LeftButton);
    ASSERT_TRUE(RunUntil([&] { return !Module->CheckRunning(); }, 5000));
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(3));
    Deliver();
    EXPECT_TRUE(messages.Texts.empty()) << messages.Texts.front();
    SetNetProgressDialogFactory({});
}

// The About dialog shows the shredder's own product text; its link opens the
// maker's web site and Check for Updates is offered.
TEST_F(UniQ, AboutShowsTheProductTextWithTheMakersLink) {
    const std::string opened = InstallRecordingOpener();
    QStringList texts;
    bool updatesOffered = false;
    AnswerModalWindow<TXAboutFrm>(
        [&](TXAboutFrm* about) {
            updatesOffered = about->UpdatesBtn->isVisible();
            for (const QLabel* label : about->ProductFrame->findChildren<QLabel*>())
                texts << label->text();
            if (auto* link = about->ProductFrame->findChild<TXLinkLabel*>())
                QTest::mouseClick(link, Qt::LeftButton);
            QTest::mouseClick(about->CloseBtn, Qt::LeftButton);
        },
        [](TXAboutFrm* about) { about->SetModalResult(ModalLeftOpen); });
    Post(XActionAbout);
    ASSERT_TRUE(RunUntil([&] { return !texts.isEmpty(); }, 10000));
    Deliver();

    EXPECT_TRUE(updatesOffered);
    const QString all = texts.join("|");
    EXPECT_TRUE(all.contains("Tavrin File Shredder")) << all.toStdString();
    EXPECT_TRUE(all.contains("Version: " + QString::fromStdString(AboutProgramVersion())))
        << all.toStdString();
    EXPECT_TRUE(all.contains("Tavrin on the Web")) << all.toStdString();
    EXPECT_NE(WaitForRecord(opened).find("\nhttps://www.tavrin.com/\n"), std::string::npos);
}

// Nothing posts the licence command in the program, but the module still
// answers it with its (empty) licence text viewer.
TEST_F(UniQ, TheLicenceCommandRunsTheTextViewer) {
    bool shown = false;
    AnswerModalWindow<TXHelpFrm>(
        [&](TXHelpFrm* help) {
            shown = true;
            QTest::mouseClick(help->CloseBtn, Qt::LeftButton);
        },
        [](TXHelpFrm* help) { help->SetModalResult(ModalLeftOpen); });
    Post(XActionLicence);
    ASSERT_TRUE(RunUntil([&] { return shown; }, 10000));
    Deliver();
    EXPECT_FALSE(Module->LicenseDlg->IsVisible());
}

} // namespace
