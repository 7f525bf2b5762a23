// The About dialog: its runs (Close, Esc, close box), Check for Updates
// posted to the application engine while the dialog stays open, the form's
// size, the product text with and without a product composer, links, and
// the program icon for the screen's scale.
#include "XNimbra.VCL.Dlgs.About.h"

#include "DialogTestSupport.h"
#include "EventLoopSupport.h"
#include "XCommandFr.h"
#include "XCore.App.h"
#include "XCore.Engine.Aspects.h"
#include "XNimbra.Lg.Texts.h"
#include "XNimbra.Lg.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// What reaches the application engine's observers.
class TActionLog : public TObject {
    // Records the action number of each notification the engine hands to Action, in arrival order;
    // the updates test expects exactly one entry, so a repeated post would fail it.
    X_CLASS(TActionLog, TObject)
public:
    void Action(IXNotification* notification) {
        // The cast assumes the notification's aspect is a TXActionAspect, which holds because the
        // log is attached only for ClassOf<TXActionAspect>().
        Actions.push_back(static_cast<TXActionAspect*>(notification->GetAspect())->Action);
    }
    std::vector<int32_t> Actions;
};

// Writes a fixed text with a link, as the program's own composer does.
class TNoticeComposer : public TXAboutProductComposer {
public:
    // Adds three labels in this order: "Notice", "Visit " and the link "us"; the other tests
    // compare the composer's items against exactly that order.
    void Compose(TXComposer& composer) override {
        (void)composer.AddLabel(QStringLiteral("Notice"), MessageFont());
        composer.NewLine();
        (void)composer.AddLabel(QStringLiteral("Visit "), MessageFont());
        (void)composer.AddLink(QStringLiteral("us"), "https://example.org/", MessageFont());
        // The step of 200 is given as is, not through Scaled, so the long-text test adds a plain
        // 200 to the expected frame height.
        composer.NewLineBy(200);
        composer.Finish();
    }
};

// Keeps the order of Items(), so comparing this vector checks order as well as text.
std::vector<std::string> ItemTexts(const TXComposer& composer) {
    std::vector<std::string> texts;
    for (const QLabel* item : composer.Items())
        texts.push_back(item->text().toStdString());
    return texts;
}

// Only the size matters to the icon tests; the colour just tells the pictures apart.
QPixmap Filled(int size, Qt::GlobalColor colour) {
    QPixmap picture(size, size);
    picture.fill(colour);
    return picture;
}

// Each test starts from a fresh dialog whose options show Check for Updates; a test that wants the
// button hidden must say so.
class AboutDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        Dialog.reset(XCreate<TXAboutDialog>());
        Dialog->Options()->SetShowCheckForUpdates(true);
    }
    void TearDown() override {
        Dialog.reset();
        DeleteReleasedForms();
    }

    // A form that has read the dialog's options, outside a run.
    std::unique_ptr<TXAboutFrm> FormWithOptions() {
        // Builds the form directly and feeds it the options without Execute, so layout and text
        // can be checked without a modal run; the caller owns the form.
        std::unique_ptr<TXAboutFrm> form(XCreate<TXAboutFrm>());
        form->ReadOptions(Dialog->Options());
        return form;
    }

    std::unique_ptr<TXAboutDialog> Dialog;
};

} // namespace

// --- Runs -------------------------------------------------------------------------------

TEST_F(AboutDialogTest, CloseAndEscEndTheRunWithOneTheCloseBoxWithTwo) {
    struct TCase {
        const char* Name;
        std::function<void(TXAboutFrm*)> Answer;
        int32_t Expected;
    };
    const std::vector<TCase> cases{
        {"Close", [](TXAboutFrm* f) { QTest::mouseClick(f->CloseBtn, Qt::LeftButton); }, mrOk},
        {"Esc", [](TXAboutFrm* f) { QTest::keyClick(f, Qt::Key_Escape); }, mrOk},
        {"close box", [](TXAboutFrm* f) { ClickCloseBox(f); }, mrCancel},
    };
    // All three runs reuse one dialog, and each answer is registered just before its own Execute;
    // HasForm being false after each run shows that no form is kept between runs.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        AnswerForm<TXAboutFrm>(c.Answer);
        EXPECT_EQ(Dialog->Execute(), c.Expected);
        EXPECT_FALSE(Dialog->HasForm());
    }
}

TEST_F(AboutDialogTest, CheckForUpdatesIsPostedToTheApplicationEngineAndTheDialogStaysOpen) {
    TXAppEngine* engine = GetAppEngine();
    ASSERT_NE(engine, nullptr);
    TActionLog log;
    engine->Attach(ClassOf<TXActionAspect>(), MethodOf<&TActionLog::Action>(&log));
    bool postedNotSent = false;
    bool delivered = false;
    bool openAfterwards = false;
    AnswerForm<TXAboutFrm>([&](TXAboutFrm* f) {
        QTest::mouseClick(f->UpdatesBtn, Qt::LeftButton);
        // Posted: nothing has arrived while the click is handled.
        postedNotSent = log.Actions.empty();
        // RunUntil turns the event loop until the posted action arrives; delivered stays false if
        // it never does.
        delivered = RunUntil([&] { return !log.Actions.empty(); });
        // This is checked after delivery, so it shows the dialog is still shown and modal once the
        // engine has the action.
        openAfterwards = f->isVisible() && f->Modal();
        QTest::mouseClick(f->CloseBtn, Qt::LeftButton);
    });
    EXPECT_EQ(Dialog->Execute(), mrOk);
    // The log is detached before it, a local, goes out of scope, so the engine keeps no method of
    // a destroyed object.
    engine->Detach(ClassOf<TXActionAspect>(), MethodOf<&TActionLog::Action>(&log));
    EXPECT_TRUE(postedNotSent);
    EXPECT_TRUE(delivered);
    EXPECT_TRUE(openAfterwards);
    EXPECT_EQ(log.Actions, std::vector<int32_t>{XActionCheckUpdates});
}

TEST_F(AboutDialogTest, TheFormShowsTheLocalizedTitleAndCaptions) {
    std::string title;
    std::string updates;
    std::string close;
    AnswerForm<TXAboutFrm>([&](TXAboutFrm* f) {
        title = f->windowTitle().toStdString();
        updates = f->UpdatesBtn->text().toStdString();
        close = f->CloseBtn->text().toStdString();
        QTest::mouseClick(f->CloseBtn, Qt::LeftButton);
    });
    (void)Dialog->Execute();
    // The title goes through GetText, but the button captions are compared with fixed English
    // text, so this test relies on the language in effect giving those captions.
    EXPECT_EQ(title, GetText(SAboutTitle));
    EXPECT_EQ(updates, "Check for Updates");
    EXPECT_EQ(close, "Close");
}

// --- The form's layout ------------------------------------------------------------------

TEST_F(AboutDialogTest, TheClientAreaIsExactlyTheProductFrameAndTheActionPanel) {
    // The first pass uses the default text; the second sets a composer on the same options, so the
    // same layout rules are checked with a composer's text.
    for (const bool withComposer : {false, true}) {
        SCOPED_TRACE(withComposer ? "product composer" : "default text");
        if (withComposer)
            Dialog->Options()->SetProductComposer(std::make_unique<TNoticeComposer>());
        const auto form = FormWithOptions();
        EXPECT_EQ(form->width(), Scaled(TXAboutFrm::DesignClientWidth));
        // The form's height is exactly its two parts: the product frame at the top, full width,
        // and the action panel starting where the frame ends.
        EXPECT_EQ(form->height(), form->ProductFrame->height() + form->ActionPanel->height());
        EXPECT_EQ(form->ProductFrame->geometry(),
                  QRect(0, 0, form->width(), form->ProductFrame->height()));
        EXPECT_EQ(form->ActionPanel->y(), form->ProductFrame->height());
        EXPECT_GE(form->ProductFrame->height(), Scaled(TXAboutProductFrm::DesignHeight));
    }
}

TEST_F(AboutDialogTest, ALongProductTextMakesTheFormTaller) {
    Dialog->Options()->SetProductComposer(std::make_unique<TNoticeComposer>());
    const auto form = FormWithOptions();
    // The group box's top above the pen's 15 + 15 + 200.
    EXPECT_EQ(form->ProductFrame->height(), Scaled(6) + Scaled(15) + Scaled(15) + 200);
    // The group box is inset by Scaled(6) at left, top and right and by Scaled(3) at the bottom;
    // where Scaled leaves values unchanged, a 236-pixel frame holds a box 227 high.
    EXPECT_EQ(form->ProductFrame->GroupBox1->geometry(),
              QRect(Scaled(6), Scaled(6), form->width() - 2 * Scaled(6),
                    form->ProductFrame->height() - Scaled(6) - Scaled(3)));
}

TEST_F(AboutDialogTest, CheckForUpdatesShowsOnlyWhenTheOptionsAskForIt) {
    for (const bool show : {true, false}) {
        SCOPED_TRACE(show);
        Dialog->Options()->SetShowCheckForUpdates(show);
        const auto form = FormWithOptions();
        // isVisibleTo measures visibility relative to the form, which is never shown here;
        // isVisible would be false for both buttons.
        EXPECT_EQ(form->UpdatesBtn->isVisibleTo(form.get()), show);
        EXPECT_TRUE(form->CloseBtn->isVisibleTo(form.get()));
    }
}

// --- The product text -------------------------------------------------------------------

TEST_F(AboutDialogTest, TheDefaultTextIsTheTitleAndTheVersion) {
    const auto form = FormWithOptions();
    const TXComposer& composer = form->ProductFrame->ProductComposer;
    // With no composer set, the frame writes exactly two labels: the title, bold at 10 points, and
    // the version line, one point smaller than the message font.
    ASSERT_EQ(composer.Items().size(), 2u);
    const QLabel* title = composer.Items()[0];
    const QLabel* version = composer.Items()[1];
    EXPECT_EQ(title->text().toStdString(), AboutApplicationTitle());
    EXPECT_TRUE(title->font().bold());
    EXPECT_EQ(title->font().pointSize(), 10);
    EXPECT_EQ(version->text().toStdString(), "Version: " + AboutProgramVersion());
    EXPECT_EQ(version->font().pointSizeF(), MessageFont().pointSizeF() - 1.0);
    EXPECT_EQ(title->pos(), QPoint(Scaled(66), Scaled(15)));
    EXPECT_EQ(version->pos(), QPoint(Scaled(66), Scaled(15) + Scaled(15) + Scaled(1)));
    // After the version line, the pen stands two Scaled(20) steps below that line's top.
    EXPECT_EQ(composer.Pen().y(), Scaled(15) + Scaled(15) + Scaled(1) + 2 * Scaled(20));
    EXPECT_EQ(composer.Host(), form->ProductFrame->GroupBox1);
}

TEST_F(AboutDialogTest, AProductComposerWritesTheTextInstead) {
    Dialog->Options()->SetProductComposer(std::make_unique<TNoticeComposer>());
    const auto form = FormWithOptions();
    EXPECT_EQ(ItemTexts(form->ProductFrame->ProductComposer),
              (std::vector<std::string>{"Notice", "Visit ", "us"}));
    // Read again (a second run of a kept form), the text is not doubled.
    form->ReadOptions(Dialog->Options());
    // There are three items, not six: reading the options again replaces the composed text instead
    // of adding to it.
    EXPECT_EQ(form->ProductFrame->ProductComposer.Items().size(), 3u);
}

TEST_F(AboutDialogTest, ALinkInTheProductTextOpensItsTarget) {
    TOpenedLinks opened;
    Dialog->Options()->SetProductComposer(std::make_unique<TNoticeComposer>());
    const auto form = FormWithOptions();
    form->show();
    // The link is the last label the composer added, so back() reaches it.
    auto* link = qobject_cast<TXLinkLabel*>(form->ProductFrame->ProductComposer.Items().back());
    ASSERT_NE(link, nullptr);
    QTest::mouseClick(link, Qt::LeftButton);
    // opened collects what the click hands on: the link's target among the documents, and nothing
    // among the mails.
    EXPECT_EQ(opened.Documents, std::vector<std::string>{"https://example.org/"});
    EXPECT_TRUE(opened.Mails.empty());
}

// --- The program icon -------------------------------------------------------------------

TEST(AboutIconTest, TheIconIsChosenByTheScreensScale) {
    const TAppIconSetGuard guard;
    TXIconSet& set = TAppIconSetGuard::Set();
    set.Add(Filled(32, Qt::red), "Application");
    set.Add(Filled(16, Qt::green), "Application16");
    set.Add(Filled(48, Qt::blue), "Application48");
    // At 96 the unsuffixed picture is used, and 144 takes the 48 picture. So does 120, so a scale
    // between the two takes the larger picture; the 16 picture is chosen at none of these scales.
    EXPECT_EQ(TXAboutProductOptions::ProgramIconFor(96).size(), QSize(32, 32));
    EXPECT_EQ(TXAboutProductOptions::ProgramIconFor(144).size(), QSize(48, 48));
    EXPECT_EQ(TXAboutProductOptions::ProgramIconFor(120).size(), QSize(48, 48));

    // Without a picture of that name the first picture serves every scale.
    set.Clear();
    set.Add(Filled(32, Qt::red));
    set.Add(Filled(48, Qt::blue));
    EXPECT_EQ(TXAboutProductOptions::ProgramIconFor(144).size(), QSize(32, 32));

    set.Clear();
    // With the set empty, the result is a null pixmap rather than an exception.
    EXPECT_TRUE(TXAboutProductOptions::ProgramIconFor(144).isNull());
}

TEST(AboutIconTest, TheFormShowsTheIconInAPlaceSizedForTheScale) {
    const TAppIconSetGuard guard;
    TAppIconSetGuard::Set().Add(Filled(32, Qt::red), "Application");
    TAppIconSetGuard::Set().Add(Filled(48, Qt::blue), "Application48");
    struct TCase {
        int32_t Ppi;
        QRect Place;
        QSize Picture;
    };
    // Both places are the 96 place times the scale: at 144, 12, 20 and 32 become 18, 30 and 48.
    const std::vector<TCase> cases{{96, QRect(12, 20, 32, 32), QSize(32, 32)},
                                   {144, QRect(18, 30, 48, 48), QSize(48, 48)}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Ppi);
        // The scale object sets the screen to c.Ppi for this pass only, so each pass builds its
        // own dialog and form under it.
        const TScreenScale scale(c.Ppi);
        std::unique_ptr<TXAboutDialog> dialog(XCreate<TXAboutDialog>());
        std::unique_ptr<TXAboutFrm> form(XCreate<TXAboutFrm>());
        form->ReadOptions(dialog->Options());
        const QLabel* icon = form->ProductFrame->ProgramIcon;
        EXPECT_EQ(icon->geometry(), c.Place);
        EXPECT_EQ(icon->pixmap().size(), c.Picture);
        EXPECT_EQ(form->ProductFrame->ProductComposer.Start(), QPoint(Scaled(66), Scaled(15)));
        EXPECT_EQ(form->width(), Scaled(360));
    }
}
