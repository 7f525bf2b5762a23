/*
 * Drives the network download dialog and the save-target question while a message-dialog handler
 * records every question's text and frame class and answers it with a set value instead of showing
 * a window. The fixture creates a transfer wrapper on an engine, builds the dialog on that
 * wrapper, and Fetched adds finished file entries, marked https or plain http, to the wrapper's
 * file list. Each test calls Start with XNetDlg flag bits, may add files, then calls Finish with a
 * success flag and a message, and reads the buttons, the dialog's result and the recorded
 * questions. TearDown frees the dialog before it puts the previous handler back.
 */
#include "DIroD.h"
#include "Platform.Files.h"
#include "Platform.StringList.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "XCommandFr.h"
#include "XForms.h"
#include "XNimbra.Lg.Texts.h"
#include "XNimbra.Lg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <vector>

namespace {

// Answers every question with Answer, 2 unless a test sets it, and keeps the texts and frame
// classes in the order they were asked.
class TQuestions : public TObject {
public:
    int32_t Ask(const TXMessageDialogArgs& args) {
        Texts.push_back(args.Text);
        Frames.push_back(args.CommandFrame);
        return Answer;
    }
    std::vector<std::string> Texts;
    std::vector<TClass> Frames;
    int32_t Answer = 2;
};

class NetDownloadDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The handler this replaces is kept so TearDown can put it back.
        Previous = SetMessageDialogHandler(MethodOf<&TQuestions::Ask>(&Questions));
        Wrapper = CreateTransfer(&Engine, NetThreadClass<TXSimpleNetFilerThread>(), false, 0, 0, "",
                                 "test", {});
        Dialog = std::make_unique<TXNetDownloadDialog>(Wrapper);
    }
    void TearDown() override {
        // The dialog is freed first, while Questions is still the installed handler.
        Dialog.reset();
        SetMessageDialogHandler(Previous);
    }
    // Records that the transfer fetched path, over https or not.
    void Fetched(const std::string& path, bool secure) {
        TStringList none;
        // The URL's scheme follows secure; the added entry is then marked done and its Secure flag
        // set, as the dialog reads them.
        TXNetFileItem& item = Wrapper->Data()->Files.AddFile(
            secure ? "https://example.org/f" : "http://example.org/f", path, none);
        item.Done = true;
        item.Secure = secure;
    }

    TQuestions Questions;
    TXMessageDialogHandler Previous;
    TXNetEngine Engine;
    TXNetWrapper* Wrapper = nullptr;
    std::unique_ptr<TXNetDownloadDialog> Dialog;
};

TEST_F(NetDownloadDialogTest, StartShowsTheBusyStateAndBitFourTicksAndHidesTheCheckBox) {
    // XNetDlgAutoClose ticks the close check box and hides it; a progress maximum of 0 is Qt's
    // busy bar.
    Dialog->Start(XNetDlgShow | XNetDlgAutoClose);
    EXPECT_TRUE(Dialog->IsShowing());
    EXPECT_TRUE(Dialog->CloseCheck->isChecked());
    EXPECT_FALSE(Dialog->CloseCheck->isVisible());
    EXPECT_FALSE(Dialog->OpenBtn->isVisible());
    EXPECT_EQ(Dialog->ProgressBar->maximum(), 0) << "marquee";
    Dialog->Close();

    // Without the auto-close bit the check box is shown and unticked.
    Dialog->Start(XNetDlgShow);
    EXPECT_FALSE(Dialog->CloseCheck->isChecked());
    EXPECT_TRUE(Dialog->CloseCheck->isVisible());
}

TEST_F(NetDownloadDialogTest, CancelWhileRunningClosesAndTellsTheWrapperItClosed) {
    Dialog->Start(XNetDlgShow);
    // Cancel during the transfer rejects and closes the dialog, and posts the closed command to
    // the wrapper.
    QTest::mouseClick(Dialog->CancelBtn, Qt::LeftButton);
    EXPECT_FALSE(Dialog->IsShowing());
    EXPECT_TRUE(Dialog->Canceled());
    EXPECT_EQ(Dialog->result(), QDialog::Rejected);
    EXPECT_GT(Wrapper->PendingPosts(), 0u) << "the closed command is posted";
    // A later Finish of the cancelled transfer shows nothing more.
    Dialog->Finish(false, "");
    EXPECT_TRUE(Questions.Texts.empty());
}

TEST_F(NetDownloadDialogTest, TitleBarCloseIsIgnoredWhileRunning) {
    Dialog->Start(XNetDlgShow);
    // While the transfer runs, both the close box and Escape are ignored; only after Finish does
    // close() work.
    Dialog->close();
    EXPECT_TRUE(Dialog->IsShowing());
    QTest::keyClick(Dialog.get(), Qt::Key_Escape);
    EXPECT_TRUE(Dialog->IsShowing());
    Dialog->Finish(true, "");
    Dialog->close();
    EXPECT_FALSE(Dialog->IsShowing());
}

TEST_F(NetDownloadDialogTest, FailureShowsTheMessageAndCloses) {
    Dialog->Start(XNetDlgShow);
    // A failed finish shows its message through the handler and closes the dialog as rejected.
    Dialog->Finish(false, "It failed");
    ASSERT_EQ(Questions.Texts.size(), 1u);
    EXPECT_EQ(Questions.Texts[0], "It failed");
    EXPECT_FALSE(Dialog->IsShowing());
    EXPECT_EQ(Dialog->result(), QDialog::Rejected);
}

TEST_F(NetDownloadDialogTest, SuccessWithBitFourClosesItself) {
    Dialog->Start(XNetDlgShow | XNetDlgAutoClose);
    // With the auto-close bit a successful finish closes the dialog as accepted at once.
    Dialog->Finish(true, "");
    EXPECT_FALSE(Dialog->IsShowing());
    EXPECT_EQ(Dialog->result(), QDialog::Accepted);
}

TEST_F(NetDownloadDialogTest, SuccessStaysOpenWithCloseAndOffersTheFile) {
    Fetched("/tmp/folder/setup.EXE", true);
    Dialog->Start(XNetDlgShow | XNetDlgOfferOpen | XNetDlgShowPath);
    Dialog->SetCurrentFile("/tmp/folder/setup.EXE");
    // On success the bar is filled to 1000, Cancel becomes Close, and the open button reads Run
    // for this .EXE file that came over https.
    Dialog->Finish(true, "");
    EXPECT_TRUE(Dialog->IsShowing());
    EXPECT_EQ(Dialog->ProgressBar->value(), 1000);
    EXPECT_EQ(Dialog->CancelBtn->text().toStdString(), GetText(SCmdClose));
    EXPECT_EQ(Dialog->OpenBtn->text().toStdString(), GetText(SCmdRun));
    EXPECT_TRUE(Dialog->OpenBtn->isVisible());
    EXPECT_TRUE(Dialog->FolderBtn->isVisible());
    // Close after a success accepts the dialog.
    QTest::mouseClick(Dialog->CancelBtn, Qt::LeftButton);
    EXPECT_FALSE(Dialog->IsShowing());
    EXPECT_EQ(Dialog->result(), QDialog::Accepted);
}

TEST_F(NetDownloadDialogTest, FinishedFilesAreOfferedOneByOne) {
    Fetched("/tmp/a.txt", true);
    Fetched("/tmp/b.exe", true);
    Dialog->Start(XNetDlgShow | XNetDlgOfferOpen);
    Dialog->AddFinishedFile("/tmp/a.txt");
    Dialog->AddFinishedFile("/tmp/b.exe");
    Questions.Answer = 2;
    // Each finished https file gets its own question, with an open frame for a.txt and a run frame
    // for b.exe, and the file name alone in the text.
    Dialog->Finish(true, "");
    ASSERT_EQ(Questions.Frames.size(), 2u);
    EXPECT_EQ(Questions.Frames[0], ClassOf<TXCmdOpenOpenFolderCancel>());
    EXPECT_EQ(Questions.Frames[1], ClassOf<TXCmdRunOpenFolderCancel>());
    EXPECT_EQ(Questions.Texts[1], NetFormat(GetText(SNetAskRun), {"b.exe"}));
    EXPECT_FALSE(Dialog->OpenBtn->isVisible());
}

// A file that came over plain http is kept but never offered to open or
// run: only its folder is.
TEST_F(NetDownloadDialogTest, PlainHttpFilesOfferOnlyTheirFolder) {
    Fetched("/tmp/folder/tool.sh", false);
    Dialog->Start(XNetDlgShow | XNetDlgOfferOpen | XNetDlgShowPath);
    Dialog->SetCurrentFile("/tmp/folder/tool.sh");
    Dialog->Finish(true, "");
    EXPECT_FALSE(Dialog->OpenBtn->isVisible());
    EXPECT_TRUE(Dialog->FolderBtn->isVisible());
    Dialog->Close();

    Fetched("/tmp/b.exe", false);
    Dialog->Start(XNetDlgShow | XNetDlgOfferOpen);
    Dialog->AddFinishedFile("/tmp/b.exe");
    Dialog->Finish(true, "");
    // Plain-http files raise no open or run question, and only the folder button is offered.
    EXPECT_TRUE(Questions.Texts.empty()) << "no question to open or run it";
    EXPECT_FALSE(Dialog->OpenBtn->isVisible());
    EXPECT_TRUE(Dialog->FolderBtn->isVisible());
    Dialog->Close();
}

// The save-file question opens on the final path; an existing file is
// replaced only after a Yes (No is the default), a read-only one never.
TEST(NetTargetFileTest, ExistingFilesNeedAYesAndReadOnlyOnesAnotherName) {
    TTempDir folder;
    const std::string path = WriteFile(folder.File("tool.zip"), "old");
    TQuestions questions;
    const TXMessageDialogHandler previous =
        SetMessageDialogHandler(MethodOf<&TQuestions::Ask>(&questions));
    std::vector<std::string> offered;
    // Accepts the next file dialog and records the path it offered.
    auto acceptOnce = [&] {
        AnswerModal([&](QDialog* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            ASSERT_NE(files, nullptr);
            offered.push_back(files->selectedFiles().value(0).toStdString());
            static_cast<QDialog*>(files)->accept();
        });
    };

    // The answer to the replace question is Yes, so the existing path is kept and true returned.
    questions.Answer = mrYes;
    acceptOnce();
    std::string name = path;
    EXPECT_TRUE(AskNetTargetFile(name));
    EXPECT_EQ(name, path);
    ASSERT_EQ(questions.Texts.size(), 1u);
    EXPECT_EQ(questions.Texts[0], NetFormat(GetText(SNetAskReplace), {path}));
    EXPECT_EQ(questions.Frames[0], ClassOf<TXCmdYesNo>());

    // Read-only: told so, asked for another name; giving up leaves it.
    ASSERT_TRUE(FileSetReadOnly(path, true));
    questions.Texts.clear();
    // The read-only case shows the file dialog twice: the first is accepted, and the nested
    // AnswerModal rejects the second, which asks for another name.
    AnswerModal([&](QDialog* dialog) {
        offered.push_back(
            qobject_cast<QFileDialog*>(dialog)->selectedFiles().value(0).toStdString());
        dialog->accept();
        AnswerModal([&](QDialog* again) { again->reject(); });
    });
    name = path;
    // Giving up returns false and leaves the name unchanged.
    EXPECT_FALSE(AskNetTargetFile(name));
    EXPECT_EQ(name, path);
    ASSERT_EQ(questions.Texts.size(), 1u);
    EXPECT_EQ(questions.Texts[0], NetFormat(GetText(SNetReadOnlyTarget), {path}));
    EXPECT_EQ(offered, (std::vector<std::string>{path, path}));
    // The read-only file still holds its old content.
    EXPECT_EQ(ReadFile(path), "old");
    (void)FileSetReadOnly(path, false);
    // The handler that was installed before the test is put back.
    SetMessageDialogHandler(previous);
}

} // namespace
