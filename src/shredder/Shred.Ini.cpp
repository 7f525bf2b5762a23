/*
 * Holds the process's one settings object, which is created and freed by ShredIniUnit's two
 * callbacks and reached through ShredIni. SetDefaults resets the base settings and then this
 * class's own, and it takes the drop window's starting corner from the primary screen, so it needs
 * the windowing application when there is one. Method turns the stored level into a shredding
 * method.
 */
#include "Shred.Ini.h"

#include <QGuiApplication>
#include <QScreen>

#include <memory>

namespace {

std::unique_ptr<TXShredIni> GShredIni;

// The primary screen's size; nothing without a windowing system (a program
// or test that only has the core application).
QSize PrimaryScreenSize() {
    // qobject_cast gives nullptr both when there is no application object and when it is only a
    // QCoreApplication. QGuiApplication::primaryScreen is called only after that check.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return {};
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize();
}

} // namespace

TXShredIni::TXShredIni(TComponent* owner) : TXIni(owner) {
    SetDefaults();
}

void TXShredIni::SetDefaults() {
    // The base settings are reset first, then the shredder's own.
    TXIni::SetDefaults();
    const QSize screen = PrimaryScreenSize();
    FLastUpdatesDate = 0;
    FShredLevel = 0;
    // On a 1920 x 1080 screen the corner is (960, 540). With no screen, QSize() has a width and
    // height of -1, and -1 / 2 truncates to 0, so the corner is (0, 0).
    FMiniLeft = screen.width() / 2;
    FMiniTop = screen.height() / 2;
    FVerify = false;
}

TShredMethod TXShredIni::Method() const noexcept {
    switch (FShredLevel) {
    case 1:
        return TShredMethod::Improved;
    case 2:
        return TShredMethod::Thorough;
    default:
        return TShredMethod::Basic;
    }
}

TXShredIni* ShredIni() noexcept {
    return GShredIni.get();
}

// Initialisation replaces any existing instance, and finalisation empties the pointer, so ShredIni
// answers nullptr afterwards.
const TUnit ShredIniUnit{"Shred.Ini", [] { GShredIni = std::make_unique<TXShredIni>(); },
                         [] { GShredIni.reset(); }};
