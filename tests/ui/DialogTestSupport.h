#pragma once
// What the dialog component tests share: answering a framework form's modal
// run, the close box, a screen scale for one test, the link openers and the
// application's icon set.

#include "UiTestSupport.h"
#include "XCommandFr.h"
#include "XForms.Form.h"
#include "XForms.h"
#include "XNimbra.Dlgs.h"
#include "XNimbra.Lg.YData.h"
#include "XNimbra.Lg.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

#include <functional>
#include <string>
#include <vector>

// The window system's close command: what the close box and Alt+F4 send.
inline void ClickCloseBox(QWidget* window) {
    window->windowHandle()->close();
}

// Runs act on the next modal framework form of class F; a form left open is
// closed with its close box, so a failing test ends.
template <class F> void AnswerForm(std::function<void(F*)> act) {
    AnswerModalWindow<QWidget>([act](QWidget* window) { act(dynamic_cast<F*>(window)); },
                               [](QWidget* window) { ClickCloseBox(window); });
}

// Runs the released forms' pending deletions.
inline void DeleteReleasedForms() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The screen scale for the test's duration; measured again afterwards.
class TScreenScale {
public:
    explicit TScreenScale(int32_t ppi) { SetScreenPixelsPerInch(ppi); }
    TScreenScale(const TScreenScale&) = delete;
    TScreenScale& operator=(const TScreenScale&) = delete;
    ~TScreenScale() { SetScreenPixelsPerInch(0); }
};

// Records what the dialogs asked to open instead of opening it.
class TOpenedLinks {
public:
    TOpenedLinks()
        : FPrevious(SetLinkOpeners({[this](const std::string& target) {
                                        Documents.push_back(target);
                                        return true;
                                    },
                                    [this](const std::string& address) {
                                        Mails.push_back(address);
                                        return true;
                                    }})) {}
    TOpenedLinks(const TOpenedLinks&) = delete;
    TOpenedLinks& operator=(const TOpenedLinks&) = delete;
    ~TOpenedLinks() { SetLinkOpeners(FPrevious); }

    std::vector<std::string> Documents;
    std::vector<std::string> Mails;

private:
    TXLinkOpeners FPrevious;
};

// Empties the application's icon set again when the test ends.
class TAppIconSetGuard {
public:
    TAppIconSetGuard() = default;
    TAppIconSetGuard(const TAppIconSetGuard&) = delete;
    TAppIconSetGuard& operator=(const TAppIconSetGuard&) = delete;
    ~TAppIconSetGuard() { Set().Clear(); }
    static TXIconSet& Set() { return *StandardIconSet(IDI_APPLICATION); }
};

// The built-in English texts, whatever an earlier test loaded.
inline void LoadBuiltInLanguage() {
    TLgYData data;
    Lg()->ReplaceWords(*data.lgStream()->Data()->DataStream(), true);
}

// Puts the built-in English texts back when the test ends, after it loaded
// texts of its own: the language is process-wide.
class TBuiltInLanguageGuard {
public:
    TBuiltInLanguageGuard() = default;
    TBuiltInLanguageGuard(const TBuiltInLanguageGuard&) = delete;
    TBuiltInLanguageGuard& operator=(const TBuiltInLanguageGuard&) = delete;
    ~TBuiltInLanguageGuard() { LoadBuiltInLanguage(); }
};
