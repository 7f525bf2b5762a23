// The catalogue dialog: building the groups and panels, running entry
// actions by real clicks, downloads through the net engine, and the dialog's
// run with an empty list.

#include "DIroE.h"
#include "DIroTocFrD.h"
#include "DialogTestSupport.h"
#include "EnvGuard.h"
#include "EventLoopSupport.h"
#include "Platform.MemoryStreams.h"
#include "TestHttpServer.h"
#include "TestSupport.h"
#include "XINetTocPanels.h"
#include "XNimbra.Lg.Texts.h"
#include "XNimbra.Lg.YData.h"
#include "XNimbra.Lg.h"
#include "XNimbra.VCL.RichEdit.h"

#include <QBuffer>
#include <QCheckBox>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include <memory>
#include <string>
#include <vector>

namespace {

// Every text in these tests is stored under the current language, so captions and arguments read
// back in that language.
uint32_t Language() {
    return static_cast<uint32_t>(GetLanguageID());
}

// Appends an entry with the given name, group and date; a date of 0 counts as undated when panels
// are ordered. The caption is set to "Caption of " plus the name.
TXTocItem* AddEntry(TXTocCollection& toc, const std::string& name, const std::string& group,
                    double date = 0) {
    TXTocItem* entry = toc.Add();
    entry->SetDisplayName(name);
    entry->SetGroupName(group);
    entry->SetTocDate(date);
    entry->Caption()->SetTextFor(Language(), "Caption of " + name);
    return entry;
}

// Appends an action to the entry. A control type of 1 gives a check box, as the check box test
// shows, and 0 gives the default control. Caption and argument are stored under the current
// language.
TXTocActionItem* AddAction(TXTocItem& entry, const std::string& name, XEngine::TXHitType hit,
                           const std::string& argument, int32_t controlType = 0) {
    TXTocActionItem* action = entry.Actions()->Add();
    action->SetDisplayName(name);
    action->SetHit(hit);
    action->SetControlType(controlType);
    action->Caption()->SetTextFor(Language(), "Do " + name);
    action->Argument()->SetTextFor(Language(), argument);
    return action;
}

// Lists the entries in catalogue order, which Build changes by sorting.
std::vector<std::string> EntryNames(const TXTocCollection& toc) {
    std::vector<std::string> names;
    for (int i = 0; i < toc.Count(); ++i)
        names.push_back(toc.Items(i)->Name());
    return names;
}

// Lists a group's panels in the order they are placed.
std::vector<std::string> PanelNames(const TXITocGroupPanel& group) {
    std::vector<std::string> names;
    for (const TXITocPanel* panel : group.Panels())
        names.push_back(panel->Entry()->Name());
    return names;
}

// Where a click hits the control: a check box's box, the middle of anything
// else.
QPoint ClickPoint(QWidget* control) {
    // A check box is hit on its indicator, using the rectangle the style computes for the same
    // option. initFrom copies the widget's state and the text is set, so the layout matches what
    // was drawn. Any other control is hit in its middle.
    auto* box = qobject_cast<QCheckBox*>(control);
    if (box == nullptr)
        return control->rect().center();
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    return box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center();
}

// What the dialog and the panels report.
class TTocEvents : public TObject {
public:
    // Records "entry=action", the sender, and the action's Checked value at the moment it is
    // reported, so the check box test can see the state after the toggle.
    void Action(TObject* sender, TXTocItem* entry, TXTocActionItem* action) {
        Actions.push_back(entry->Name() + "=" + action->GetDisplayName());
        Senders.push_back(sender);
        CheckedWhenRun.push_back(action->Checked);
    }
    void Hide(TObject* sender) { Hidden.push_back(sender); }
    // Records each dialog request and answers with Answer, which starts as mrOk.
    int32_t Message(const TXMessageDialogArgs& args) {
        Messages.push_back(args);
        return Answer;
    }
    void Complete(TObject*, TXNetWrapper* wrapper) {
        ++Completions;
        // For a download kept in memory, the first file's bytes are copied out for the test to
        // compare.
        if (wrapper->Data() != nullptr && wrapper->Data()->Files.Count() > 0) {
            const auto& item = wrapper->Data()->Files.Items(0);
            Content.assign(static_cast<const char*>(item.Content.Memory()),
                           static_cast<size_t>(item.Content.Size()));
        }
    }

    std::vector<std::string> Actions;
    std::vector<TObject*> Senders;
    std::vector<bool> CheckedWhenRun;
    std::vector<TObject*> Hidden;
    std::vector<TXMessageDialogArgs> Messages;
    int32_t Answer = mrOk;
    int Completions = 0;
    std::string Content;
};

// A panel list on screen over a catalogue of its own.
class TocPanelsTest : public ::testing::Test {
protected:
    // Only the callbacks are wired here; each test fills the catalogue before calling Build.
    void SetUp() override {
        Panels.resize(500, 400);
        Panels.OnTocAction = MethodOf<&TTocEvents::Action>(&Events);
        Panels.OnTocHide = MethodOf<&TTocEvents::Hide>(&Events);
    }
    void Build(bool showGroups = true) {
        // The panels are shown right after building, so visibility checks and on-demand panel
        // creation have real geometry.
        Panels.Build(&Toc, &Groups, showGroups);
        Panels.show();
    }
    void Click(const std::string& entry, int actionIndex) {
        TXITocPanel* panel = Panels.FindPanel(entry);
        // An ASSERT in a void helper only leaves the helper; the calling test carries on. at()
        // throws if the action index is out of range.
        ASSERT_NE(panel, nullptr) << entry;
        QWidget* control = panel->ActionControls().at(static_cast<size_t>(actionIndex));
        QTest::mouseClick(control, Qt::LeftButton, {}, ClickPoint(control));
    }

    TXTocCollection Toc;
    TXTocGroupCollection Groups;
    TTocEvents Events;
    TXINetTocPanels Panels;
    // Collects the pages and mail addresses the panels open, which tests read through Documents
    // and Mails.
    TOpenedLinks Opened;
};

// An entry in the group "group" becomes the header of the group named after it, using its caption,
// and gets no panel. Its date goes into Groups. The catalogue itself ends up newest first: 45002
// before 45001.
TEST_F(TocPanelsTest, GroupEntryBecomesTheGroupAndIsNotListed) {
    TXTocItem* group = AddEntry(Toc, "news", "group", 45000);
    group->Caption()->SetTextFor(Language(), "Latest news");
    AddEntry(Toc, "first", "news", 45001);
    AddEntry(Toc, "second", "news", 45002);
    Build();

    ASSERT_EQ(Panels.Groups().size(), 1u);
    const TXITocGroupPanel* news = Panels.Groups()[0];
    EXPECT_EQ(news->Name(), "news");
    ASSERT_NE(news->Header(), nullptr);
    EXPECT_EQ(news->Header()->text(), "Latest news");
    EXPECT_EQ(PanelNames(*news), (std::vector<std::string>{"second", "first"}));
    EXPECT_EQ(EntryNames(Toc), (std::vector<std::string>{"second", "first"}));
    ASSERT_EQ(Groups.Count(), 1);
    EXPECT_EQ(Groups.Items(0)->GroupDate(), 45000);
}

// With no group entries, each group name makes a group in order of first appearance, headed by the
// name. All dates are 0, so panels keep insertion order.
TEST_F(TocPanelsTest, WithoutGroupEntriesEachGroupNameIsAGroup) {
    AddEntry(Toc, "a1", "offers");
    AddEntry(Toc, "b1", "tips");
    AddEntry(Toc, "a2", "offers");
    Build();

    ASSERT_EQ(Panels.Groups().size(), 2u);
    EXPECT_EQ(Panels.Groups()[0]->Header()->text(), "offers");
    EXPECT_EQ(PanelNames(*Panels.Groups()[0]), (std::vector<std::string>{"a1", "a2"}));
    EXPECT_EQ(PanelNames(*Panels.Groups()[1]), (std::vector<std::string>{"b1"}));
}

// Hidden entries get no panel, and "tips" has only a hidden one, so it is dropped. Once group
// entries exist, "orphan" is left out because its group has none.
TEST_F(TocPanelsTest, EntriesWithoutTheirGroupOrHiddenAreLeftOutAndEmptyGroupsGo) {
    AddEntry(Toc, "news", "group");
    AddEntry(Toc, "tips", "group");
    AddEntry(Toc, "shown", "news");
    AddEntry(Toc, "hidden", "news");
    AddEntry(Toc, "hidden tip", "tips");
    AddEntry(Toc, "orphan", "elsewhere");
    Toc.HideEntry("hidden");
    Toc.HideEntry("hidden tip");
    Build();

    ASSERT_EQ(Panels.Groups().size(), 1u);
    EXPECT_EQ(PanelNames(*Panels.Groups()[0]), (std::vector<std::string>{"shown"}));
}

// Without groups there is one group with no header. Undated entries come first in insertion order,
// then the dated ones from newest to oldest: 300, 200, 100.
TEST_F(TocPanelsTest, NewestFirstWithUndatedFirstAndSingleGroupWithoutHeader) {
    AddEntry(Toc, "old", "x", 100);
    AddEntry(Toc, "undated1", "y");
    AddEntry(Toc, "newest", "x", 300);
    AddEntry(Toc, "undated2", "x");
    AddEntry(Toc, "middle", "y", 200);
    Build(false);

    ASSERT_EQ(Panels.Groups().size(), 1u);
    EXPECT_EQ(Panels.Groups()[0]->Header(), nullptr);
    EXPECT_EQ(PanelNames(*Panels.Groups()[0]),
              (std::vector<std::string>{"undated1", "undated2", "newest", "middle", "old"}));
}

// The rich view shows only for an entry with RTF, and it is sized to its text, so no vertical
// scroll bar shows.
TEST_F(TocPanelsTest, PanelShowsRichTextOnlyWhenThereIsSome) {
    AddEntry(Toc, "plain", "x");
    TXTocItem* rich = AddEntry(Toc, "rich", "x");
    rich->Rtf()->SetTextFor(Language(), "{\\rtf1 Hello {\\b world}}");
    Build();

    EXPECT_FALSE(Panels.FindPanel("plain")->RtfView()->isVisible());
    TXRichEdit* view = Panels.FindPanel("rich")->RtfView();
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->toPlainText(), "Hello world");
    EXPECT_FALSE(view->verticalScrollBar()->isVisible());
}

// Opening the page of this web action also hides its entry. The panel is removed and the entry is
// marked hidden in the catalogue. OnTocHide fires once, and OnTocAction is not called.
TEST_F(TocPanelsTest, HideWebActionOpensThePageAndRemovesTheEntry) {
    TXTocItem* entry = AddEntry(Toc, "offer", "x");
    AddAction(*entry, "hide", XEngine::xhtWeb, "https://example.org/offer");
    AddEntry(Toc, "other", "x");
    Build();

    Click("offer", 0);

    EXPECT_EQ(Opened.Documents, (std::vector<std::string>{"https://example.org/offer"}));
    EXPECT_EQ(Panels.FindPanel("offer"), nullptr);
    EXPECT_EQ(Panels.PanelCount(), 1);
    EXPECT_TRUE(Toc.IsHidden("offer"));
    EXPECT_EQ(Events.Hidden.size(), 1u);
    EXPECT_TRUE(Events.Actions.empty()); // it ran: nobody else is asked
    // Cleans up what the removed panel left behind.
    DeleteReleasedForms();
}

// With LogActions on, each action marked Log is written as "entry=action". The default action goes
// into DefaultLog and the others into OtherLog.
TEST_F(TocPanelsTest, MailActionOpensMailAndLogsWhenAsked) {
    TXTocItem* entry = AddEntry(Toc, "contact", "x");
    TXTocActionItem* mail = AddAction(*entry, "write", XEngine::xhtMail, "someone@example.org");
    mail->SetLog(true);
    mail->SetDefault(true);
    TXTocActionItem* web = AddAction(*entry, "visit", XEngine::xhtWeb, "https://example.org");
    web->SetLog(true);
    Toc.LogActions = true;
    Build();

    Click("contact", 0);
    Click("contact", 1);

    EXPECT_EQ(Opened.Mails, (std::vector<std::string>{"someone@example.org"}));
    ASSERT_EQ(Toc.DefaultLog().Count(), 1);
    EXPECT_EQ(Toc.DefaultLog().Strings(0), "contact=write");
    ASSERT_EQ(Toc.OtherLog().Count(), 1);
    EXPECT_EQ(Toc.OtherLog().Strings(0), "contact=visit");
}

// A control type 1 action is a check box that starts ticked. Clicking it stores the new state in
// Checked before the callback runs, so CheckedWhenRun[0] is false. Custom and key-download actions
// are not run by the panels; they go to OnTocAction with the panel as sender.
TEST_F(TocPanelsTest, CheckBoxStoresItsStateAndUnknownHitGoesToTheCallback) {
    TXTocItem* entry = AddEntry(Toc, "survey", "x");
    TXTocActionItem* box = AddAction(*entry, "agree", XEngine::xhtCustom, "", 1);
    AddAction(*entry, "key", XEngine::xhtKeyDownload, "<url>http://x/</url>");
    Build();
    TXITocPanel* panel = Panels.FindPanel("survey");
    auto* check = qobject_cast<QCheckBox*>(panel->ActionControls()[0]);
    ASSERT_NE(check, nullptr);
    ASSERT_TRUE(check->isChecked()); // actions start ticked

    Click("survey", 0);
    Click("survey", 1);

    EXPECT_FALSE(box->Checked);
    EXPECT_EQ(Events.Actions, (std::vector<std::string>{"survey=agree", "survey=key"}));
    EXPECT_EQ(Events.CheckedWhenRun[0], false);
    EXPECT_EQ(Events.Senders[0], static_cast<TObject*>(panel));
}

// A program starts only after the user saw it with its exact arguments and
// said Yes; No is the default answer.
TEST_F(TocPanelsTest, ProgramActionAsksFirstAndStartsTheCommandWithAnArgumentVector) {
    TTempDir folder;
    const std::string record = folder.File("args");
    // The script writes each argument on its own line to a temporary file, then renames it. The
    // record therefore appears complete, and RunUntil never reads half of it.
    const std::string script = WriteFile(
        folder.File("tool.sh"), "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + record +
                                    ".tmp'\nmv '" + record + ".tmp' '" + record + "'\n");
    ::chmod(script.c_str(), 0700);
    TXTocItem* entry = AddEntry(Toc, "tool", "x");
    // The argument splits into three words, with quotes grouping "two words". ";rm" reaches the
    // script as a literal argument.
    TXTocActionItem* run = AddAction(*entry, "run", XEngine::xhtExe, "one \"two words\" ;rm");
    run->SetCommand(script);
    Build();
    (void)SetMessageDialogHandler(MethodOf<&TTocEvents::Message>(&Events));

    // With No, nothing may start; RunFor(300) gives a wrongly started program time to show up.
    Events.Answer = mrNo;
    Click("tool", 0);
    RunFor(300);
    EXPECT_FALSE(std::filesystem::exists(record)) << "No starts nothing";
    ASSERT_EQ(Events.Messages.size(), 1u);
    const TXMessageDialogArgs& question = Events.Messages[0];
    EXPECT_EQ(question.CommandFrame, ClassOf<TXCmdYesNo>());
    EXPECT_EQ(question.DefaultButton, mrNo);
    // The question shows the command path and then each argument quoted on its own line.
    EXPECT_NE(question.Text.find(script + "\n\"one\"\n\"two words\"\n\";rm\""), std::string::npos)
        << question.Text;

    Events.Answer = mrYes;
    Click("tool", 0);
    // With Yes the program starts; the test waits up to 20000 ms for its record.
    ASSERT_TRUE(RunUntil([&] { return std::filesystem::exists(record); }, 20000));
    EXPECT_EQ(ReadFile(record), "one\ntwo words\n;rm\n");
    // The panels run the program themselves, so the callback is not asked.
    EXPECT_TRUE(Events.Actions.empty());
    RestoreMessageDialogHandler();
}

// Only web pages open: a local file or another scheme is refused with a
// message naming it, for links and downloads alike.
TEST_F(TocPanelsTest, AddressesThatAreNoWebPagesAreRefusedWithAMessage) {
    // An engine is attached so a refused download can be told apart from a missing one: no wrapper
    // may be created. Each of the three clicks must raise a message instead. The first and third
    // must name their address, and the first must also mention http.
    TXNetEngine engine;
    Panels.SetNetEngine(&engine);
    TXTocItem* entry = AddEntry(Toc, "links", "x");
    AddAction(*entry, "local", XEngine::xhtWeb, "file:///etc/passwd");
    AddAction(*entry, "macro", XEngine::xhtWeb, "<tmp>evil.desktop");
    AddAction(*entry, "get", XEngine::xhtDownload, "<url>file:///etc/shadow</url><file>x</file>");
    Build();
    (void)SetMessageDialogHandler(MethodOf<&TTocEvents::Message>(&Events));

    Click("links", 0);
    Click("links", 1);
    Click("links", 2);

    EXPECT_TRUE(Opened.Documents.empty());
    EXPECT_EQ(engine.WrapperCount(), 0);
    ASSERT_EQ(Events.Messages.size(), 3u);
    EXPECT_NE(Events.Messages[0].Text.find("file:///etc/passwd"), std::string::npos);
    EXPECT_NE(Events.Messages[0].Text.find("http"), std::string::npos);
    EXPECT_NE(Events.Messages[2].Text.find("file:///etc/shadow"), std::string::npos);
    EXPECT_TRUE(Events.Actions.empty()) << "refused, not passed on";
    Panels.SetNetEngine(nullptr);
    RestoreMessageDialogHandler();
}

// A big catalogue gets its panels as they scroll into view, a slice at a
// time, never all at once.
TEST_F(TocPanelsTest, PanelsAreMadeAsTheyScrollIntoView) {
    // 600 entries in two groups. After Build all are listed but at most one slice of panels
    // exists. After 100 ms there are still fewer than four slices.
    const int count = 600;
    for (int i = 0; i < count; ++i)
        AddEntry(Toc, "entry" + std::to_string(i), i < count / 2 ? "first" : "second");
    Build();
    EXPECT_EQ(Panels.ListedCount(), count);
    EXPECT_LE(Panels.PanelCount(), TXITocPanels::SliceSize);
    RunFor(100);
    const int32_t shown = Panels.PanelCount();
    EXPECT_LT(shown, 4 * TXITocPanels::SliceSize) << "only what fills the view and a page more";

    // Scrolling down makes the next ones, in order, groups as they come.
    QScrollBar* bar = Panels.verticalScrollBar();
    // The predicate scrolls to the bottom on every poll, because each new slice makes the scroll
    // range longer. It can take up to 60000 ms.
    EXPECT_TRUE(RunUntil(
        [&] {
            bar->setValue(bar->maximum());
            return Panels.PanelCount() == count;
        },
        60000));
    EXPECT_EQ(Panels.PanelCount(), count);
    ASSERT_EQ(Panels.Groups().size(), 2u);
    // Panels made while scrolling land in their own group: the second group starts with an entry
    // of "second".
    EXPECT_EQ(Panels.Groups()[1]->Panels().front()->Entry()->GroupName(), "second");
}

TEST_F(TocPanelsTest, PictureRunsItsImageAction) {
    TXTocItem* entry = AddEntry(Toc, "pic", "x");
    QPixmap pixmap(40, 30);
    pixmap.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        pixmap.save(&buffer, "PNG");
    }
    // The PNG bytes go into the entry's data stream and are shown as its picture. The image action
    // names the "open" action, whose hint becomes the tooltip and which a click on the picture
    // runs.
    entry->Data()->DataStream()->Write(png.constData(), static_cast<int32_t>(png.size()));
    TXTocActionItem* action = AddAction(*entry, "open", XEngine::xhtWeb, "https://example.org/p");
    action->Hint()->SetTextFor(Language(), "Open the page");
    entry->SetImageAction("open");
    Build();
    QLabel* picture = Panels.FindPanel("pic")->Picture();
    ASSERT_TRUE(picture->isVisible());
    EXPECT_EQ(picture->toolTip(), "Open the page");

    QTest::mouseClick(picture, Qt::LeftButton);

    EXPECT_EQ(Opened.Documents, (std::vector<std::string>{"https://example.org/p"}));
}

// --- Downloads ----------------------------------------------------------------------------

TEST(TocDownloadTest, FlagsAndTargetFollowTheElements) {
    struct Case {
        const char* Args;
        uint32_t Flags;
        bool InMemory;
    };
    const Case cases[] = {
        {"<url>u</url>", 1 + 8 + 4, true},
        {"<url>u</url><open>true</open>", 1 + 8 + 32, true},
        {"<url>u</url><rename>1</rename><file>/tmp/a.bin</file>", 1 + 8 + 16 + 4, false},
        // A file is always asked for, so its final path is seen first.
        {"<url>u</url><file>a.bin</file>", 1 + 8 + 16 + 4, false},
        {"<url>u</url><rename>F</rename><open>0</open>", 1 + 8 + 4, true},
        {"<url>u</url><open>yes</open>", 1 + 8 + 4, true},
    };
    TXTocCollection toc;
    TXTocItem* entry = AddEntry(toc, "tool", "x");
    entry->SetTocData("<version>1.0</version>");
    for (const Case& c : cases) {
        TXTocActionItem* action = AddAction(*entry, "get", XEngine::xhtDownload, c.Args);
        action->SetArgs(c.Args);
        const TXTocDownloadRequest download = ReadTocDownload(*entry, *action);
        EXPECT_EQ(download.Flags, c.Flags) << c.Args;
        EXPECT_EQ(download.InMemory, c.InMemory) << c.Args;
        EXPECT_EQ(download.Name, "tool");
        EXPECT_EQ(download.SecondText, "<version>1.0</version>");
        EXPECT_EQ(download.Url, "u");
        EXPECT_FALSE(download.PassErrors);
    }
}

TEST(TocDownloadTest, FlagValues) {
    // Text starting with 't' in either case is true, and a whole integer is true when it is not
    // zero. Empty text, "f1", "x" and "2x" are false.
    const std::pair<const char*, bool> cases[] = {
        {"", false}, {"true", true}, {"Txt", true}, {"false", false}, {"f1", false},
        {"1", true}, {"0", false},   {"-3", true},  {"x", false},     {"2x", false}};
    for (const auto& [text, value] : cases)
        EXPECT_EQ(TocFlagValue(text), value) << text;
}

TEST(TocDownloadTest, ParamComesFirstThenTheEnvironment) {
    TXTocDownloadRequest download;
    TStringList fields;
    TocDownloadFields(download, fields);
    // With no Param nothing is added, not even the environment fields.
    EXPECT_EQ(fields.Count(), 0);
    download.Param = "key=abc";
    // Once Param is set, it comes first and an "lg=" field follows it.
    TocDownloadFields(download, fields);
    ASSERT_GT(fields.Count(), 1);
    EXPECT_EQ(fields.Strings(0), "key=abc");
    EXPECT_EQ(fields.Strings(1).rfind("lg=", 0), 0u);
}

// The server only suggests a name: it ends up a plain name in the user's
// download folder, whatever path or macro it came with.
TEST(TocDownloadTest, TargetIsAPlainNameInTheDownloadFolder) {
    // HOME and XDG_CONFIG_HOME are restored after the test. XDG_CONFIG_HOME is unset so the
    // download folder comes from HOME plus "Downloads/".
    TEnvGuard env{"HOME", "XDG_CONFIG_HOME"};
    TTempDir home;
    ::setenv("HOME", home.Path().c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    const std::string folder = home.Path() + "Downloads/";
    // Directories, leading dots, angle brackets and control characters are removed. A name left
    // empty or made only of dots becomes "download". Every case also sets the flag that asks for
    // the file name.
    const std::pair<const char*, const char*> cases[] = {
        {"<tmp>../../home/u/.bashrc", "bashrc"},
        {"/etc/cron.d/job", "job"},
        {"..\\..\\win.ini", "win.ini"},
        {"<appdata>", "appdata"},
        {"<>", "download"},
        {"a<tmp>b", "atmpb"},
        {"...", "download"},
        {"new\nline\x7f.zip", "newline.zip"},
        {"tool-2.1.tar.gz", "tool-2.1.tar.gz"},
    };
    TXTocCollection toc;
    TXTocItem* entry = AddEntry(toc, "tool", "x");
    for (const auto& [file, name] : cases) {
        TXTocActionItem* action = AddAction(*entry, "get", XEngine::xhtDownload, "");
        action->SetArgs(std::string("<url>https://example.org/</url><file>") + file + "</file>");
        const TXTocDownloadRequest download = ReadTocDownload(*entry, *action);
        EXPECT_EQ(download.File, folder + name) << file;
        EXPECT_TRUE(download.Flags & XNetDlgAskFileName) << file;
    }
    // A 300-byte name is cut to XNetMaxFileNameBytes and keeps its ".zip" extension.
    const std::string longName = std::string(300, 'n') + ".zip";
    const std::string safe = SafeDownloadName(longName);
    EXPECT_LE(safe.size(), XNetMaxFileNameBytes);
    EXPECT_EQ(safe.substr(safe.size() - 4), ".zip");
}

class TocNetPanelsTest : public TocPanelsTest {
protected:
    void SetUp() override {
        TocPanelsTest::SetUp();
        // The factory only counts requests and returns no dialog, so no progress window opens
        // during the test.
        SetNetProgressDialogFactory([this](TXNetWrapper*) {
            DialogsMade++;
            return std::unique_ptr<IXNetProgressDialog>();
        });
        Engine = std::make_unique<TXNetEngine>();
        Engine->OnDownloadComplete = MethodOf<&TTocEvents::Complete>(&Events);
        Panels.SetNetEngine(Engine.get());
    }
    // The engine is detached from the panels before it is destroyed, and the factory is cleared so
    // later tests get the default one.
    void TearDown() override {
        Panels.SetNetEngine(nullptr);
        Engine.reset();
        SetNetProgressDialogFactory({});
    }

    TTestHttpServer Server;
    std::unique_ptr<TXNetEngine> Engine;
    int DialogsMade = 0;
};

TEST_F(TocNetPanelsTest, DownloadWithoutFileGoesIntoMemory) {
    Server.Answer("/news.txt", {.Body = "fresh news"});
    TXTocItem* entry = AddEntry(Toc, "news", "x");
    entry->SetTocData("second");
    AddAction(*entry, "get", XEngine::xhtDownload, "<url>" + Server.Url("/news.txt") + "</url>");
    Build();

    Click("news", 0);

    ASSERT_EQ(Engine->WrapperCount(), 1);
    const TXNetWrapper* wrapper = Engine->Wrappers(0);
    EXPECT_EQ(wrapper->DialogFlags, 1u + 8u + 4u);
    EXPECT_EQ(wrapper->WrapperName, "news");
    EXPECT_EQ(wrapper->SecondText, "second");
    EXPECT_EQ(DialogsMade, 1);
    ASSERT_TRUE(RunUntil([&] { return Events.Completions == 1; }));
    EXPECT_EQ(Events.Content, "fresh news");
    EXPECT_TRUE(Events.Actions.empty());
}

// A download shown as a check box is not fetched. The CGI download is not fetched either, because
// the engine is removed after Build. Both are passed to OnTocAction instead.
TEST_F(TocNetPanelsTest, DownloadShownAsCheckBoxOrWithoutEngineIsNotRun) {
    TXTocItem* entry = AddEntry(Toc, "news", "x");
    AddAction(*entry, "boxed", XEngine::xhtDownload, "<url>http://127.0.0.1:1/</url>", 1);
    AddAction(*entry, "get", XEngine::xhtCgiDownload, "<url>http://127.0.0.1:1/</url>");
    Build();
    Panels.SetNetEngine(nullptr);

    Click("news", 0);
    Click("news", 1);

    EXPECT_EQ(Engine->WrapperCount(), 0);
    EXPECT_EQ(Events.Actions, (std::vector<std::string>{"news=boxed", "news=get"}));
}

// --- The dialog -----------------------------------------------------------------------------

class TocDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The built-in language is loaded before the dialog is made, so its texts come from the
        // language tables.
        LoadBuiltInLanguage();
        Dialog.reset(XCreate<TXNetTocDialog>());
        Dialog->SetoptShowGroups(true);
        Dialog->OnTocAction = MethodOf<&TTocEvents::Action>(&Events);
        Dialog->OnTocHide = MethodOf<&TTocEvents::Hide>(&Events);
    }
    void TearDown() override {
        // The dialog is destroyed before the dialog handler is restored and released forms are
        // deleted.
        Dialog.reset();
        RestoreMessageDialogHandler();
        DeleteReleasedForms();
    }

    TTocEvents Events;
    std::unique_ptr<TXNetTocDialog> Dialog;
    TOpenedLinks Opened;
};

TEST_F(TocDialogTest, TextsComeFromTheLanguageTables) {
    EXPECT_EQ(Dialog->Caption(), GetText(SUpdTocTitle));
    EXPECT_EQ(Dialog->EmptyText(), GetText(SUpdUpToDate));
    EXPECT_FALSE(Dialog->EmptyText().empty());
}

TEST_F(TocDialogTest, NothingToListShowsTheEmptyTextInstead) {
    SetMessageDialogHandler(MethodOf<&TTocEvents::Message>(&Events));
    TXTocCollection received;
    AddEntry(received, "a", "x");
    AddEntry(received, "b", "y");
    // Both received entries are already hidden in the dialog's own catalogue, so nothing is
    // listed. The fill returns mrCancel and shows an OK message with the up-to-date text instead
    // of the form.
    Dialog->Toc()->HideEntry("a");
    Dialog->Toc()->HideEntry("b");
    // The answer's poll outlives this test when no window comes (as it
    // should not): it must not point into this test's stack.
    auto windowShown = std::make_shared<bool>(false);
    AnswerForm<TXTocFrm>([windowShown](TXTocFrm*) { *windowShown = true; });

    EXPECT_EQ(FillTocDialog(*Dialog, received), mrCancel);

    // Gives a wrongly opened form time to reach the answer callback.
    RunFor(50);
    EXPECT_FALSE(*windowShown);
    ASSERT_EQ(Events.Messages.size(), 1u);
    EXPECT_EQ(Events.Messages[0].Text, GetText(SUpdUpToDate));
    EXPECT_EQ(Events.Messages[0].Icon, TXDialogIcon(IDI_APPLICATION));
    EXPECT_EQ(Events.Messages[0].CommandFrame, ClassOf<TXCmdOK>());
    EXPECT_EQ(Events.Messages[0].DefaultButton, 1);
}

TEST_F(TocDialogTest, RunShowsTheEntriesAndHidesByClick) {
    TXTocCollection received;
    TXTocItem* entry = AddEntry(received, "offer", "x");
    AddAction(*entry, "hide", XEngine::xhtWeb, "https://example.org/o");
    AddEntry(received, "stay", "x");
    Dialog->SetoptSaveLog(true);
    int panelsBefore = -1;
    int panelsAfter = -1;
    std::string title;
    // Runs once the form is shown. It counts the panels, clicks the entry's hide action, counts
    // again, and then presses the first command button, which ends the dialog with mrOk.
    AnswerForm<TXTocFrm>([&](TXTocFrm* form) {
        title = form->windowTitle().toStdString();
        TXITocPanels* panels = form->Panels();
        panelsBefore = panels->PanelCount();
        QTest::mouseClick(panels->FindPanel("offer")->ActionControls()[0], Qt::LeftButton);
        panelsAfter = panels->PanelCount();
        form->CommandFrame()->Buttons()[0]->click();
    });

    EXPECT_EQ(FillTocDialog(*Dialog, received), mrOk);

    EXPECT_EQ(title, GetText(SUpdTocTitle));
    EXPECT_EQ(panelsBefore, 2);
    EXPECT_EQ(panelsAfter, 1);
    EXPECT_EQ(Opened.Documents, (std::vector<std::string>{"https://example.org/o"}));
    EXPECT_TRUE(Dialog->Toc()->IsHidden("offer"));
    ASSERT_EQ(Events.Hidden.size(), 1u);
    // Here the hide is reported by the dialog, not by the panel that ran it.
    EXPECT_EQ(Events.Hidden[0], static_cast<TObject*>(Dialog.get()));
    // SetoptSaveLog(true) turns on the catalogue's LogActions.
    EXPECT_TRUE(Dialog->Toc()->LogActions);
}

TEST_F(TocDialogTest, KeptFormIsRefilledByTheNextCheck) {
    // The form is kept after the first run. The second fill rebuilds its panels from the new
    // entries: two, not the three from both checks together.
    Dialog->SetFreeDlg(false);
    TXTocCollection first;
    AddEntry(first, "one", "x");
    AnswerForm<TXTocFrm>([](TXTocFrm* form) { form->CommandFrame()->Buttons()[0]->click(); });
    EXPECT_EQ(FillTocDialog(*Dialog, first), mrOk);

    TXTocCollection second;
    AddEntry(second, "two", "x");
    AddEntry(second, "three", "y");
    int panels = -1;
    AnswerForm<TXTocFrm>([&](TXTocFrm* form) {
        panels = form->Panels()->PanelCount();
        form->CommandFrame()->Buttons()[0]->click();
    });
    EXPECT_EQ(FillTocDialog(*Dialog, second), mrOk);
    EXPECT_EQ(panels, 2);
    // A language change reads the kept form's panels again.
    BroadcastLanguageChange();
}

} // namespace
