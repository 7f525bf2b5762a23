#pragma once
// The program under test: the framework's units around a real TShredderProgram
// started in this process, with its windows, and helpers that act on them as
// a user does (keys, drops through the window so Qt picks the widget).
#include "Shred.Program.h"

#include "../app/AppTestSupport.h"
#include "../ui/UiTestSupport.h"
#include "DIro.Classes.h"
#include "EventLoopSupport.h"
#include "Platform.Application.h"
#include "Platform.Files.h"
#include "Platform.Shell.h"
#include "Shred.Classes.h"
#include "Shred.Dlgs.Main.h"
#include "Shred.Dlgs.Mini.h"
#include "Shred.Ini.h"
#include "TestSupport.h"
#include "XAppW.h"
#include "XCore.App.h"
#include "XCore.Engine.Aspects.h"
#include "XCore.Engine.Notifications.h"
#include "XCore.Locale.h"
#include "XForms.h"
#include "XNimbra.App.h"
#include "XNimbra.Lg.YData.h"
#include "XNimbra.Lg.h"
#include "XNimbra.System.h"
#include "XNimbra.VCL.Dlgs.About.h"
#include "XNimbra.VCL.Lists.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Records the action codes that reach the application engine's observers.
class TActionLog : public TObject {
public:
    void Action(IXNotification* notification) {
        if (auto* aspect = dynamic_cast<TXActionAspect*>(notification->GetAspect()))
            Codes.push_back(aspect->Action);
    }
    std::vector<int32_t> Codes;
};

// Answers the shred question with Yes.
class TSayYes : public TObject {
public:
    int32_t Answer(const TXMessageDialogArgs&) { return 6; }
};

class Program : public TAppEnvironment {
protected:
    void SetUp() override {
        TAppEnvironment::SetUp();
        Units = std::make_unique<TUnitSequence>(std::initializer_list<std::vector<TUnit>>{
            {PlatformApplicationUnit, XCoreAppUnit, XCoreLocaleUnit, XNimbraLgUnit,
             XNimbraLgYDataUnit, XNimbraSystemUnit, XNimbraAppUnit, XNimbraAppParamsUnit, XAppWUnit,
             XFormsUnit}});
        // The settings object lives for the whole test program: each test
        // starts from its defaults.
        ShredIni()->SetDefaults();
    }
    void TearDown() override {
        ShredderProgram.reset();
        Units.reset();
        TAppEnvironment::TearDown();
    }

    void StartProgram() {
        ShredderProgram = std::make_unique<TShredderProgram>();
        ASSERT_TRUE(ShredderProgram->Start());
    }
    [[nodiscard]] TMainFrm& Main() const { return *ShredderProgram->MainFrm; }
    [[nodiscard]] TShredMiniFrm& Mini() const { return *ShredderProgram->MiniFrm; }
    [[nodiscard]] std::string DataFolder() const {
        return Home.Path() + ".config/Tavrin/Shredder/";
    }
    static void PressEsc(QWidget* target) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    }
    // Drags the paths from outside and drops them on the widget's middle,
    // through its window, so that Qt picks the widget that takes drops.
    static void DropOn(QWidget* widget, const std::vector<std::string>& paths) {
        QMimeData data;
        QList<QUrl> urls;
        for (const std::string& path : paths)
            urls.append(QUrl::fromLocalFile(QString::fromStdString(path)));
        data.setUrls(urls);
        QWidget* window = widget->window();
        const QPoint point = widget->mapTo(window, widget->rect().center());
        QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window->windowHandle(), &enter);
        QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window->windowHandle(), &drop);
    }

    std::unique_ptr<TUnitSequence> Units;
    std::unique_ptr<TShredderProgram> ShredderProgram;
    TTempDir Files;
};
