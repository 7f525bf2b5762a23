// The message dialog service: the real dialog answered with real keys and
// clicks, its layout, its pictures, the other windows while it runs, and the
// installable entry point.
#include "XForms.h"

#include "DialogTestSupport.h"
#include "EventLoopSupport.h"
#include "Platform.Application.h"
#include "Platform.Exceptions.h"
#include "UiTestSupport.h"
#include "XCommandFr.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QScreen>

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <string>
#include <vector>

namespace {

// Finds the command frame whose Buttons and ButtonsExtent the tests read, as the first
// TXCommandFrame child found anywhere below the dialog.
TXCommandFrame* FrameOf(QDialog* dialog) {
    return dialog->findChild<TXCommandFrame*>();
}

// Looks a label up by object name and returns null when no label has it; Inspect relies on that
// null to tell whether an icon slot was laid out.
QLabel* LabelOf(QDialog* dialog, const char* name) {
    return dialog->findChild<QLabel*>(QString::fromLatin1(name));
}

// What the shown dialog looked like.
struct TShown {
    // The dialog's window geometry, compared with the screen's centre and with the label's size
    // plus the margins.
    QRect Geometry;
    QString Title;
    Qt::WindowFlags Flags;
    // The label's geometry relative to the dialog, so its top-left gives the margins directly.
    QRect Label;
    QString LabelText;
    // The height the label's wrapped text needs at its present width; a value no larger than
    // Label's height means no line is cut off.
    int LabelHeightNeeded = 0;
    // Stays false when the dialog has no IconImage label, and then Image and Picture stay empty.
    bool HasImage = false;
    QRect Image;
    // The size of the pixmap the image label shows; an empty size when it shows none.
    QSize Picture;
    int ButtonsExtent = 0;
    // The geometry of the screen the dialog opened on, for the half-screen width limit and the
    // centring check.
    QRect Screen;
};

// Shows a message, records the dialog and answers it with the close box.
TShown Inspect(const std::string& text, const std::string& caption, const TXDialogIcon& icon,
               TClass frameClass = ClassOf<TXCmdOK>()) {
    // Filled by the callback while the dialog is up and read only after ShowMessageDialog has
    // returned.
    TShown shown;
    AnswerModal([&shown](QDialog* dialog) {
        shown.Geometry = dialog->geometry();
        shown.Title = dialog->windowTitle();
        shown.Flags = dialog->windowFlags();
        const QLabel* label = LabelOf(dialog, "MessageLabel");
        shown.Label = label->geometry();
        shown.LabelText = label->text();
        // Asking heightForWidth at the label's own width gives the height all of its wrapped text
        // needs.
        shown.LabelHeightNeeded = label->heightForWidth(label->width());
        if (const QLabel* image = LabelOf(dialog, "IconImage")) {
            shown.HasImage = true;
            shown.Image = image->geometry();
            shown.Picture = image->pixmap().size();
        }
        shown.ButtonsExtent = FrameOf(dialog)->ButtonsExtent();
        shown.Screen = dialog->screen()->geometry();
        // Everything is recorded before close() ends the dialog through its close box.
        dialog->close();
    });
    // The default button 1 is passed, but the close box decides the answer, so 2 is expected
    // whatever frame class is given.
    EXPECT_EQ(ShowMessageDialog(text, caption, icon, frameClass, 1), 2);
    return shown;
}

} // namespace

TEST(MessageDialogTest, EscOnTheYesNoQuestionAnswersNo) {
    AnswerModal([](QDialog* dialog) { PressKey(dialog, Qt::Key_Escape); });
    EXPECT_EQ(ShowMessageDialog("Are you sure you want to shred listed files?", "", IDI_QUESTION,
                                ClassOf<TXCmdYesNo>(), 7),
              7);
}

// With only an OK button, Escape must leave the dialog open; RunFor(50) lets the event loop handle
// the key before visibility is checked, and Return then ends it with 1.
TEST(MessageDialogTest, EscWithoutACancelButtonDoesNothing) {
    AnswerModal([](QDialog* dialog) {
        PressKey(dialog, Qt::Key_Escape);
        RunFor(50);
        EXPECT_TRUE(dialog->isVisible());
        PressKey(dialog, Qt::Key_Return);
    });
    EXPECT_EQ(ShowMessageDialog("Your program is up to date!", "", IDI_APPLICATION,
                                ClassOf<TXCmdOK>(), 1),
              1);
}

// Each case pairs a frame class with the default passed in, and Return must give back exactly that
// default, so both answers of the Yes/No frame are tried.
TEST(MessageDialogTest, EnterAnswersTheDefaultButton) {
    struct TCase {
        TClass Frame;
        int32_t Default;
    };
    const std::vector<TCase> cases = {{ClassOf<TXCmdYesNo>(), 6},
                                      {ClassOf<TXCmdYesNo>(), 7},
                                      {ClassOf<TXCmdCheckNowNoThanks>(), 1},
                                      {ClassOf<TXCmdOpenOpenFolderCancel>(), 6},
                                      {ClassOf<TXCmdRunOpenFolderCancel>(), 2}};
    for (const TCase& c : cases) {
        // Names the frame class and the default in any failure from the loop.
        SCOPED_TRACE(std::string(c.Frame->Name) + " " + std::to_string(c.Default));
        AnswerModal([](QDialog* dialog) { PressKey(dialog, Qt::Key_Return); });
        // The empty icon {} shows the dialog without a named or numbered picture.
        EXPECT_EQ(ShowMessageDialog("Text", "Caption", {}, c.Frame, c.Default), c.Default);
    }
}

// Clicking the second button (index 1) of this frame answers 6, although the default passed is 1,
// so the click, not the default, picks the result.
TEST(MessageDialogTest, AClickAnswersThatButtonsResult) {
    AnswerModal(
        [](QDialog* dialog) { QTest::mouseClick(FrameOf(dialog)->Buttons()[1], Qt::LeftButton); });
    EXPECT_EQ(ShowMessageDialog("setup.exe has been downloaded.", "", IDI_QUESTION,
                                ClassOf<TXCmdRunOpenFolderCancel>(), 1),
              6);
}

TEST(MessageDialogTest, TheCloseBoxAnswersTwo) {
    AnswerModal([](QDialog* dialog) { dialog->close(); });
    EXPECT_EQ(ShowMessageDialog("Text", "", {}, ClassOf<TXCmdYesNo>(), 6), 2);
}

// A null frame class falls back to the TXCmdOK frame, checked by its class type while the dialog
// is up.
TEST(MessageDialogTest, WithoutAFrameClassTheDialogHasAnOKButton) {
    AnswerModal([](QDialog* dialog) {
        ASSERT_EQ(FrameOf(dialog)->ClassType(), ClassOf<TXCmdOK>());
        PressKey(dialog, Qt::Key_Return);
    });
    EXPECT_EQ(ShowMessageDialog("Text", "", {}, nullptr, 1), 1);
}

// Sixty copies of a 45-character sentence make 2700 characters, far more than half a screen's
// width, so the label has to wrap.
TEST(MessageDialogTest, ALongMessageWrapsWithinHalfTheScreen) {
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += "The quick brown fox jumps over the lazy dog. ";
    const TShown shown = Inspect(text, "Caption", {});
    const int lineHeight = QFontMetrics(MessageFont()).lineSpacing();
    EXPECT_LE(shown.Label.width(), shown.Screen.width() / 2);
    // A height above three line spacings proves the text was wrapped into several lines.
    EXPECT_GT(shown.Label.height(), 3 * lineHeight);
    // The label shows all of it.
    EXPECT_LE(shown.LabelHeightNeeded, shown.Label.height());
    EXPECT_EQ(shown.LabelText.toStdString(), text);
    // 16 pixels around the text, the button panel (37 pixels) below.
    EXPECT_EQ(shown.Label.topLeft(), QPoint(16, 16));
    // Width: the label plus 16 pixels on each side, 32 in all.
    EXPECT_EQ(shown.Geometry.width(), shown.Label.width() + 32);
    // Height: the label, 16 pixels above and below it, and the 37-pixel button panel.
    EXPECT_EQ(shown.Geometry.height(), shown.Label.height() + 32 + 37);
}

// A 120-letter caption with the short text "Short.": the window must be wider than the caption
// drawn in the system title font, and wider than with the caption "Tiny", so the caption alone
// sets the width.
TEST(MessageDialogTest, TheWindowIsNeverNarrowerThanItsTitle) {
    const std::string caption(120, 'W');
    const TShown shown = Inspect("Short.", caption, {});
    EXPECT_EQ(shown.Title.toStdString(), caption);
    const int titleText = QFontMetrics(QFontDatabase::systemFont(QFontDatabase::TitleFont))
                              .horizontalAdvance(QString::fromStdString(caption));
    EXPECT_GT(shown.Geometry.width(), titleText);
    EXPECT_GT(shown.Geometry.width(), Inspect("Short.", "Tiny", {}).Geometry.width());
}

TEST(MessageDialogTest, TheWindowIsWideEnoughForTheButtonsAndCentredOnTop) {
    const TShown shown = Inspect("Short.", "Tiny", {}, ClassOf<TXCmdOpenOpenFolderCancel>());
    // With a short text the buttons set the width: their extent plus 6, plus the two 16-pixel
    // margins.
    EXPECT_EQ(shown.Geometry.width(), shown.ButtonsExtent + 6 + 32);
    // Centred by its client size (a window frame's margins are not known
    // before it shows).
    const QPoint offset = shown.Geometry.center() - shown.Screen.center();
    // Up to 4 pixels of difference between the window's centre and the screen's centre is allowed
    // on each axis.
    EXPECT_LE(std::abs(offset.x()), 4);
    EXPECT_LE(std::abs(offset.y()), 4);
    EXPECT_TRUE(shown.Flags.testFlag(Qt::WindowStaysOnTopHint));
}

// An empty caption takes Application()->Title, which this test sets on the global application
// object.
TEST(MessageDialogTest, AnEmptyCaptionGivesTheApplicationsTitle) {
    Application()->Title = "Tavrin File Shredder";
    EXPECT_EQ(Inspect("Text", "", {}).Title, "Tavrin File Shredder");
}

// The question icon set holds its pictures from largest to smallest, 64, 48, 32 and 16 pixels
// wide, and the dialog shows the 32-pixel one.
TEST(MessageDialogTest, AStandardIconShowsThePictureOf32Pixels) {
    const TXIconSet* set = StandardIconSet(IDI_QUESTION);
    ASSERT_NE(set, nullptr);
    std::vector<int> widths;
    for (const QPixmap& picture : set->Pictures())
        widths.push_back(picture.width());
    EXPECT_EQ(widths, (std::vector<int>{64, 48, 32, 16}));

    const TShown shown = Inspect("Short.", "Caption", IDI_QUESTION);
    ASSERT_TRUE(shown.HasImage);
    EXPECT_EQ(shown.Picture, QSize(32, 32));
    EXPECT_EQ(shown.Image, QRect(16, 16, 32, 32));
    // The label starts after the 16-pixel margin, the 32-pixel picture and a 16-pixel gap.
    EXPECT_EQ(shown.Label.left(), 16 + 32 + 16);
    // A one-line text stands level with the picture's middle.
    EXPECT_EQ(shown.Label.top(), 16 + (32 - shown.Label.height()) / 2);
}

TEST(MessageDialogTest, RightToLeftReadingMirrorsTheText) {
    // The layout direction is set for the whole application.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    const TShown shown = Inspect("Short.", "Caption", IDI_QUESTION);
    QApplication::setLayoutDirection(Qt::LeftToRight); // process-wide: back for the next test
    // Mirrored, the label's right edge stands 16 + 32 + 16 = 64 pixels in from the window's right
    // edge.
    EXPECT_EQ(shown.Label.left(), shown.Geometry.width() - (16 + 32 + 16) - shown.Label.width());
}

TEST(MessageDialogTest, MissingPicturesKeepTheLayout) {
    // Checks that the application set is empty before the loop, so all three icons in the loop
    // resolve to no picture.
    ASSERT_TRUE(StandardIconSet(IDI_APPLICATION)->Empty());
    // The empty application set, a name no image was added under, and the id 12345 all show no
    // picture, yet a 32 by 32 slot and the label's offset are kept.
    const std::vector<TXDialogIcon> icons = {IDI_APPLICATION, "NoSuchImage", 12345};
    for (const TXDialogIcon& icon : icons) {
        // A TXDialogIcon holds either an id or a name, and the trace prints whichever it holds.
        SCOPED_TRACE(icon.IsId() ? std::to_string(icon.Id()) : icon.Name());
        const TShown shown = Inspect("Short.", "Caption", icon);
        ASSERT_TRUE(shown.HasImage);
        EXPECT_TRUE(shown.Picture.isEmpty());
        EXPECT_EQ(shown.Image, QRect(16, 16, 32, 32));
        EXPECT_EQ(shown.Label.left(), 16 + 32 + 16);
    }
}

// A 100 by 50 pixmap added to ImagesBox under "Banner" is scaled to 32 by 32 when shown, without
// keeping its aspect ratio.
TEST(MessageDialogTest, ANamedPictureIsStretchedToTheIconSize) {
    QPixmap wide(100, 50);
    wide.fill(Qt::red);
    ImagesBox()->Add("Banner", wide);
    EXPECT_EQ(ImagesBox()->Name(), "ImagesBox");
    const TShown shown = Inspect("Short.", "Caption", "Banner");
    EXPECT_EQ(shown.Picture, QSize(32, 32));
}

TEST(MessageDialogTest, TheApplicationIconIsItsSetsFirstPicture) {
    const TAppIconSetGuard emptiedAtTheEnd;
    QPixmap small(16, 16);
    small.fill(Qt::blue);
    QPixmap large(48, 48);
    large.fill(Qt::blue);
    // The 16-pixel picture goes in first, and the slot comes out 16 by 16, so the first picture is
    // used rather than the one nearest 32 and the layout follows its size.
    StandardIconSet(IDI_APPLICATION)->Add(small);
    StandardIconSet(IDI_APPLICATION)->Add(large);
    const TShown shown = Inspect("Short.", "Caption", IDI_APPLICATION);
    // Sized to its picture.
    EXPECT_EQ(shown.Image, QRect(16, 16, 16, 16));
    EXPECT_EQ(shown.Label.left(), 16 + 16 + 16);
}

// The other window is made active first, so the test can check that it is disabled while the
// dialog runs and is enabled and active again afterwards.
TEST(MessageDialogTest, OtherWindowsAreDisabledWhileItRuns) {
    QWidget other;
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    bool disabledMeanwhile = false;
    AnswerModal([&](QDialog* dialog) {
        disabledMeanwhile = !other.isEnabled();
        PressKey(dialog, Qt::Key_Return);
    });
    EXPECT_EQ(ShowMessageDialog("Text", "", {}, ClassOf<TXCmdOK>(), 1), 1);
    EXPECT_TRUE(disabledMeanwhile);
    EXPECT_TRUE(other.isEnabled());
    // The window that was active is active again.
    EXPECT_TRUE(RunUntil([&] { return QApplication::activeWindow() == &other; }));
}

// A window that was already disabled is not enabled again when the dialog ends.
TEST(MessageDialogTest, AWindowThatWasDisabledBeforeStaysDisabled) {
    QWidget disabled;
    disabled.setEnabled(false);
    disabled.show();
    AnswerModal([](QDialog* dialog) { PressKey(dialog, Qt::Key_Return); });
    EXPECT_EQ(ShowMessageDialog("Text", "", {}, ClassOf<TXCmdOK>(), 1), 1);
    EXPECT_FALSE(disabled.isEnabled());
}

// TObject is no command frame class, so ShowMessageDialog throws EInvalidOperation, and the other
// windows must still be enabled again.
TEST(MessageDialogTest, OtherWindowsAreEnabledAgainWhenTheDialogFails) {
    QWidget other;
    other.show();
    EXPECT_THROW((void)ShowMessageDialog("Text", "", {}, ClassOf<TObject>(), 1), EInvalidOperation);
    EXPECT_TRUE(other.isEnabled());
}

// std::async runs the call on another thread, and get() rethrows the EInvalidOperation it threw
// there.
TEST(MessageDialogTest, AnotherThreadIsRefused) {
    auto asked = std::async(std::launch::async, [] {
        return ShowMessageDialog("Text", "", {}, ClassOf<TXCmdOK>(), 1);
    });
    EXPECT_THROW(asked.get(), EInvalidOperation);
}

// --- The installable entry point ------------------------------------------------------

namespace {

// Records the arguments of every question it gets and answers 7 to each without showing a dialog.
class TAnswering : public TObject {
public:
    int32_t Answer(const TXMessageDialogArgs& args) {
        Asked.push_back(args);
        return 7;
    }
    std::vector<TXMessageDialogArgs> Asked;
};

} // namespace

TEST(MessageDialogTest, AnInstalledHandlerAnswersInsteadOfTheDialog) {
    TAnswering answering;
    const TXMessageDialogHandler handler = MethodOf<&TAnswering::Answer>(&answering);
    // SetMessageDialogHandler returns the handler it replaces; a false result means none was
    // installed.
    EXPECT_FALSE(SetMessageDialogHandler(handler));
    EXPECT_EQ(MessageDialogHandler(), handler);

    EXPECT_EQ(ShowMessageDialog("Shred?", "Tavrin", IDI_QUESTION, ClassOf<TXCmdYesNo>(), 6), 7);
    ASSERT_EQ(answering.Asked.size(), 1u);
    const TXMessageDialogArgs& args = answering.Asked.front();
    EXPECT_EQ(args.Text, "Shred?");
    EXPECT_EQ(args.Caption, "Tavrin");
    EXPECT_EQ(args.Icon, TXDialogIcon(IDI_QUESTION));
    EXPECT_EQ(args.CommandFrame, ClassOf<TXCmdYesNo>());
    EXPECT_EQ(args.DefaultButton, 6);

    // Restored, the real dialog answers again.
    RestoreMessageDialogHandler();
    // After the restore no handler is installed.
    EXPECT_FALSE(MessageDialogHandler());
    AnswerModal([](QDialog* dialog) { PressKey(dialog, Qt::Key_Return); });
    EXPECT_EQ(ShowMessageDialog("Shred?", "", {}, ClassOf<TXCmdYesNo>(), 6), 6);
    // The count stays at 1, so the restored dialog no longer calls the handler.
    EXPECT_EQ(answering.Asked.size(), 1u);
}

TEST(MessageDialogTest, InstallingAnswersTheHandlerItReplaces) {
    TAnswering first;
    TAnswering second;
    const TXMessageDialogHandler a = MethodOf<&TAnswering::Answer>(&first);
    const TXMessageDialogHandler b = MethodOf<&TAnswering::Answer>(&second);
    (void)SetMessageDialogHandler(a);
    // Each install returns the handler it replaced: a when b goes in, and b when a goes back in.
    EXPECT_EQ(SetMessageDialogHandler(b), a);
    (void)ShowMessageDialog("Text", "", {}, ClassOf<TXCmdOK>(), 1);
    EXPECT_TRUE(first.Asked.empty());
    EXPECT_EQ(second.Asked.size(), 1u);
    EXPECT_EQ(SetMessageDialogHandler(a), b);
    RestoreMessageDialogHandler(); // a is this test's own
}
