// The help and licence text dialog: the document shown from its start on
// every run, an empty viewer without a document, the title, how the runs
// end (Close, close box, not Esc), link clicks and the anchored layout.
#include "XNimbra.VCL.Dlgs.Help.h"

#include "DialogTestSupport.h"
#include "XNimbra.Lg.Texts.h"
#include "XNimbra.Lg.h"
#include "XNimbra.VCL.RichEdit.h"

#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Replaces the document's whole content: SetSize(0) drops any older text and the position is reset
// so the write starts at the beginning.
void Fill(TXStreamObject& document, const std::string& text) {
    TMemoryStream& stream = *document.DataStream();
    stream.SetSize(0);
    stream.SetPosition(0);
    stream.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
}

// What the viewer showed during one run, then Close.
std::string ShownDocument(TXGenericDialog& dialog) {
    // The placeholder stays if the answer never ran, so a missed run shows up as a mismatch rather
    // than as an empty document.
    std::string shown = "<not shown>";
    AnswerForm<TXHelpFrm>([&](TXHelpFrm* f) {
        shown = f->HelpRichEdit->toPlainText().toStdString();
        QTest::mouseClick(f->CloseBtn, Qt::LeftButton);
    });
    (void)dialog.Execute();
    return shown;
}

class HelpDialogTest : public ::testing::Test {
protected:
    void SetUp() override { Dialog.reset(XCreate<TXHelpDialog>()); }
    void TearDown() override {
        Dialog.reset();
        DeleteReleasedForms();
    }

    std::unique_ptr<TXHelpDialog> Dialog;
};

} // namespace

// --- The document -----------------------------------------------------------------------

TEST_F(HelpDialogTest, EveryRunShowsTheDocumentFromItsStart) {
    ASSERT_NE(Dialog->Data(), nullptr);
    Fill(*Dialog->Data(), "Licence agreement.");
    // Run twice: the second run proves the document is read from its start again, not from where
    // the first run left the stream.
    EXPECT_EQ(ShownDocument(*Dialog), "Licence agreement.");
    EXPECT_EQ(ShownDocument(*Dialog), "Licence agreement.");
}

TEST_F(HelpDialogTest, AnEmptyDocumentShowsAnEmptyViewer) {
    // A new help dialog holds an empty data object, which shows as an empty viewer.
    EXPECT_TRUE(Dialog->Data()->IsEmpty());
    EXPECT_EQ(ShownDocument(*Dialog), "");
}

TEST_F(HelpDialogTest, WithoutADataObjectTheViewerIsCleared) {
    // TXCustomHelpDialog has no data object, and its run must still show an empty viewer.
    std::unique_ptr<TXCustomHelpDialog> dialog(XCreate<TXCustomHelpDialog>());
    EXPECT_EQ(dialog->Data(), nullptr);
    EXPECT_EQ(ShownDocument(*dialog), "");

    // A form that showed a document before shows none when given nothing.
    std::unique_ptr<TXHelpFrm> form(XCreate<TXHelpFrm>());
    Fill(*Dialog->Data(), "old text");
    form->ReadData(Dialog->Data());
    ASSERT_EQ(form->HelpRichEdit->toPlainText(), QStringLiteral("old text"));
    // ReadData with null clears text left from an earlier document instead of keeping it.
    form->ReadData(nullptr);
    EXPECT_TRUE(form->HelpRichEdit->toPlainText().isEmpty());
}

// --- Title and runs ---------------------------------------------------------------------

TEST_F(HelpDialogTest, TheTitleIsTheOptionsCaptionElseTheLocalizedDefault) {
    std::unique_ptr<TXHelpFrm> form(XCreate<TXHelpFrm>());
    form->ReadOptions(Dialog->Options());
    // Without a caption the title is the localized SHelpTitle text.
    EXPECT_EQ(form->windowTitle().toStdString(), GetText(SHelpTitle));
    Dialog->Options()->SetCaption("Licence Agreement");
    form->ReadOptions(Dialog->Options());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Licence Agreement"));
    // A re-localization keeps the caption that was given.
    form->Localize();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Licence Agreement"));
    // The button's text is localized as usual while the given caption is kept.
    EXPECT_EQ(form->CloseBtn->text(), QStringLiteral("Close"));
}

TEST_F(HelpDialogTest, CloseEndsTheRunWithOneTheCloseBoxWithTwoAndEscNotAtAll) {
    struct TCase {
        const char* Name;
        std::function<void(TXHelpFrm*)> Answer;
        int32_t Expected;
    };
    const std::vector<TCase> cases{
        {"Close", [](TXHelpFrm* f) { QTest::mouseClick(f->CloseBtn, Qt::LeftButton); }, mrOk},
        {"close box", [](TXHelpFrm* f) { ClickCloseBox(f); }, mrCancel},
        {"Esc, then the close box",
         [](TXHelpFrm* f) {
             // Esc goes both to the form and to the viewer; neither ends the run, so the timer
             // then sets 77, a result only this path can produce.
             QTest::keyClick(f, Qt::Key_Escape);
             QTest::keyClick(f->HelpRichEdit, Qt::Key_Escape);
             // Still open: only the close box ends it now.
             QTimer::singleShot(50, f, [f] {
                 if (f->isVisible())
                     f->SetModalResult(77);
             });
         },
         77},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        AnswerForm<TXHelpFrm>(c.Answer);
        EXPECT_EQ(Dialog->Execute(), c.Expected);
        EXPECT_FALSE(Dialog->HasForm());
    }
}

// --- Links ------------------------------------------------------------------------------

TEST_F(HelpDialogTest, OnlyLeftClicksOpenLinksAndMailAddressesGoToTheMailOpener) {
    struct TCase {
        const char* Url;
        Qt::MouseButton Button;
        std::vector<std::string> Documents;
        std::vector<std::string> Mails;
    };
    // The third case shows that any URL containing "mailto:" goes to the mail opener, not only one
    // that starts with it; right and middle clicks open nothing.
    const std::vector<TCase> cases{
        {"https://example.org/", Qt::LeftButton, {"https://example.org/"}, {}},
        {"mailto:someone@example.org", Qt::LeftButton, {}, {"mailto:someone@example.org"}},
        {"x mailto:y", Qt::LeftButton, {}, {"x mailto:y"}},
        {"https://example.org/", Qt::RightButton, {}, {}},
        {"mailto:someone@example.org", Qt::MiddleButton, {}, {}},
    };
    std::unique_ptr<TXHelpFrm> form(XCreate<TXHelpFrm>());
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Url) + " button " + std::to_string(c.Button));
        TOpenedLinks opened;
        // Emits the viewer's URLClick signal directly, so the form's handler runs without a
        // rendered link being clicked.
        emit form->HelpRichEdit->URLClick(QString::fromUtf8(c.Url), c.Button);
        EXPECT_EQ(opened.Documents, c.Documents);
        EXPECT_EQ(opened.Mails, c.Mails);
    }
}

// --- Layout -----------------------------------------------------------------------------

TEST_F(HelpDialogTest, TheViewerAndTheButtonKeepTheirDistancesToTheEdges) {
    // Fixes the screen scale at 96 so the expected pixel sizes hold whatever the test machine's
    // display.
    const TScreenScale scale(96);
    std::unique_ptr<TXHelpFrm> form(XCreate<TXHelpFrm>());
    EXPECT_EQ(form->size(), QSize(584, 414));
    EXPECT_EQ(form->HelpRichEdit->geometry(), QRect(8, 8, 568, 367));
    EXPECT_EQ(form->CloseBtn->geometry(), QRect(501, 383, 75, 23));
    EXPECT_TRUE(form->HelpRichEdit->isReadOnly());
    EXPECT_FALSE(form->HelpRichEdit->tabChangesFocus());

    form->show();
    // Grows the form by 100 by 50: the viewer grows by the same amounts (568 by 367 to 668 by 417)
    // and the button moves by them (501,383 to 601,433), keeping 8-pixel margins to the right and
    // bottom edges.
    form->resize(684, 464);
    // Lets the pending resize and layout events run before the geometries are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(form->HelpRichEdit->geometry(), QRect(8, 8, 668, 417));
    EXPECT_EQ(form->CloseBtn->geometry(), QRect(601, 433, 75, 23));
}
