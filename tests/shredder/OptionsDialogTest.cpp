// The Options dialog: its layout, the radio button it shows for each stored
// method, and what OK, Cancel, Esc and the close box store and save, run
// modally and answered with real clicks and keys.
#include "Shred.Dlgs.Options.h"

#include "Platform.Application.h"
#include "Platform.Files.h"
#include "Shred.Ini.h"
#include "ShredAppTestSupport.h"
#include "TestSupport.h"
#include "XAppW.h"
#include "XCore.App.h"
#include "XCore.Locale.h"
#include "XNimbra.App.h"
#include "XNimbra.Lg.h"
#include "XNimbra.System.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// Where a click hits the button: a radio button or check box, stretched
// across its box, answers only on its mark and caption, so it is clicked on
// its mark; other buttons in their middle.
QPointF HitPoint(QAbstractButton* button) {
    const bool radio = qobject_cast<QRadioButton*>(button) != nullptr;
    if (radio || qobject_cast<QCheckBox*>(button) != nullptr) {
        QStyleOptionButton option;
        option.initFrom(button);
        const auto mark = radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator;
        return QRectF(button->style()->subElementRect(mark, &option, button)).center();
    }
    return QRectF(button->rect()).center();
}

// A real click: press and release on the button.
void Click(QAbstractButton* button) {
    const QPointF centre = HitPoint(button);
    const QPointF global = button->mapToGlobal(centre);
    QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(button, &release);
}

// A real key press on the focused control (the window when none has the
// focus); a key press sent by the program reaches shortcuts first, as a
// typed one does.
void PressKey(QWidget* window, Qt::Key key) {
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : window;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// Runs act from a zero-delay timer, which fires inside the dialog's modal
// run. A dialog that act left open is closed with its close box five
// seconds later, so a failing test ends.
void Answer(TShredOptionsFrm& form, std::function<void()> act) {
    QTimer::singleShot(0, &form, [&form, act] {
        EXPECT_TRUE(form.Modal());
        act();
        QTimer::singleShot(5000, &form, [&form] {
            if (form.Modal())
                form.windowHandle()->close();
        });
    });
}

// Which radio buttons the dialog showed checked: "B", "I", "T" in order.
std::string Checked(const TShredOptionsFrm& form) {
    std::string checked;
    if (form.BasicBtn->isChecked())
        checked += "B";
    if (form.ImprovedBtn->isChecked())
        checked += "I";
    if (form.ThoroughBtn->isChecked())
        checked += "T";
    return checked;
}

// The dialog in the application around it (see ShredAppTestSupport.h).
class OptionsDialog : public TShredAppEnvironment {
protected:
    void SetUp() override {
        TShredAppEnvironment::SetUp();
        Form.reset(XCreate<TShredOptionsFrm>());
    }
    void TearDown() override {
        Form.reset();
        TShredAppEnvironment::TearDown();
    }

    // The ShredLevel the settings file holds.
    [[nodiscard]] int32_t StoredLevel() const {
        TXShredIni stored;
        stored.SetShredLevel(-100);
        EXPECT_TRUE(stored.LoadFromFile(SettingsFile()));
        return stored.ShredLevel();
    }

    // Runs the dialog; act answers it. Records what it showed on opening.
    bool Run(const std::function<void(TShredOptionsFrm&)>& act) {
        Answer(*Form, [this, act] {
            Shown = Checked(*Form);
            act(*Form);
        });
        return RunOptionsDialog(*Form, Ini());
    }

    std::unique_ptr<TShredOptionsFrm> Form;
    std::string Shown;
};

} // namespace

TEST_F(OptionsDialog, IsLaidOutAsDesigned) {
    TShredOptionsFrm& form = *Form;
    EXPECT_EQ(form.windowTitle(), "Options");
    EXPECT_EQ(form.size(), QSize(414, 352));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(form.geometry().center(), screen.center());
    EXPECT_EQ(form.font().pointSize(), 8);

    EXPECT_EQ(form.MethodBox->title(), "Shredding Method");
    EXPECT_EQ(form.MethodBox->geometry(), QRect(6, 6, 402, 270));
    EXPECT_EQ(form.ButtonStrip->geometry(), QRect(0, 320, 414, 32));
    EXPECT_EQ(form.VerifyBox->text(), "Verify after shredding");
    // The check box and its line sit under the method group, above the strip.
    const QRect verify(form.VerifyBox->mapTo(&form, QPoint(0, 0)), form.VerifyBox->size());
    const QRect verifyText(form.VerifyText->mapTo(&form, QPoint(0, 0)), form.VerifyText->size());
    EXPECT_GT(verify.top(), form.MethodBox->geometry().bottom());
    EXPECT_LE(verifyText.bottom(), form.ButtonStrip->geometry().top());
    EXPECT_GT(verifyText.top(), verify.top());
    EXPECT_EQ(form.BasicBtn->text(), "Basic (Fast)");
    EXPECT_EQ(form.ImprovedBtn->text(), "Improved (Slower)");
    EXPECT_EQ(form.ThoroughBtn->text(), "Thorough (Slow)");
    EXPECT_EQ(form.OKBtn->text(), "OK");
    EXPECT_EQ(form.CancelBtn->text(), "Cancel");
    // Cancel stands at the right edge, OK left of it.
    EXPECT_GT(form.CancelBtn->geometry().right(), 400);
    EXPECT_LT(form.OKBtn->geometry().right(), form.CancelBtn->geometry().left());

    form.show();
    for (QRadioButton* button : {form.BasicBtn, form.ImprovedBtn, form.ThoroughBtn}) {
        SCOPED_TRACE(button->objectName().toStdString());
        const auto* text = form.findChild<QLabel*>(button->objectName() + "Text");
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(text->wordWrap());
        EXPECT_EQ(text->geometry().left() + text->contentsMargins().left(),
                  button->geometry().left() + 16);
        EXPECT_GT(text->geometry().top(), button->geometry().top());
        // Every explanation fits inside the group box.
        EXPECT_LE(text->geometry().bottom(), form.MethodBox->contentsRect().bottom());
    }
    EXPECT_TRUE(form.findChild<QLabel*>("ThoroughBtnText")->text().endsWith("in a furnace!"));
}

TEST_F(OptionsDialog, FirstStartShowsBasic) {
    StartWizard();
    ASSERT_FALSE(FileExists(SettingsFile()));
    EXPECT_FALSE(Run([](TShredOptionsFrm& f) { Click(f.CancelBtn); }));
    EXPECT_EQ(Shown, "B");
}

TEST_F(OptionsDialog, EachStoredMethodShowsItsButtonAndOtherValuesShowBasic) {
    const struct {
        int32_t Level;
        const char* Shown;
    } cases[] = {{0, "B"}, {1, "I"}, {2, "T"}, {7, "B"}, {-1, "B"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Level);
        Ini().SetShredLevel(c.Level);
        EXPECT_FALSE(Run([](TShredOptionsFrm& f) { Click(f.CancelBtn); }));
        EXPECT_EQ(Shown, c.Shown);
        EXPECT_EQ(Ini().ShredLevel(), c.Level);
    }
}

TEST_F(OptionsDialog, OkWithoutChangesWritesTheSettingsFileAnyway) {
    StartWizard();
    ASSERT_FALSE(FileExists(SettingsFile()));
    EXPECT_TRUE(Run([](TShredOptionsFrm& f) { Click(f.OKBtn); }));
    EXPECT_EQ(Ini().ShredLevel(), 0);
    ASSERT_TRUE(FileExists(SettingsFile()));
    EXPECT_EQ(StoredLevel(), 0);
}

TEST_F(OptionsDialog, OkStoresTheChosenMethodAndSavesIt) {
    StartWizard();
    const struct {
        QRadioButton* TShredOptionsFrm::*Button;
        int32_t Level;
    } cases[] = {{&TShredOptionsFrm::ThoroughBtn, 2},
                 {&TShredOptionsFrm::ImprovedBtn, 1},
                 {&TShredOptionsFrm::BasicBtn, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Level);
        EXPECT_TRUE(Run([&c](TShredOptionsFrm& f) {
            Click(f.*c.Button);
            Click(f.OKBtn);
        }));
        EXPECT_EQ(Ini().ShredLevel(), c.Level);
        EXPECT_EQ(StoredLevel(), c.Level);
    }
}

TEST_F(OptionsDialog, ASettingsFileWithLevelSevenShowsBasicAndOkStoresZero) {
    TXShredIni file;
    file.SetShredLevel(7);
    ASSERT_TRUE(file.SaveToFile(SettingsFile(), true));
    StartWizard();
    ASSERT_EQ(Ini().ShredLevel(), 7);
    EXPECT_EQ(Ini().Method(), TShredMethod::Basic);

    EXPECT_TRUE(Run([](TShredOptionsFrm& f) { Click(f.OKBtn); }));
    EXPECT_EQ(Shown, "B");
    EXPECT_EQ(Ini().ShredLevel(), 0);
    EXPECT_EQ(StoredLevel(), 0);
}

TEST_F(OptionsDialog, CancelEscAndTheCloseBoxStoreNothingAndWriteNoFile) {
    StartWizard();
    Ini().SetShredLevel(1);
    const struct {
        const char* Name;
        std::function<void(TShredOptionsFrm&)> End;
    } cases[] = {
        {"Cancel", [](TShredOptionsFrm& f) { Click(f.CancelBtn); }},
        {"Esc", [](TShredOptionsFrm& f) { PressKey(&f, Qt::Key_Escape); }},
        {"close box", [](TShredOptionsFrm& f) { f.windowHandle()->close(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_FALSE(Run([&c](TShredOptionsFrm& f) {
            Click(f.ThoroughBtn);
            c.End(f);
            // Ended at once, with the cancel result.
            EXPECT_EQ(f.ModalResult(), 2);
        }));
        EXPECT_FALSE(Form->isVisible());
        EXPECT_EQ(Ini().ShredLevel(), 1);
        EXPECT_FALSE(FileExists(SettingsFile()));
    }
    // The next run shows the stored method again, not the abandoned choice.
    EXPECT_FALSE(Run([](TShredOptionsFrm& f) { Click(f.CancelBtn); }));
    EXPECT_EQ(Shown, "I");
}

// The check box shows the stored setting; OK stores it and saves it, Cancel
// keeps what was stored; a file written before the setting existed loads
// with it off.
TEST_F(OptionsDialog, VerifyAfterShreddingIsShownStoredAndSaved) {
    StartWizard();
    ASSERT_FALSE(Ini().Verify());
    bool shown = true;
    EXPECT_TRUE(Run([&shown](TShredOptionsFrm& f) {
        shown = f.VerifyBox->isChecked();
        Click(f.VerifyBox);
        Click(f.OKBtn);
    }));
    EXPECT_FALSE(shown);
    EXPECT_TRUE(Ini().Verify());
    TXShredIni stored;
    ASSERT_TRUE(stored.LoadFromFile(SettingsFile()));
    EXPECT_TRUE(stored.Verify());

    EXPECT_FALSE(Run([&shown](TShredOptionsFrm& f) {
        shown = f.VerifyBox->isChecked();
        Click(f.VerifyBox);
        Click(f.CancelBtn);
    }));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(Ini().Verify());

    TXShredIni older;
    older.SetShredLevel(2);
    ASSERT_TRUE(older.SaveToFile(SettingsFile(), true)); // Verify off: not written
    TXShredIni loaded;
    ASSERT_TRUE(loaded.LoadFromFile(SettingsFile()));
    EXPECT_FALSE(loaded.Verify());
    EXPECT_EQ(loaded.ShredLevel(), 2);
}

TEST_F(OptionsDialog, WithoutAWizardOkStoresTheChoiceAndSavesNothing) {
    ASSERT_EQ(AppWizard(), nullptr);
    EXPECT_TRUE(Run([](TShredOptionsFrm& f) {
        Click(f.ImprovedBtn);
        Click(f.OKBtn);
    }));
    EXPECT_EQ(Ini().ShredLevel(), 1);
    EXPECT_FALSE(FileExists(SettingsFile()));
}

// Enter confirms the choice wherever the focus is, as OK is the default
// button; a focused Cancel takes Enter for itself.
TEST_F(OptionsDialog, EnterConfirmsTheChoiceUnlessCancelHasTheFocus) {
    StartWizard();
    EXPECT_TRUE(Form->OKBtn->isDefault());
    EXPECT_TRUE(Run([](TShredOptionsFrm& form) {
        Click(form.ThoroughBtn);
        form.ThoroughBtn->setFocus();
        PressKey(&form, Qt::Key_Return);
    }));
    EXPECT_EQ(Ini().ShredLevel(), 2);
    EXPECT_EQ(StoredLevel(), 2);

    EXPECT_FALSE(Run([](TShredOptionsFrm& form) {
        Click(form.BasicBtn);
        form.CancelBtn->setFocus();
        EXPECT_EQ(form.focusWidget(), form.CancelBtn);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
        QApplication::sendEvent(form.CancelBtn, &enter);
    }));
    EXPECT_EQ(Ini().ShredLevel(), 2);
}
