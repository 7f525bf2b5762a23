// The framework's form base: modal runs answered with real clicks, keys and
// the close box, the close query with its handler, observers and the main
// form, the window procedure's close command, and re-localization.
#include "XForms.Form.h"

#include "EventLoopSupport.h"
#include "Platform.Exceptions.h"
#include "Platform.Windows.h"
#include "UiTestSupport.h"
#include "XCommandFr.h"
#include "XCore.App.h"
#include "XCore.Engine.Aspects.h"
#include "XNimbra.Lg.h"

#include <QPushButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// What observers and handlers saw, in order.
class TCloseLog : public TObject {
    X_CLASS(TCloseLog, TObject)
public:
    // Serves as the form's OnCloseQuery handler: it logs "handler" and answers with
    // AllowInHandler, so a test refuses a close at this first step by clearing that field.
    void Query(TObject*, bool& canClose) {
        Lines.push_back("handler");
        canClose = AllowInHandler;
    }
    // Observer for request-action notifications: it records the requested action number and sets
    // Denied from DenyRequest, so a test can make an observer veto a close that the handler
    // allowed. The static_cast relies on it being attached only for TXRequestActionAspect, as
    // Observe does.
    void Request(IXNotification* notification) {
        auto* aspect = static_cast<TXRequestActionAspect*>(notification->GetAspect());
        Lines.push_back("request " + std::to_string(aspect->Action));
        aspect->Denied = DenyRequest;
    }
    // Observer for the announcement that follows a request nobody denied; its entry is the last
    // one in FullQuery.
    void Action(IXNotification* notification) {
        const auto* aspect = static_cast<TXActionAspect*>(notification->GetAspect());
        Lines.push_back("action " + std::to_string(aspect->Action));
    }

    // Both switches start at allowing, so an untouched log lets every close through.
    bool AllowInHandler = true;
    bool DenyRequest = false;
    std::vector<std::string> Lines;
};

// A form with a Yes/No command frame and a plain button bound to result 42.
class TTestForm : public TXCustomForm {
    X_CLASS(TTestForm, TXCustomForm)
public:
    // Every instance gets the Yes/No frame along the bottom and Plain above it. BindModalResult
    // ties Plain to 42, so a run ended by Plain can be told apart by that number.
    explicit TTestForm(TComponent* owner = nullptr) : TXCustomForm(owner) {
        resize(300, 120);
        Frame = CreateCommandFrame<TXCmdYesNo>(nullptr, false, this);
        Frame->setGeometry(0, 80, 300, TXCommandFrame::DesignHeight);
        Plain = new QPushButton(QStringLiteral("Plain"), this);
        Plain->setGeometry(10, 10, 75, 23);
        BindModalResult(Plain, 42);
    }
    // Counts calls instead of translating, so the localization test can check one call at creation
    // and one per language change.
    void Localize() override { ++Localized; }

    TXCommandFrame* Frame;
    QPushButton* Plain;
    int Localized = 0;
};

// A window whose close box hides it instead of closing it, as the main
// window does.
class THidingForm : public TTestForm {
    X_CLASS(THidingForm, TTestForm)
public:
    using TTestForm::TTestForm;
    int CloseCommands = 0;

protected:
    // Takes only the system close command, hides the window and does not pass the message on, so
    // no close query runs. Every other message goes to the base procedure, and the test below
    // shows a programmatic Close() does not arrive here.
    void WndProc(TMessage& message) override {
        if (message.Msg == WM_SYSCOMMAND && message.WParam == SC_CLOSE) {
            ++CloseCommands;
            hide();
            return;
        }
        TTestForm::WndProc(message);
    }
};

// The window system's close command: what the close box and Alt+F4 send.
void ClickCloseBox(QWidget* window) {
    // Closes through the platform window handle rather than the widget, so the request arrives as
    // the window system's close command and reaches WndProc, which THidingForm depends on.
    window->windowHandle()->close();
}

void ClickButton(QAbstractButton* button) {
    // A real mouse click, so the button's bound modal result travels the same path as a user's
    // click.
    QTest::mouseClick(button, Qt::LeftButton);
}

// Answers the next modal form; a form left open is closed with its close box.
void AnswerForm(std::function<void(TTestForm*)> act) {
    // dynamic_cast gives null when the modal window is not a TTestForm, and the cases here use the
    // pointer directly, so they rely on the next modal window being the test's form.
    AnswerModalWindow<QWidget>([act](QWidget* window) { act(dynamic_cast<TTestForm*>(window)); },
                               [](QWidget* window) { ClickCloseBox(window); });
}

class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Starts every test from a non-terminating application; the form is then created and fully
        // observed before any test touches it.
        ResetTerminatingForTests();
        Form.reset(XCreate<TTestForm>());
        Observe(*Form);
    }
    void TearDown() override {
        // The main form is cleared before the form is destroyed, and the quit drain below removes
        // what a main form's close left queued.
        SetMainForm(nullptr);
        Form.reset();
        // A main form closed without the loop running leaves its quit
        // message queued and the application terminating: the next test
        // would start with its loop ended before it began.
        while (PeekMessage(0, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        // Reset only after draining, so the next test starts neither terminating nor with a stale
        // quit message.
        ResetTerminatingForTests();
    }

    void Observe(TXCustomForm& form) {
        // Both aspects log into the same TCloseLog, so Lines shows handler, request and action in
        // the order the form raised them.
        form.Attach(ClassOf<TXRequestActionAspect>(), MethodOf<&TCloseLog::Request>(&Log));
        form.Attach(ClassOf<TXActionAspect>(), MethodOf<&TCloseLog::Action>(&Log));
        // Assignment replaces any earlier handler, so a form observed twice still logs "handler"
        // once per query.
        form.OnCloseQuery = MethodOf<&TCloseLog::Query>(&Log);
    }

    TCloseLog Log;
    // An observed form, its close query logged.
    std::unique_ptr<TTestForm> Form;
};

std::unique_ptr<TTestForm> NewForm() {
    // A form with no observers attached, for tests that must destroy or inspect a form apart from
    // the fixture's.
    return std::unique_ptr<TTestForm>(XCreate<TTestForm>());
}

// The sequence a close produces when every step allows it: the handler first, then the observers'
// request for action -3, then its announcement.
const std::vector<std::string> FullQuery{"handler", "request -3", "action -3"};

} // namespace

// --- Modal runs -------------------------------------------------------------------------

struct TModalCase {
    const char* Name;
    std::function<void(TTestForm*)> Answer;
    int32_t Expected;
};

TEST_F(FormTest, AModalRunAnswersTheResultItWasEndedWith) {
    const std::vector<TModalCase> cases{
        {"Yes button", [](TTestForm* f) { ClickButton(f->Frame->ButtonByTag(mrYes)); }, mrYes},
        {"No button", [](TTestForm* f) { ClickButton(f->Frame->ButtonByTag(mrNo)); }, mrNo},
        {"Esc", [](TTestForm* f) { QTest::keyClick(f, Qt::Key_Escape); }, mrNo},
        {"bound plain button", [](TTestForm* f) { ClickButton(f->Plain); }, 42},
        {"close box", [](TTestForm* f) { ClickCloseBox(f); }, mrCancel},
        {"Close()", [](TTestForm* f) { f->Close(); }, mrCancel},
        {"ModalResult set", [](TTestForm* f) { f->SetModalResult(9); }, 9},
    };
    const auto& form = Form;
    // All cases reuse one form, so each case also proves the previous run left it hidden,
    // non-modal and without window modality.
    for (const TModalCase& c : cases) {
        SCOPED_TRACE(c.Name);
        AnswerForm(c.Answer);
        // ShowModal blocks in its own loop until the answer queued by AnswerForm ends it; Esc
        // gives the No result and both close paths give cancel.
        EXPECT_EQ(form->ShowModal(), c.Expected);
        EXPECT_FALSE(form->isVisible());
        EXPECT_FALSE(form->Modal());
        EXPECT_EQ(form->windowModality(), Qt::NonModal);
    }
}

TEST_F(FormTest, EndingARunWithAResultAsksTheCloseQuery) {
    const auto& form = Form;
    AnswerForm([](TTestForm* f) { ClickButton(f->Frame->ButtonByTag(mrYes)); });
    // The Yes click does not end the run directly: the full close query has to pass first, as the
    // log shows.
    EXPECT_EQ(form->ShowModal(), mrYes);
    EXPECT_EQ(Log.Lines, FullQuery);
}

TEST_F(FormTest, ARefusedCloseKeepsTheRunGoingWithoutAResult) {
    const auto& form = Form;
    Log.AllowInHandler = false;
    int32_t resultAfterRefusal = -1;
    bool visibleAfterRefusal = false;
    AnswerForm([&](TTestForm* f) {
        // The handler refuses this click, so the run keeps going and ModalResult is back at 0, as
        // checked below.
        ClickButton(f->Frame->ButtonByTag(mrYes));
        // Looked at once the run's loop has asked the query and gone on.
        QTimer::singleShot(50, f, [&, f] {
            resultAfterRefusal = f->ModalResult();
            visibleAfterRefusal = f->isVisible();
            ClickCloseBox(f); // refused as well
            // Only after allowing again does the Plain click end the run.
            Log.AllowInHandler = true;
            ClickButton(f->Plain);
        });
    });
    EXPECT_EQ(form->ShowModal(), 42);
    EXPECT_EQ(resultAfterRefusal, 0);
    EXPECT_TRUE(visibleAfterRefusal);
    // Three handler entries for Yes, the close box and Plain; only the last is followed by the
    // observers, because the first two stop at the handler.
    EXPECT_EQ(Log.Lines, (std::vector<std::string>{"handler", "handler", "handler", "request -3",
                                                   "action -3"}));
}

TEST_F(FormTest, AVisibleFormCannotBeShownModally) {
    const auto& form = Form;
    form->Show();
    // A form that is already visible cannot enter a modal run; ShowModal throws EInvalidOperation
    // instead.
    EXPECT_THROW((void)form->ShowModal(), EInvalidOperation);
}

// --- The close query --------------------------------------------------------------------

TEST_F(FormTest, TheHandlerRefusesBeforeTheObserversAreAsked) {
    const auto& form = Form;
    Log.AllowInHandler = false;
    form->Show();
    // Close answers false on refusal, and the observers never see a request because the handler
    // answered first.
    EXPECT_FALSE(form->Close());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(Log.Lines, std::vector<std::string>{"handler"});
}

TEST_F(FormTest, AnObserverThatDeniesRefusesAndNoActionFollows) {
    const auto& form = Form;
    Log.DenyRequest = true;
    form->Show();
    ClickCloseBox(form.get());
    EXPECT_TRUE(form->isVisible());
    // The denying observer stops the chain before the announcement, so only the handler and the
    // request are logged.
    EXPECT_EQ(Log.Lines, (std::vector<std::string>{"handler", "request -3"}));
}

TEST_F(FormTest, AnAllowedCloseAnnouncesTheActionAndLeavesTheApplicationRunning) {
    const auto& form = Form;
    form->Show();
    ClickCloseBox(form.get());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(Log.Lines, FullQuery);
    // Closing a form that is not the main form leaves the application running.
    EXPECT_FALSE(Terminating());
}

TEST_F(FormTest, ClosingTheHiddenMainFormTerminatesAndEndsTheMessageLoop) {
    const auto& form = Form;
    SetMainForm(form.get());
    ASSERT_EQ(MainXForm(), form.get());
    // The program ends from the drop window, with the main window hidden.
    ASSERT_FALSE(form->isVisible());
    // Close also works on a hidden main form: it sets Terminating and leaves the loop's end
    // queued, so RunApplication returns 0 at once instead of waiting for events.
    EXPECT_TRUE(form->Close());
    EXPECT_EQ(Log.Lines, FullQuery);
    EXPECT_TRUE(Terminating());
    EXPECT_EQ(RunApplication(), 0);
}

TEST_F(FormTest, ARefusedMainFormCloseDoesNotTerminate) {
    const auto& form = Form;
    Log.DenyRequest = true;
    SetMainForm(form.get());
    EXPECT_FALSE(form->Close());
    // A refused close of the main form must not start termination.
    EXPECT_FALSE(Terminating());
}

TEST_F(FormTest, AClickOnTheMainFormClosesItThroughTheQuery) {
    const auto& form = Form;
    SetMainForm(form.get());
    form->Show();
    // On a shown main form a button with a modal result closes through the whole query and,
    // because the form is main, terminates the application.
    ClickButton(form->Frame->ButtonByTag(mrYes));
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(Log.Lines, FullQuery);
    EXPECT_TRUE(Terminating());
}

TEST_F(FormTest, AClickOnAFormThatIsNeitherModalNorMainHidesIt) {
    const auto& form = Form;
    form->Show();
    ClickButton(form->Frame->ButtonByTag(mrYes));
    EXPECT_FALSE(form->isVisible());
    // Neither modal nor main: the button only hides the form, and the empty log shows no close
    // query ran.
    EXPECT_TRUE(Log.Lines.empty());
}

TEST_F(FormTest, AGoneMainFormIsNoLongerTheApplications) {
    {
        const auto form = NewForm();
        // The form is destroyed at the end of this block while still main, so the checks below
        // require its destruction to clear the application's MainForm and MainWindow.
        SetMainForm(form.get());
    }
    EXPECT_EQ(Application()->MainForm, nullptr);
    EXPECT_EQ(Application()->MainWindow(), nullptr);
}

// --- The window procedure ---------------------------------------------------------------

TEST_F(FormTest, AWindowProcedureCanTakeTheCloseBoxButNotClose) {
    const std::unique_ptr<THidingForm> form(XCreate<THidingForm>());
    Observe(*form);
    form->Show();
    // The overridden WndProc catches the close box: it counts, hides, and the empty log shows the
    // close query never ran.
    ClickCloseBox(form.get());
    EXPECT_EQ(form->CloseCommands, 1);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(Log.Lines.empty());

    form->Show();
    // A programmatic Close does not go through the close command, so the count stays at 1 and the
    // full query runs.
    EXPECT_TRUE(form->Close());
    EXPECT_EQ(form->CloseCommands, 1);
    EXPECT_EQ(Log.Lines, FullQuery);
}

// --- Observability and re-localization --------------------------------------------------

TEST_F(FormTest, TheFormIsItsObservablesObject) {
    const auto& form = Form;
    // The form answers IXObservable through SupportsPtr, and that observable reports the form
    // itself as its object.
    IXObservable* observable = SupportsPtr<IXObservable>(static_cast<TObject*>(form.get()));
    ASSERT_NE(observable, nullptr);
    EXPECT_EQ(observable->GetObject(), static_cast<TObject*>(form.get()));
}

TEST_F(FormTest, LocalizeRunsAtCreationAndOnEveryLanguageChangeWhileTheFormLives) {
    const int32_t before = LocalizerCount();
    auto form = NewForm();
    EXPECT_EQ(form->Localized, 1);
    // Creating a form registers it with the localizer, and Localize has already run once.
    EXPECT_GT(LocalizerCount(), before);
    BroadcastLanguageChange();
    EXPECT_EQ(form->Localized, 2);
    form.reset();
    // Destroying the form unregisters it and brings the count back, so the next broadcast reaches
    // no form.
    EXPECT_EQ(LocalizerCount(), before);
    BroadcastLanguageChange(); // would call into the freed form
}
