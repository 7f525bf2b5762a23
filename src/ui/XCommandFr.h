#pragma once
// Command frames: the row of push buttons at the bottom of a dialog. Each
// button stands for a result value (its Tag); a click hands that result to
// whatever runs the window the frame sits on. A caller picks a set of
// buttons by naming a frame class (ClassOf<TXCmdYesNo>()), and
// CreateCommandFrame builds a frame of that class.
//
// Also here: the screen scale that every dialog of the framework lays itself
// out with, and the message font that its texts are measured and drawn in.
//
// Main thread only.

#include "Platform.Classes.h"
#include "Platform.Components.h"
#include "Platform.Interfaces.h"
#include "XEngine.h"

#include <QFont>
#include <QFrame>
#include <QPointer>
#include <QPushButton>

#include <cstdint>
#include <initializer_list>
#include <vector>

class QShortcut;
class TXCommandFrame;

// --- Screen scale ------------------------------------------------------------------

// The screen's vertical pixels per inch: measured on the primary screen the
// first time it is asked (96 without a screen) and kept from then on, so
// that every window of a run is laid out with the same scale.
[[nodiscard]] int32_t ScreenPixelsPerInch();
// Replaces the kept value (a program that knows better, and tests); 0 or
// less measures again at the next ScreenPixelsPerInch.
void SetScreenPixelsPerInch(int32_t ppi);
// n design pixels (laid out at 96 pixels per inch) on this screen: n x
// ScreenPixelsPerInch / 96, rounded to the nearest integer.
[[nodiscard]] int32_t Scaled(int32_t n);
// n scaled by ppi / 96, rounded to the nearest integer.
[[nodiscard]] int32_t ScaledBy(int32_t n, int32_t ppi);

// The font of message texts and command buttons: the platform's message box
// font, else the application's font.
[[nodiscard]] QFont MessageFont();

// --- Results and commands ----------------------------------------------------------

// The results a button stands for, as modal dialogs answer them.
inline constexpr int32_t mrNone = 0;
inline constexpr int32_t mrOk = 1;
inline constexpr int32_t mrCancel = 2;
inline constexpr int32_t mrYes = 6;
inline constexpr int32_t mrNo = 7;

// The integer command by which a command frame asks the dialog component
// that runs it to close with the result in Args (decimal text).
inline constexpr int32_t XCmdCloseDialog = 104;

// --- The content frame's side of the protocol ---------------------------------------

// A content frame (the body of a dialog) that a command frame serves. The
// command frame announces itself once it is connected, and asks before each
// click what the clicked button's result is to be. Implemented by widgets;
// they are not reference counted (_AddRef/_Release answer -1).
class IXContentFrame : public virtual IInterface {
public:
    // The command frame below the content announces itself (message 0x806E
    // of the frame protocol).
    virtual void CommandFrameAnnounced(TXCommandFrame* frame) = 0;
    // The result of a click on a button with that tag (message 0x806F): 0
    // keeps the tag, any other value replaces it; a negative one means "do
    // nothing".
    [[nodiscard]] virtual int32_t CommandResult(int32_t tag) = 0;
};

// --- Buttons ---------------------------------------------------------------------------

// A push button that stands for a result (Tag). It remembers its distance to
// the right and bottom edges of its frame, which the frame keeps when it is
// resized (the button is anchored to the right and bottom).
class TXCommandButton : public QPushButton {
public:
    explicit TXCommandButton(QWidget* parent) : QPushButton(parent) {}

    [[nodiscard]] int32_t Tag() const noexcept { return FTag; }
    void SetTag(int32_t tag) noexcept { FTag = tag; }

private:
    friend class TXCommandFrame;
    int32_t FTag = 0;
    int32_t FRightMargin = 0;
    int32_t FBottomMargin = 0;
};

// --- Command frames ---------------------------------------------------------------------

// The base of the command frames: a frame of 451 x 35 design pixels that
// holds push buttons, laid out from the right, 75 x 23 at top 6. It sits at
// the bottom of a window; the window (or its layout) gives it its width, and
// its buttons keep their distance to its right and bottom edges.
//
// Creation (CreateCommandFrame; constructing a frame directly skips these
// steps and leaves it without buttons): CreateButtons; when scaling is on
// and the screen is not at 96 pixels per inch, the frame and its buttons are
// scaled; UpdateCaptions is listed with the language engine, which runs it
// at once and again whenever the language changes; AfterCreate. The
// destructor takes UpdateCaptions off that list again.
//
// A click (CommandClick): the result is the button's tag, or the content
// frame's different answer; a result of 0 or less does nothing. Otherwise
// the dialog component that runs the frame, if any, is asked to close with
// it (integer command 104, posted); else the window the frame sits on is
// closed when it is the application's main window, given the result when it
// is a modal dialog, and hidden otherwise. A window of the framework's form
// base (TXCustomForm) is closed through its close query when it is the main
// form and given the result as its ModalResult when it runs modally.
//
// Esc clicks the cancel button (when there is one and it is visible and
// enabled); the window's Enter key goes to the default button
// (SetDefaultButton).
//
// A dialog that runs a content frame connects its command frame to it with
// SetContentFrame.
//
// Ownership: the frame belongs to its Qt parent (the caller's when it has
// none). The owner (a dialog component or form) is not owned and must
// outlive the frame. The content frame is not owned either; the frame drops
// it when it is destroyed. Buttons belong to the frame and are listed from
// left to right.
class TXCommandFrame : public QFrame, public TObject {
    X_CLASS(TXCommandFrame, TObject)
    Q_OBJECT
public:
    static constexpr int32_t DesignWidth = 451;
    static constexpr int32_t DesignHeight = 35;
    static constexpr int32_t ButtonWidth = 75;
    static constexpr int32_t ButtonHeight = 23;
    static constexpr int32_t ButtonTop = 6;

    TXCommandFrame(TComponent* owner, bool scaled, QWidget* parent);
    ~TXCommandFrame() override;

    [[nodiscard]] TComponent* Owner() const noexcept { return FOwner; }
    [[nodiscard]] bool ScaledWithScreen() const noexcept { return FScaled; }

    // The buttons from left to right.
    [[nodiscard]] const std::vector<TXCommandButton*>& Buttons() const noexcept { return FButtons; }
    // The first button with that tag, or null.
    [[nodiscard]] TXCommandButton* ButtonByTag(int32_t tag) const noexcept;
    // The button Esc clicks, or null.
    [[nodiscard]] TXCommandButton* CancelButton() const noexcept { return FCancelButton; }
    // The width from the first button's left edge to the frame's right edge
    // (0 without buttons): what the buttons need of the frame's width.
    [[nodiscard]] int32_t ButtonsExtent() const;

    // Makes the button with that tag the default one (Enter) and orders the
    // tab stops starting at it, the others following from left to right; in
    // a window not yet shown it gets the focus when the window shows.
    // Nothing when no button has that tag.
    void SetDefaultButton(int32_t tag);

    // Connects the frame to the content frame it serves (null: none) and
    // announces itself to it when it implements IXContentFrame.
    void SetContentFrame(QWidget* contentFrame);
    [[nodiscard]] QWidget* ContentFrame() const noexcept { return FContentFrame.data(); }

    // The frame's own size (design size, scaled when it was); at least the
    // buttons' extent.
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

    // Sets the buttons' captions from the language engine, then fits them
    // (FitButtons). Runs at creation and whenever the language changes.
    virtual void UpdateCaptions();

public slots:
    // The frame protocol (messages 0x8070 to 0x8072), for content frames:
    // shows or hides the buttons with that tag;
    void SetButtonsVisible(int32_t tag, bool visible);
    // enables or disables the buttons with that tag;
    void SetButtonsEnabled(int32_t tag, bool enabled);
    // gives the buttons with oldTag the tag newTag, telling ButtonChanged.
    void RetagButtons(int32_t oldTag, int32_t newTag);

protected:
    // A button's tag has changed. Nothing here.
    virtual void ButtonChanged(TXCommandButton* button);
    // Adds the frame's buttons (AddButton). None here.
    virtual void CreateButtons();
    // The last creation step. Nothing here.
    virtual void AfterCreate();

    // Adds a button of 75 x 23 at top 6 whose left edge lies leftFromRight
    // pixels left of the frame's right edge, standing for tag.
    TXCommandButton* AddButton(int32_t leftFromRight, int32_t tag);
    // Gives the buttons, from the left, these tags (extra values are ignored).
    void SetTags(std::initializer_list<int32_t> tags);
    // Gives the buttons, from the left, the texts of these identifiers in
    // the current language, then fits them (FitButtons).
    void SetCaptions(std::initializer_list<uint32_t> textIds);
    // The button Esc clicks (null: Esc is left to the window).
    void SetCancelButton(TXCommandButton* button);
    // The common width W of the buttons: the larger of 75 scaled and, over
    // all buttons, the caption's width in the message font plus 20 scaled.
    // When W differs from the first button's width, the buttons are placed
    // again from the last to the first, each W wide with its right edge at
    // x, where x starts 8 scaled left of the frame's right edge and moves
    // left by W + 7 scaled.
    void FitButtons();
    // The dialog component that runs this frame, or null: the owner, when
    // it is a gear. Program forms run by a dialog component will be found
    // here too once such forms exist.
    [[nodiscard]] virtual XEngine::TXGear* DialogComponent() const;
    // A click on button (see the class comment).
    void CommandClick(TXCommandButton* button);

    void resizeEvent(QResizeEvent* event) override;

private:
    template <class T> friend T* CreateCommandFrame(TComponent*, bool, QWidget*);

    // CreateButtons, scaling, UpdateCaptions through the language engine,
    // AfterCreate.
    void RunCreationSteps();
    void ScaleTo(int32_t ppi);
    // Puts button at rect and remembers its distance to the right and bottom
    // edges.
    void PlaceButton(TXCommandButton* button, const QRect& rect);
    // Keeps every button at its remembered distance to the right and bottom
    // edges.
    void AnchorButtons();
    void CancelPressed();
    [[nodiscard]] int32_t MonitorNumber() const;

    TComponent* FOwner;
    bool FScaled;
    int32_t FNaturalWidth = DesignWidth;
    QPointer<QWidget> FContentFrame;
    std::vector<TXCommandButton*> FButtons;
    TXCommandButton* FCancelButton = nullptr;
    QShortcut* FEscape = nullptr;
};

// One OK button (result 1).
class TXCmdOK : public TXCommandFrame {
    X_CLASS(TXCmdOK, TXCommandFrame)
    Q_OBJECT
public:
    using TXCommandFrame::TXCommandFrame;
    void UpdateCaptions() override;

protected:
    void CreateButtons() override;
};

// One Close button (result 1).
class TXCmdClose : public TXCmdOK {
    X_CLASS(TXCmdClose, TXCmdOK)
    Q_OBJECT
public:
    using TXCmdOK::TXCmdOK;
    void UpdateCaptions() override;
};

// The layout of two buttons (captions empty, tags 0).
class TXCmd2ButtonFrame : public TXCommandFrame {
    X_CLASS(TXCmd2ButtonFrame, TXCommandFrame)
    Q_OBJECT
public:
    using TXCommandFrame::TXCommandFrame;

protected:
    void CreateButtons() override;
};

// Check Now (1) and No Thanks (2, the cancel button).
class TXCmdCheckNowNoThanks : public TXCmd2ButtonFrame {
    X_CLASS(TXCmdCheckNowNoThanks, TXCmd2ButtonFrame)
    Q_OBJECT
public:
    using TXCmd2ButtonFrame::TXCmd2ButtonFrame;
    void UpdateCaptions() override;

protected:
    void CreateButtons() override;
};

// Yes (6) and No (7, the cancel button).
class TXCmdYesNo : public TXCmd2ButtonFrame {
    X_CLASS(TXCmdYesNo, TXCmd2ButtonFrame)
    Q_OBJECT
public:
    using TXCmd2ButtonFrame::TXCmd2ButtonFrame;
    void UpdateCaptions() override;

protected:
    void CreateButtons() override;
};

// The layout of three buttons (captions empty, tags 0).
class TXCmd3ButtonFrame : public TXCommandFrame {
    X_CLASS(TXCmd3ButtonFrame, TXCommandFrame)
    Q_OBJECT
public:
    using TXCommandFrame::TXCommandFrame;

protected:
    void CreateButtons() override;
};

// Run (1), Open Folder (6) and Cancel (2, the cancel button).
class TXCmdRunOpenFolderCancel : public TXCmd3ButtonFrame {
    X_CLASS(TXCmdRunOpenFolderCancel, TXCmd3ButtonFrame)
    Q_OBJECT
public:
    using TXCmd3ButtonFrame::TXCmd3ButtonFrame;
    void UpdateCaptions() override;

protected:
    void CreateButtons() override;
};

// Open (1), Open Folder (6) and Cancel (2, the cancel button).
class TXCmdOpenOpenFolderCancel : public TXCmd3ButtonFrame {
    X_CLASS(TXCmdOpenOpenFolderCancel, TXCmd3ButtonFrame)
    Q_OBJECT
public:
    using TXCmd3ButtonFrame::TXCmd3ButtonFrame;
    void UpdateCaptions() override;

protected:
    void CreateButtons() override;
};

// --- Creating frames ----------------------------------------------------------------------

// Builds a frame of class T with its owner (may be null), the scaling flag
// and its Qt parent, and runs its creation steps. The frame belongs to
// parent (to the caller when parent is null). When a step raises, the frame
// is destroyed and the exception continues.
template <class T> T* CreateCommandFrame(TComponent* owner, bool scaled, QWidget* parent) {
    auto* frame = new T(owner, scaled, parent);
    try {
        frame->RunCreationSteps();
    } catch (...) {
        delete frame;
        throw;
    }
    return frame;
}

// The same for a frame class named at run time: TXCommandFrame or one of the
// classes above. Any other class raises EInvalidOperation.
[[nodiscard]] TXCommandFrame* CreateCommandFrame(TClass frameClass, TComponent* owner, bool scaled,
                                                 QWidget* parent);
// Whether CreateCommandFrame can build frames of that class.
[[nodiscard]] bool IsCommandFrameClass(TClass frameClass) noexcept;
