// Command frames: their buttons and results, the layout rules, captions
// from the language engine, the default button, the frame protocol and
// what a click does to the window the frame sits on.
#include "XCommandFr.h"

#include "DialogTestSupport.h"
#include "EventLoopSupport.h"
#include "Platform.Application.h"
#include "Platform.Exceptions.h"
#include "Platform.MemoryStreams.h"
#include "UiTestSupport.h"
#include "XCore.Utils.Strings.h"
#include "XEngine.h"
#include "XNimbra.Lg.Texts.h"
#include "XNimbra.Lg.h"

#include <QCloseEvent>
#include <QDialog>
#include <QFontMetrics>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

struct TButtonCase {
    const char* Caption;
    int32_t Tag;
};

// The expected buttons of one frame class, from left to right; CancelIndex picks the cancel button
// among them.
struct TFrameCase {
    TClass Class;
    std::vector<TButtonCase> Buttons;
    int CancelIndex; // -1: no cancel button
};

// Builds a frame with no owner and no parent widget, so the returned pointer is its only owner;
// scaled chooses whether the frame follows the screen's scale.
std::unique_ptr<TXCommandFrame> NewFrame(TClass frameClass, bool scaled = true) {
    return std::unique_ptr<TXCommandFrame>(
        CreateCommandFrame(frameClass, nullptr, scaled, nullptr));
}

std::vector<QRect> ButtonRects(const TXCommandFrame& frame) {
    std::vector<QRect> rects;
    for (const TXCommandButton* button : frame.Buttons())
        rects.push_back(button->geometry());
    return rects;
}

// Replaces the language with one holding only these texts.
void LoadLanguage(const std::vector<std::pair<uint32_t, std::string>>& texts) {
    // The text starts with a UTF-8 byte order mark. Each text then takes one CRLF-ended line: its
    // id as eight upper-case hex digits, an equals sign, and the text in EncodeRadix's base-36
    // form, so id 0x1A begins its line with 0000001A=.
    std::string lines = "\xEF\xBB\xBF";
    for (const auto& [id, text] : texts) {
        char name[16];
        std::snprintf(name, sizeof name, "%08X", id);
        lines += std::string(name) + "=" + EncodeRadix(text, 36) + "\r\n";
    }
    TBytesStream words(lines);
    Lg()->ReplaceWords(words, true);
}

} // namespace

TEST(CommandFrameTest, EachClassHasItsButtonsResultsAndCancelButton) {
    // The base class and the plain two- and three-button frames have empty captions and tag 0; the
    // named frames carry the tags that dialog results come from, such as 6 and 7 for Yes and No.
    const std::vector<TFrameCase> cases = {
        {ClassOf<TXCommandFrame>(), {}, -1},
        {ClassOf<TXCmdOK>(), {{"OK", 1}}, -1},
        {ClassOf<TXCmdClose>(), {{"Close", 1}}, -1},
        {ClassOf<TXCmd2ButtonFrame>(), {{"", 0}, {"", 0}}, -1},
        {ClassOf<TXCmdCheckNowNoThanks>(), {{"Check Now", 1}, {"No Thanks", 2}}, 1},
        {ClassOf<TXCmdYesNo>(), {{"Yes", 6}, {"No", 7}}, 1},
        {ClassOf<TXCmd3ButtonFrame>(), {{"", 0}, {"", 0}, {"", 0}}, -1},
        {ClassOf<TXCmdRunOpenFolderCancel>(), {{"Run", 1}, {"Open Folder", 6}, {"Cancel", 2}}, 2},
        {ClassOf<TXCmdOpenOpenFolderCancel>(), {{"Open", 1}, {"Open Folder", 6}, {"Cancel", 2}}, 2},
    };
    for (const TFrameCase& c : cases) {
        SCOPED_TRACE(c.Class->Name);
        const auto frame = NewFrame(c.Class);
        EXPECT_EQ(frame->ClassType(), c.Class);
        ASSERT_EQ(frame->Buttons().size(), c.Buttons.size());
        for (size_t i = 0; i < c.Buttons.size(); ++i) {
            EXPECT_EQ(frame->Buttons()[i]->text().toStdString(), c.Buttons[i].Caption);
            EXPECT_EQ(frame->Buttons()[i]->Tag(), c.Buttons[i].Tag);
            if (i > 0) { // listed from left to right
                EXPECT_LT(frame->Buttons()[i - 1]->x(), frame->Buttons()[i]->x());
            }
        }
        // A CancelIndex of -1 expects no cancel button at all.
        EXPECT_EQ(frame->CancelButton(),
                  c.CancelIndex < 0 ? nullptr : frame->Buttons()[c.CancelIndex]);
    }
}

TEST(CommandFrameTest, OnlyCommandFrameClassesAreBuilt) {
    EXPECT_TRUE(IsCommandFrameClass(ClassOf<TXCmdYesNo>()));
    EXPECT_FALSE(IsCommandFrameClass(ClassOf<TObject>()));
    EXPECT_FALSE(IsCommandFrameClass(nullptr));
    // Building from a class that is not a command frame throws EInvalidOperation instead of
    // returning null.
    EXPECT_THROW((void)CreateCommandFrame(ClassOf<TObject>(), nullptr, true, nullptr),
                 EInvalidOperation);
}

TEST(CommandFrameTest, NarrowCaptionsKeepTheDesignLayout) {
    // Empty captions need less than 75 pixels: the buttons stay where the
    // design puts them, 81 pixels apart from the right.
    const std::vector<std::pair<TClass, std::vector<int>>> cases = {
        {ClassOf<TXCmd2ButtonFrame>(), {451 - 162, 451 - 81}},
        {ClassOf<TXCmd3ButtonFrame>(), {451 - 243, 451 - 162, 451 - 81}},
    };
    for (const auto& [frameClass, lefts] : cases) {
        SCOPED_TRACE(frameClass->Name);
        const auto frame = NewFrame(frameClass);
        // The frame is 451 by 35 and each button 75 by 23 at y 6. Buttons step 81 to the left from
        // 370, leaving 6 pixels between buttons and at the right edge. ButtonsExtent is the width
        // minus the leftmost left, 162 for two buttons.
        EXPECT_EQ(frame->size(), QSize(451, 35));
        std::vector<QRect> expected;
        for (const int left : lefts)
            expected.emplace_back(left, 6, 75, 23);
        EXPECT_EQ(ButtonRects(*frame), expected);
        EXPECT_EQ(frame->ButtonsExtent(), 451 - lefts.front());
    }
}

TEST(CommandFrameTest, WideCaptionsGetOneCommonWidthPlacedFromTheRight) {
    const TBuiltInLanguageGuard language;
    const std::string longest = "Den Ordner mit der Datei im Dateimanager öffnen";
    LoadLanguage({{SCmdOpen, "Öffnen"}, {SCmdOpenFolder, longest}, {SCmdCancel, "Abbrechen"}});
    const auto frame = NewFrame(ClassOf<TXCmdOpenOpenFolderCancel>());
    // The common width is the longest caption's advance in the frame's font plus 20, and every
    // button gets it.
    const int common =
        QFontMetrics(frame->font()).horizontalAdvance(QString::fromStdString(longest)) + 20;
    ASSERT_GT(common, 75);
    // From the last button to the first: right edges at width - 8, 7 apart.
    const std::vector<QRect> expected = {
        {451 - 8 - 3 * common - 2 * 7, 6, common, 23},
        {451 - 8 - 2 * common - 7, 6, common, 23},
        {451 - 8 - common, 6, common, 23},
    };
    // For a common width of 100, the lefts would be 129, 236 and 343: wide buttons keep 8 pixels
    // at the right and 7 between, unlike the 6 and 6 of the design layout.
    EXPECT_EQ(ButtonRects(*frame), expected);
    EXPECT_EQ(frame->Buttons()[1]->text().toStdString(), longest);
}

TEST(CommandFrameTest, ALanguageChangeSetsTheCaptionsAndFitsTheButtonsAgain) {
    const TBuiltInLanguageGuard language;
    const auto frame = NewFrame(ClassOf<TXCmdYesNo>());
    ASSERT_EQ(frame->Buttons()[0]->text(), "Yes");
    ASSERT_EQ(frame->Buttons()[0]->width(), 75);

    const std::string yes = "Jawohl, das ist wirklich so gemeint";
    // The frame was built before this load, so loading a language is what re-captions an existing
    // frame.
    LoadLanguage({{SCmdYes, yes}, {SCmdNo, "Nein"}});
    EXPECT_EQ(frame->Buttons()[0]->text().toStdString(), yes);
    EXPECT_EQ(frame->Buttons()[1]->text(), "Nein");
    const int common =
        QFontMetrics(frame->font()).horizontalAdvance(QString::fromStdString(yes)) + 20;
    EXPECT_EQ(frame->Buttons()[0]->width(), common);
    // Both buttons take the new common width, and the right one still ends 8 pixels inside the
    // frame, as in the wide layout.
    EXPECT_EQ(frame->Buttons()[1]->geometry().right() + 1, 451 - 8);

    // A frame that is gone has left the re-localization list.
    const int32_t listed = LocalizerCount();
    // Creating and destroying a frame leaves the count as it was, so a frame registers for
    // re-localization and removes itself when deleted.
    NewFrame(ClassOf<TXCmdYesNo>()).reset();
    EXPECT_EQ(LocalizerCount(), listed);
}

TEST(CommandFrameTest, ButtonsStayAnchoredToTheRightAndBottom) {
    const auto frame = NewFrame(ClassOf<TXCmdYesNo>());
    frame->resize(600, 29);
    frame->show();
    // The new geometry may arrive only after events have run, so the test waits for the right
    // button to reach 519.
    ASSERT_TRUE(RunUntil([&] { return frame->Buttons()[1]->x() == 600 - 81; }));
    // Anchoring keeps the design margins of 6 at the right (519 + 75 is 594) and 6 at the bottom;
    // at height 29 the buttons sit at y 0, since 29 - 6 - 23 is 0.
    EXPECT_EQ(frame->Buttons()[0]->geometry(), QRect(600 - 162, 0, 75, 23));
    EXPECT_EQ(frame->Buttons()[1]->geometry(), QRect(600 - 81, 0, 75, 23));
    EXPECT_EQ(frame->ButtonsExtent(), 162);
}

TEST(CommandFrameTest, AScaledFrameGrowsWithTheScreen) {
    const TScreenScale scale(144); // the real screen's again afterwards
    const auto scaled = NewFrame(ClassOf<TXCmd3ButtonFrame>());
    // At 144 every design length is multiplied by 1.5, with halves rounded up: 451 and 35 give 677
    // and 53, a button's 75 and 23 give 113 and 35, and its top of 6 gives 9.
    EXPECT_EQ(scaled->size(), QSize(677, 53)); // 676.5 and 52.5 round up
    const std::vector<QRect> expected = {{312, 9, 113, 35}, {434, 9, 113, 35}, {555, 9, 113, 35}};
    EXPECT_EQ(ButtonRects(*scaled), expected);

    // With scaled false, the frame keeps its design size even while the scale object is active.
    const auto unscaled = NewFrame(ClassOf<TXCmdOK>(), false);
    EXPECT_EQ(unscaled->size(), QSize(451, 35));
    EXPECT_EQ(Scaled(75), 113);
    EXPECT_EQ(Scaled(8), 12);
}

TEST(CommandFrameTest, TheDefaultButtonComesFirstInTheTabOrder) {
    const auto frame = NewFrame(ClassOf<TXCmdOpenOpenFolderCancel>());
    // Tag 6 belongs to Open Folder, the middle button, so SetDefaultButton picks its button by
    // tag, not by position.
    frame->SetDefaultButton(6);
    TXCommandButton* open = frame->Buttons()[0];
    TXCommandButton* folder = frame->Buttons()[1];
    TXCommandButton* cancel = frame->Buttons()[2];
    EXPECT_TRUE(folder->isDefault());
    EXPECT_FALSE(open->isDefault());
    EXPECT_FALSE(cancel->isDefault());
    // Open Folder, then the others from left to right.
    EXPECT_EQ(folder->nextInFocusChain(), open);
    EXPECT_EQ(open->nextInFocusChain(), cancel);

    frame->show();
    // Focus can only be checked once the window is active, hence the wait before hasFocus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    EXPECT_TRUE(folder->hasFocus());
    QTest::keyClick(folder, Qt::Key_Tab);
    EXPECT_TRUE(open->hasFocus());

    // An unknown tag changes nothing.
    frame->SetDefaultButton(42);
    EXPECT_TRUE(folder->isDefault());
}

namespace {

// Counts ButtonChanged.
class TRetagFrame : public TXCmdYesNo {
public:
    using TXCmdYesNo::TXCmdYesNo;
    std::vector<int32_t> Changed;

protected:
    // Records the tag the button has when the frame reports the change, so after RetagButtons(7,
    // 9) it holds 9.
    void ButtonChanged(TXCommandButton* button) override { Changed.push_back(button->Tag()); }
};

} // namespace

TEST(CommandFrameTest, TheFrameProtocolShowsEnablesAndRetagsButtonsByTag) {
    const std::unique_ptr<TRetagFrame> frame(
        CreateCommandFrame<TRetagFrame>(nullptr, true, nullptr));
    frame->show();
    TXCommandButton* yes = frame->Buttons()[0];
    TXCommandButton* no = frame->Buttons()[1];

    // SetButtonsVisible and SetButtonsEnabled act only on buttons with the given tag; the other
    // button keeps its state.
    frame->SetButtonsVisible(6, false);
    EXPECT_FALSE(yes->isVisible());
    EXPECT_TRUE(no->isVisible());
    frame->SetButtonsVisible(6, true);
    EXPECT_TRUE(yes->isVisible());

    frame->SetButtonsEnabled(7, false);
    EXPECT_FALSE(no->isEnabled());
    EXPECT_TRUE(yes->isEnabled());

    // RetagButtons reports the retagged button through ButtonChanged; when no button has the old
    // tag, nothing is reported.
    frame->RetagButtons(7, 9);
    EXPECT_EQ(no->Tag(), 9);
    EXPECT_EQ(yes->Tag(), 6);
    EXPECT_EQ(frame->Changed, std::vector<int32_t>{9});
    frame->RetagButtons(5, 8); // no button has tag 5
    EXPECT_EQ(frame->Changed.size(), 1u);
}

// --- Clicks ------------------------------------------------------------------------

namespace {

// A dialog with a content widget and a command frame below it.
struct TFrameDialog {
    explicit TFrameDialog(TClass frameClass, TComponent* owner = nullptr) {
        // The frame is a child of the dialog and sits below the content in a vertical layout;
        // owner, when given, is handed on to CreateCommandFrame.
        auto* layout = new QVBoxLayout(&Dialog);
        Content = new QWidget(&Dialog);
        layout->addWidget(Content);
        Frame = CreateCommandFrame(frameClass, owner, true, &Dialog);
        layout->addWidget(Frame);
    }
    QDialog Dialog;
    QWidget* Content;
    TXCommandFrame* Frame;
};

// Clicks the button with that tag on the modal dialog that shows next.
void ClickWhenShown(TXCommandFrame* frame, int32_t tag) {
    // The button is looked up by tag only inside the answer, once the dialog shows.
    AnswerModal(
        [frame, tag](QDialog*) { QTest::mouseClick(frame->ButtonByTag(tag), Qt::LeftButton); });
}

} // namespace

TEST(CommandFrameTest, AClickGivesAModalDialogTheButtonsResult) {
    TFrameDialog host(ClassOf<TXCmdRunOpenFolderCancel>());
    ClickWhenShown(host.Frame, 6);
    // exec returns the tag of the clicked button, here Open Folder's 6.
    EXPECT_EQ(host.Dialog.exec(), 6);
}

TEST(CommandFrameTest, EscPressesTheCancelButtonOnlyWhileItCanBePressed) {
    TFrameDialog host(ClassOf<TXCmdYesNo>());
    AnswerModal([](QDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    // Esc acts through the cancel button, No, so exec gives its tag 7.
    EXPECT_EQ(host.Dialog.exec(), 7);

    host.Frame->SetButtonsEnabled(7, false);
    AnswerModal([&host](QDialog* dialog) {
        QTest::keyClick(dialog, Qt::Key_Escape);
        // After 50 ms of events the dialog is still shown: a disabled cancel button makes Esc do
        // nothing.
        RunFor(50);
        EXPECT_TRUE(dialog->isVisible());
        QTest::mouseClick(host.Frame->ButtonByTag(6), Qt::LeftButton);
    });
    EXPECT_EQ(host.Dialog.exec(), 6);
}

TEST(CommandFrameTest, ATagOfZeroClosesNothing) {
    TFrameDialog host(ClassOf<TXCmd2ButtonFrame>());
    AnswerModal([&host](QDialog* dialog) {
        // The first button of the plain two-button frame has tag 0, and a click on it leaves the
        // dialog open.
        QTest::mouseClick(host.Frame->Buttons()[0], Qt::LeftButton);
        RunFor(50);
        EXPECT_TRUE(dialog->isVisible());
        // Ending with 42, a value no button has, shows that the result did not come from the
        // click.
        dialog->done(42);
    });
    EXPECT_EQ(host.Dialog.exec(), 42);
}

namespace {

// A content frame that answers for the command frame's buttons.
class TContent : public QWidget, public IXContentFrame {
public:
    // Both counting methods only return -1, so the object's life is its C++ scope: a stack object
    // in one test and a unique_ptr in the other.
    int32_t _AddRef() noexcept override { return -1; }
    int32_t _Release() noexcept override { return -1; }
    void CommandFrameAnnounced(TXCommandFrame* frame) override { Announced = frame; }
    int32_t CommandResult(int32_t tag) override {
        Asked.push_back(tag);
        return Answer;
    }
    TXCommandFrame* Announced = nullptr;
    std::vector<int32_t> Asked;
    int32_t Answer = 0;
};

} // namespace

TEST(CommandFrameTest, TheContentFrameMayChangeOrRefuseTheResult) {
    struct TCase {
        int32_t Answer;
        int32_t Result; // 0: the dialog stays open
    };
    // Answer 0 lets the button's tag 6 through, and 2 replaces it with 2. Answer -1 refuses, so
    // the dialog stays open and the answer ends it with 0.
    const std::vector<TCase> cases = {{0, 6}, {2, 2}, {-1, 0}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Answer);
        TFrameDialog host(ClassOf<TXCmdYesNo>());
        TContent content;
        content.Answer = c.Answer;
        host.Frame->SetContentFrame(&content);
        EXPECT_EQ(content.Announced, host.Frame);
        AnswerModal([&host](QDialog* dialog) {
            QTest::mouseClick(host.Frame->ButtonByTag(6), Qt::LeftButton);
            RunFor(50);
            if (dialog->isVisible())
                dialog->done(0);
        });
        EXPECT_EQ(host.Dialog.exec(), c.Result);
        // The content frame is asked exactly once, with the clicked button's tag.
        EXPECT_EQ(content.Asked, std::vector<int32_t>{6});
    }
}

TEST(CommandFrameTest, AContentFrameThatGoesIsNoLongerAsked) {
    TFrameDialog host(ClassOf<TXCmdYesNo>());
    auto content = std::make_unique<TContent>();
    content->Answer = -1;
    host.Frame->SetContentFrame(content.get());
    // Deleting the content frame clears the frame's link to it, so its -1 answer can no longer
    // refuse, and the click on No gives 7.
    content.reset();
    EXPECT_EQ(host.Frame->ContentFrame(), nullptr);
    ClickWhenShown(host.Frame, 7);
    EXPECT_EQ(host.Dialog.exec(), 7);
}

namespace {

class TClosingWindow : public QWidget {
public:
    int Closes = 0;

protected:
    // Counts close events, so the tests can tell closing from hiding.
    void closeEvent(QCloseEvent* event) override {
        ++Closes;
        QWidget::closeEvent(event);
    }
};

} // namespace

TEST(CommandFrameTest, OnTheMainWindowAClickClosesIt) {
    TClosingWindow window;
    TXCommandFrame* frame = CreateCommandFrame(ClassOf<TXCmdOK>(), nullptr, true, &window);
    window.show();
    // The click closes the window only while it is the application's main window; the main window
    // is cleared right after, so no later test finds this local window there.
    Application()->SetMainWindow(window.windowHandle());
    QTest::mouseClick(frame->Buttons()[0], Qt::LeftButton);
    Application()->SetMainWindow(nullptr);
    EXPECT_EQ(window.Closes, 1);
    EXPECT_FALSE(window.isVisible());
}

TEST(CommandFrameTest, OnAnyOtherWindowAClickHidesIt) {
    TClosingWindow window;
    TXCommandFrame* frame = CreateCommandFrame(ClassOf<TXCmdOK>(), nullptr, true, &window);
    window.show();
    QTest::mouseClick(frame->Buttons()[0], Qt::LeftButton);
    // When it is not the main window, it is hidden with no close event.
    EXPECT_EQ(window.Closes, 0);
    EXPECT_FALSE(window.isVisible());
}

namespace {

// Stands in for a dialog component: records the integer commands it gets.
class TDialogGear : public XEngine::TXGear {
public:
    struct TCommand {
        TObject* Sender;
        XEngine::TXHitType Hit;
        std::string HitName;
        int32_t Command;
        std::string Args;
    };
    std::vector<TCommand> Commands;

    // Keeps every argument except the unnamed integer, in call order.
    void DoIntCommand(TObject* sender, int32_t, XEngine::TXHitType hit, const std::string& hitName,
                      int32_t command, const std::string& args) override {
        Commands.push_back({sender, hit, hitName, command, args});
    }
};

} // namespace

TEST(CommandFrameTest, ADialogComponentIsAskedLaterToCloseWithTheResult) {
    TDialogGear gear;
    QWidget window;
    // With the gear as owner, the click reaches the gear as a command instead of ending the window
    // directly.
    TXCommandFrame* frame = CreateCommandFrame(ClassOf<TXCmdYesNo>(), &gear, true, &window);
    window.show();
    QTest::mouseClick(frame->ButtonByTag(7), Qt::LeftButton);
    EXPECT_TRUE(gear.Commands.empty()); // posted, not sent
    ASSERT_TRUE(RunUntil([&] { return !gear.Commands.empty(); }));
    const TDialogGear::TCommand& command = gear.Commands.front();
    EXPECT_EQ(command.Sender, nullptr);
    EXPECT_EQ(command.Hit, XEngine::xhtCustom);
    EXPECT_EQ(command.HitName, "");
    EXPECT_EQ(command.Command, XCmdCloseDialog);
    // The clicked button's tag, 7, arrives as its decimal text.
    EXPECT_EQ(command.Args, "7");
    // The component closes its window itself.
    EXPECT_TRUE(window.isVisible());
}
