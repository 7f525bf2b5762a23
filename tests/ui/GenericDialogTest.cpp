// The generic dialog component: runs of a real form with its options and
// data readers and writer, results of buttons, the close box and CloseWith,
// runs that fail, runs that are not modal, the form's release and the
// dialog's destruction.
#include "XNimbra.Dlgs.h"

#include "DialogTestSupport.h"
#include "EventLoopSupport.h"
#include "Platform.Exceptions.h"
#include "XCore.Engine.Aspects.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Options read by TProbeForm::ReadOptions as the window title; the default Title is the one each
// test expects to see.
class TProbeOptions : public TXDialogData {
    X_CLASS(TProbeOptions, TXDialogData)
public:
    std::string Title = "Probe";
};

// Data read into the editor and written back from it; SetUp sets Value to "start".
class TProbeData : public TXDialogData {
    X_CLASS(TProbeData, TXDialogData)
public:
    std::string Value;
};

// A form that shows the data's value in an editor, titled by the options,
// and gives the editor's text back. OKBtn ends the run with 1.
class TProbeForm : public TXCustomForm,
                   public IXDialogOptionsReader,
                   public IXDialogDataReader,
                   public IXDialogDataWriter {
    X_CLASS(TProbeForm, TXCustomForm)
public:
    // OKBtn is bound to mrOk, so a click ends a modal run with that result.
    explicit TProbeForm(TComponent* owner = nullptr) : TXCustomForm(owner) {
        resize(240, 80);
        Editor = new QLineEdit(this);
        Editor->setGeometry(8, 8, 200, 22);
        OKBtn = new QPushButton(QStringLiteral("OK"), this);
        OKBtn->setGeometry(8, 40, 75, 23);
        BindModalResult(OKBtn, mrOk);
    }

    // With FailReadingOptions set it throws, so a test can check that a run whose form fails here
    // answers mrCancel and drops the form. The static_cast relies on the dialog passing
    // TProbeOptions, its first template argument.
    void ReadOptions(TPersistent* options) override {
        if (FailReadingOptions)
            throw std::runtime_error("options refused");
        setWindowTitle(QString::fromStdString(static_cast<TProbeOptions*>(options)->Title));
    }
    void ReadData(TPersistent* data) override {
        Editor->setText(QString::fromStdString(static_cast<TProbeData*>(data)->Value));
    }
    // Copies the editor's text back; the run cases show this happens only when the run did not end
    // with mrCancel.
    void WriteData(TPersistent* data) override {
        static_cast<TProbeData*>(data)->Value = Editor->text().toStdString();
    }

    QLineEdit* Editor;
    QPushButton* OKBtn;
    // Static so the failure can be switched on before the dialog makes its form; SetUp and
    // TearDown reset it so it never carries into another test.
    static inline bool FailReadingOptions = false;
};

class TProbeDialog : public TXDialog<TProbeOptions, TProbeData, TProbeForm> {
    X_CLASS(TProbeDialog, TXDialog)
public:
    using TXDialog::TXDialog;
    // Gives the dialog fresh options and data, then sets from FreeAfterEachRun whether the form is
    // released after each run. When that is false the form already exists right after creation, as
    // the kept-form test shows.
    void Initialize() override {
        SetOptions(std::make_unique<TProbeOptions>());
        SetData(std::make_unique<TProbeData>());
        SetFreeAfterRun(FreeAfterEachRun);
    }
    // Read by Initialize at creation, so it must be set before XCreate; the fixture resets it
    // around every test.
    static inline bool FreeAfterEachRun = true;
};

class TFailingDialog : public TProbeDialog {
    X_CLASS(TFailingDialog, TProbeDialog)
public:
    using TProbeDialog::TProbeDialog;

protected:
    // Throws instead of making a form, so Execute has to answer mrCancel and Show false without
    // ever holding a form.
    TXCustomForm* CreateForm() override { throw EInvalidOperation("no form today"); }
};

class TDestroyingLog : public TObject {
    X_CLASS(TDestroyingLog, TObject)
public:
    // Records the sender of each destroying notification, so the test can check the dialog
    // announced its own destruction exactly once.
    void Destroying(IXNotification* notification) { Senders.push_back(notification->GetSender()); }
    std::vector<TObject*> Senders;
};

class GenericDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        TProbeForm::FailReadingOptions = false;
        TProbeDialog::FreeAfterEachRun = true;
        // Each test gets a new dialog, made after both static switches are back at their defaults,
        // whose data starts at "start".
        Dialog.reset(XCreate<TProbeDialog>());
        Dialog->Data()->Value = "start";
    }
    void TearDown() override {
        // The dialog is destroyed first so its form is released; DeleteReleasedForms then deletes
        // released forms before the next test begins.
        Dialog.reset();
        TProbeForm::FailReadingOptions = false;
        TProbeDialog::FreeAfterEachRun = true;
        DeleteReleasedForms();
    }

    std::unique_ptr<TProbeDialog> Dialog;
};

struct TRunCase {
    const char* Name;
    std::function<void(TProbeDialog&, TProbeForm*)> Answer;
    int32_t Expected;
    // Whether the typed text reaches the data.
    bool WrittenBack;
};

} // namespace

// --- Modal runs -------------------------------------------------------------------------

TEST_F(GenericDialogTest, ARunAnswersHowItEndedAndGivesTheDataBackUnlessCancelled) {
    const std::vector<TRunCase> cases{
        {"OK button",
         [](TProbeDialog&, TProbeForm* f) { QTest::mouseClick(f->OKBtn, Qt::LeftButton); }, mrOk,
         true},
        {"close box", [](TProbeDialog&, TProbeForm* f) { ClickCloseBox(f); }, mrCancel, false},
        {"CloseWith 7", [](TProbeDialog& d, TProbeForm*) { d.CloseWith(mrNo); }, mrNo, true},
        {"CloseWith 2", [](TProbeDialog& d, TProbeForm*) { d.CloseWith(mrCancel); }, mrCancel,
         false},
    };
    // One dialog serves all cases; resetting Value per case keeps each expectation independent of
    // the previous run's write-back.
    TProbeDialog& dialog = *Dialog;
    for (const TRunCase& c : cases) {
        SCOPED_TRACE(c.Name);
        dialog.Data()->Value = "start";
        std::string shownTitle;
        std::string shownValue;
        // The answer first records what the form showed, proving options and data were read before
        // the run, then types "+typed" so any write-back is visible in the data.
        AnswerForm<TProbeForm>([&](TProbeForm* f) {
            shownTitle = f->windowTitle().toStdString();
            shownValue = f->Editor->text().toStdString();
            QTest::keyClicks(f->Editor, "+typed");
            c.Answer(dialog, f);
        });
        EXPECT_EQ(dialog.Execute(), c.Expected);
        EXPECT_EQ(dialog.LastResult(), c.Expected);
        EXPECT_EQ(shownTitle, "Probe");
        EXPECT_EQ(shownValue, "start");
        // Only the cancel result skips WriteData: the close box and CloseWith(mrCancel) leave
        // "start", while the OK click and CloseWith(mrNo) give "start+typed".
        EXPECT_EQ(dialog.Data()->Value, c.WrittenBack ? "start+typed" : "start");
        // Released after every run because FreeAfterEachRun is true here.
        EXPECT_FALSE(dialog.HasForm());
    }
}

TEST_F(GenericDialogTest, ExecuteOKIsTrueOnlyForResultOne) {
    AnswerForm<TProbeForm>([](TProbeForm* f) { QTest::mouseClick(f->OKBtn, Qt::LeftButton); });
    EXPECT_TRUE(Dialog->ExecuteOK());
    AnswerForm<TProbeForm>([](TProbeForm* f) { ClickCloseBox(f); });
    // The close box ends the run with mrCancel, so ExecuteOK answers false.
    EXPECT_FALSE(Dialog->ExecuteOK());
}

TEST_F(GenericDialogTest, ExecuteWhileTheFormRunsModallyAnswersZeroAndOpensNoSecondForm) {
    TProbeDialog& dialog = *Dialog;
    int32_t nested = -1;
    TProbeForm* formDuringNested = nullptr;
    AnswerForm<TProbeForm>([&](TProbeForm* f) {
        // A nested Execute while the form is running modally answers 0 and keeps the same form,
        // rather than opening a second one.
        nested = dialog.Execute();
        formDuringNested = dialog.Form();
        QTest::mouseClick(f->OKBtn, Qt::LeftButton);
    });
    // The outer run still ends normally with mrOk after the nested call.
    EXPECT_EQ(dialog.Execute(), mrOk);
    EXPECT_EQ(nested, 0);
    EXPECT_NE(formDuringNested, nullptr);
    EXPECT_EQ(dialog.LastResult(), mrOk);
}

TEST_F(GenericDialogTest, AFormThatCannotBeMadeGivesTwo) {
    std::unique_ptr<TFailingDialog> dialog(XCreate<TFailingDialog>());
    // A form that cannot be made becomes an mrCancel result rather than an exception, and Show
    // answers false.
    EXPECT_EQ(dialog->Execute(), mrCancel);
    EXPECT_FALSE(dialog->HasForm());
    EXPECT_FALSE(dialog->Show());
}

TEST_F(GenericDialogTest, AFormThatRefusesItsOptionsGivesTwoAndIsReleased) {
    TProbeForm::FailReadingOptions = true;
    // The failure while reading options ends the run with mrCancel before anything is written
    // back, and the form is dropped.
    EXPECT_EQ(Dialog->Execute(), mrCancel);
    EXPECT_FALSE(Dialog->HasForm());
    EXPECT_EQ(Dialog->Data()->Value, "start");
}

// --- The form's life --------------------------------------------------------------------

TEST_F(GenericDialogTest, TheFormIsReleasedAfterEachRun) {
    // QPointer turns null once the form is deleted, so the test can see the release without
    // touching a freed form.
    QPointer<TProbeForm> shown;
    AnswerForm<TProbeForm>([&](TProbeForm* f) {
        shown = f;
        ClickCloseBox(f);
    });
    (void)Dialog->Execute();
    EXPECT_FALSE(Dialog->HasForm());
    // A released form is not deleted at once: HasForm is already false, but the object lives until
    // DeleteReleasedForms.
    DeleteReleasedForms();
    EXPECT_TRUE(shown.isNull());
}

TEST_F(GenericDialogTest, AKeptFormIsMadeAtOnceAndServesEveryRun) {
    // Set before creating this dialog because Initialize reads it; the fixture's own dialog still
    // frees its form.
    TProbeDialog::FreeAfterEachRun = false;
    std::unique_ptr<TProbeDialog> dialog(XCreate<TProbeDialog>());
    ASSERT_TRUE(dialog->HasForm());
    TProbeForm* form = dialog->Form();
    // Two runs check that the same form object is shown both times and is still held afterwards.
    for (int run = 0; run < 2; ++run) {
        TProbeForm* shown = nullptr;
        AnswerForm<TProbeForm>([&](TProbeForm* f) {
            shown = f;
            QTest::mouseClick(f->OKBtn, Qt::LeftButton);
        });
        EXPECT_EQ(dialog->Execute(), mrOk);
        EXPECT_EQ(shown, form);
        EXPECT_EQ(dialog->Form(), form);
    }
}

TEST_F(GenericDialogTest, AFormDestroyedByOthersIsForgotten) {
    ASSERT_TRUE(Dialog->Show());
    // Deleting the form behind the dialog's back must clear the dialog's reference, so HasForm and
    // IsVisible answer false instead of reading a freed form.
    delete Dialog->Form();
    EXPECT_FALSE(Dialog->HasForm());
    EXPECT_FALSE(Dialog->IsVisible());
    // And the dialog can run again with a new one.
    AnswerForm<TProbeForm>([](TProbeForm* f) { QTest::mouseClick(f->OKBtn, Qt::LeftButton); });
    EXPECT_EQ(Dialog->Execute(), mrOk);
}

// --- Runs that are not modal ------------------------------------------------------------

TEST_F(GenericDialogTest, ShowAppliesTheOptionsAndTheDataWithoutARun) {
    // Show makes the form and reads the options and the data without entering a modal run.
    ASSERT_TRUE(Dialog->Show());
    ASSERT_TRUE(Dialog->HasForm());
    EXPECT_TRUE(Dialog->IsVisible());
    EXPECT_FALSE(Dialog->IsModalShowing());
    EXPECT_EQ(Dialog->Form()->windowTitle(), QStringLiteral("Probe"));
    EXPECT_EQ(Dialog->Form()->Editor->text(), QStringLiteral("start"));
}

TEST_F(GenericDialogTest, ClosingAShownFormEndsItsRun) {
    struct TCase {
        const char* Name;
        std::function<void(TProbeDialog&)> End;
        int32_t Expected;
        bool WrittenBack;
    };
    const std::vector<TCase> cases{
        {"close box", [](TProbeDialog& d) { ClickCloseBox(d.Form()); }, mrCancel, false},
        {"CloseWith 6", [](TProbeDialog& d) { d.CloseWith(mrYes); }, mrYes, true},
        {"result set, then Close",
         [](TProbeDialog& d) {
             // Setting the result before Close makes the close end the shown form's run with mrOk,
             // so the data is written back.
             d.Form()->SetModalResult(mrOk);
             d.Form()->Close();
         },
         mrOk, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Dialog->Data()->Value = "start";
        ASSERT_TRUE(Dialog->Show());
        const QPointer<TProbeForm> form = Dialog->Form();
        form->Editor->setText(QStringLiteral("edited"));
        c.End(*Dialog);
        // Closing a form shown without a run still records LastResult and writes back unless
        // cancelled, just like a modal run.
        EXPECT_EQ(Dialog->LastResult(), c.Expected);
        EXPECT_EQ(Dialog->Data()->Value, c.WrittenBack ? "edited" : "start");
        EXPECT_FALSE(Dialog->HasForm());
        DeleteReleasedForms();
        EXPECT_TRUE(form.isNull());
    }
}

TEST_F(GenericDialogTest, ExecuteLeavesAFormShownWithoutARunOnScreen) {
    ASSERT_TRUE(Dialog->Show());
    // The platform refuses to run a visible form modally.
    EXPECT_EQ(Dialog->Execute(), mrCancel);
    // The refused run leaves the form held and on screen rather than releasing it.
    EXPECT_TRUE(Dialog->HasForm());
    EXPECT_TRUE(Dialog->IsVisible());
}

// --- Destruction ------------------------------------------------------------------------

TEST_F(GenericDialogTest, DestructionTellsTheObserversAndClosesTheForm) {
    TDestroyingLog log;
    Dialog->Attach(ClassOf<TXDestroyingAspect>(), MethodOf<&TDestroyingLog::Destroying>(&log));
    ASSERT_TRUE(Dialog->Show());
    const QPointer<TProbeForm> form = Dialog->Form();
    form->Editor->setText(QStringLiteral("edited"));
    TProbeDialog* dialog = Dialog.get();
    // Destroying the dialog notifies its observers with the dialog as sender and hides its form;
    // the form survives as released until DeleteReleasedForms.
    Dialog.reset();
    EXPECT_EQ(log.Senders, std::vector<TObject*>{dialog});
    ASSERT_FALSE(form.isNull());
    EXPECT_FALSE(form->isVisible());
    DeleteReleasedForms();
    EXPECT_TRUE(form.isNull());
}

TEST_F(GenericDialogTest, TheObservableUsesTheApplicationEngineWithoutAnEngineOwner) {
    // A dialog with no engine owner uses the application engine for its observable.
    EXPECT_EQ(Dialog->Observable()->GetEngine(), ApplicationEngine());
    EXPECT_NE(ApplicationEngine(), nullptr);
}

// --- Link openers -----------------------------------------------------------------------

TEST(LinkOpenersTest, InstalledOpenersAreAskedAndTheBuiltInOnesComeBack) {
    {
        // TOpenedLinks records opened links while it is in scope, so the calls below are logged in
        // its lists.
        TOpenedLinks opened;
        EXPECT_TRUE(DialogOpenDocument("https://example.org/"));
        EXPECT_TRUE(DialogOpenMail("someone@example.org"));
        EXPECT_EQ(opened.Documents, std::vector<std::string>{"https://example.org/"});
        EXPECT_EQ(opened.Mails, std::vector<std::string>{"someone@example.org"});
    }
    // SetLinkOpeners returns the openers it replaces; once the recorder's scope has ended those
    // are the built-in ones, whose two members are expected to be empty here.
    const TXLinkOpeners builtIn = SetLinkOpeners({});
    EXPECT_FALSE(builtIn.OpenDocument);
    EXPECT_FALSE(builtIn.OpenMail);
}
