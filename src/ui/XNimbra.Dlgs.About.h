#pragma once
// The About dialog's options: which icon it shows, whether it offers Check
// for Updates, and who writes its product text.
//
// TXAboutProductOptions supplies the program icon from the application's
// icon set (StandardIconSet(IDI_APPLICATION), XForms.h): on a screen of more
// than 96 pixels per inch the picture named "Application48" (the first
// picture of the set when there is none of that name), otherwise the first
// picture of the set.
//
// TXAboutProductComposer writes the product text (title, version, notice
// and links) into the dialog's composer and finishes it. Without one the
// dialog writes its own default text.
//
// TXAboutDialogOptions owns its product options and its product composer
// (replacing the composer frees the old one). Show Check for Updates is off
// until the program turns it on. Main thread only.

#include "XNimbra.Dlgs.h"

#include <QPixmap>

#include <cstdint>
#include <memory>

class TXComposer;

class TXAboutProductOptions : public TPersistent {
    X_CLASS(TXAboutProductOptions, TPersistent)
public:
    // The icon for the screen's pixels per inch (ScreenPixelsPerInch); null
    // when the application's icon set is missing or empty.
    [[nodiscard]] QPixmap ProgramIcon() const;
    // The same for a screen of ppi pixels per inch.
    [[nodiscard]] static QPixmap ProgramIconFor(int32_t ppi);
};

// Writes the About dialog's product text.
class TXAboutProductComposer {
public:
    virtual ~TXAboutProductComposer() = default;
    // Writes the text into composer, which has been reset at its start
    // point, and finishes it.
    virtual void Compose(TXComposer& composer) = 0;
};

class TXAboutDialogOptions : public TXDialogData {
    X_CLASS(TXAboutDialogOptions, TXDialogData)
public:
    explicit TXAboutDialogOptions(TComponent* owner = nullptr) : TXDialogData(owner) {}

    [[nodiscard]] TXAboutProductOptions& ProductOptions() noexcept { return FProductOptions; }
    [[nodiscard]] const TXAboutProductOptions& ProductOptions() const noexcept {
        return FProductOptions;
    }

    [[nodiscard]] bool ShowCheckForUpdates() const noexcept { return FShowCheckForUpdates; }
    void SetShowCheckForUpdates(bool value) noexcept { FShowCheckForUpdates = value; }

    // The product composer; null: the dialog's default text.
    [[nodiscard]] TXAboutProductComposer* ProductComposer() const noexcept {
        return FProductComposer.get();
    }
    void SetProductComposer(std::unique_ptr<TXAboutProductComposer> composer) noexcept {
        FProductComposer = std::move(composer);
    }

private:
    TXAboutProductOptions FProductOptions;
    bool FShowCheckForUpdates = false;
    std::unique_ptr<TXAboutProductComposer> FProductComposer;
};
