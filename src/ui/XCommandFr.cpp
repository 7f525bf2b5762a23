/*
 * Builds command frames, the right-aligned button rows at the bottom of windows and dialogs. A
 * frame creates its buttons in 96-dpi design units, scales them once to the screen's dots per
 * inch, keeps each button at a fixed distance from the frame's right and bottom edges, and widens
 * them all to the longest localized caption. A click turns the button's tag, or the content
 * frame's answer, into a result that closes the owning gear dialog, framework form, main window or
 * Qt dialog. The subclasses differ only in their buttons, tags and captions, and a table at the
 * end makes frames by class.
 */
#include "XCommandFr.h"

#include "Platform.Application.h"
#include "Platform.Exceptions.h"
#include "Platform.Methods.h"
#include "XForms.Form.h"
#include "XNimbra.Lg.Texts.h"
#include "XNimbra.Lg.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeySequence>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Every layout number in this file is in units of a 96 dpi screen.
constexpr int32_t DesignPixelsPerInch = 96;

// Kept once measured, so that a run lays out every window with one scale.
int32_t GScreenPixelsPerInch = 0;

// Rounds the primary screen's vertical logical dpi; with no application, no screen or a
// non-positive value it falls back to 96.
int32_t MeasureScreenPixelsPerInch() {
    const QScreen* screen =
        QGuiApplication::instance() != nullptr ? QGuiApplication::primaryScreen() : nullptr;
    if (screen == nullptr)
        return DesignPixelsPerInch;
    const auto ppi = static_cast<int32_t>(std::lround(screen->logicalDotsPerInchY()));
    return ppi > 0 ? ppi : DesignPixelsPerInch;
}

QString LgText(uint32_t id) {
    return QString::fromStdString(GetText(id));
}

} // namespace

// Measured lazily on the first call; a value of zero or less counts as unmeasured, so
// SetScreenPixelsPerInch(0) makes the next call measure again.
int32_t ScreenPixelsPerInch() {
    if (GScreenPixelsPerInch <= 0)
        GScreenPixelsPerInch = MeasureScreenPixelsPerInch();
    return GScreenPixelsPerInch;
}

void SetScreenPixelsPerInch(int32_t ppi) {
    GScreenPixelsPerInch = ppi;
}

// Rounds half away from zero: at 144 ppi, 81 becomes 121.5 and then 122.
int32_t ScaledBy(int32_t n, int32_t ppi) {
    return static_cast<int32_t>(
        std::lround(static_cast<double>(n) * ppi / static_cast<double>(DesignPixelsPerInch)));
}

int32_t Scaled(int32_t n) {
    return ScaledBy(n, ScreenPixelsPerInch());
}

// The application's font for message boxes, so frames match the dialogs they sit in.
QFont MessageFont() {
    return QApplication::font("QMessageBox");
}

// --- TXCommandFrame --------------------------------------------------------------------

TXCommandFrame::TXCommandFrame(TComponent* owner, bool scaled, QWidget* parent)
    : QFrame(parent), FOwner(owner), FScaled(scaled) {
    setFrameShape(QFrame::NoFrame);
    setFont(MessageFont());
    // The window decides the width; the height is the frame's own.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Starts at design size; ScaleTo later scales this size together with the buttons.
    resize(DesignWidth, DesignHeight);
}

// Unregistering keeps the localizer from calling UpdateCaptions on a destroyed frame.
TXCommandFrame::~TXCommandFrame() {
    UnregisterLocalizer(MethodOf<&TXCommandFrame::UpdateCaptions>(this));
}

// The order matters: buttons are placed in design units, then scaled together with the frame, then
// the width is recorded before captions can widen the buttons, and only then are captions set.
void TXCommandFrame::RunCreationSteps() {
    CreateButtons();
    if (FScaled && ScreenPixelsPerInch() != DesignPixelsPerInch)
        ScaleTo(ScreenPixelsPerInch());
    FNaturalWidth = width();
    // Registering runs UpdateCaptions at once (unless a language load is
    // under way, which runs it when it ends).
    RegisterLocalizer(MethodOf<&TXCommandFrame::UpdateCaptions>(this));
    AfterCreate();
}

// Empty defaults for subclasses; the base UpdateCaptions only refits the buttons to captions
// already set.
void TXCommandFrame::ButtonChanged(TXCommandButton*) {}
void TXCommandFrame::CreateButtons() {}
void TXCommandFrame::AfterCreate() {}
void TXCommandFrame::UpdateCaptions() {
    FitButtons();
}

// leftFromRight is the distance from the frame's right edge to the button's left edge, so
// AddButton(162) then AddButton(81) gives two buttons in left-to-right order, as FButtons keeps
// them.
TXCommandButton* TXCommandFrame::AddButton(int32_t leftFromRight, int32_t tag) {
    auto* button = new TXCommandButton(this);
    button->SetTag(tag);
    PlaceButton(button, QRect(width() - leftFromRight, ButtonTop, ButtonWidth, ButtonHeight));
    connect(button, &QPushButton::clicked, this, [this, button] { CommandClick(button); });
    FButtons.push_back(button);
    return button;
}

// Tags go to the buttons in creation order; extra tags are ignored and buttons beyond the list
// keep theirs.
void TXCommandFrame::SetTags(std::initializer_list<int32_t> tags) {
    size_t index = 0;
    for (const int32_t tag : tags)
        if (index < FButtons.size())
            FButtons[index++]->SetTag(tag);
}

// Captions follow the same order and rules as SetTags, then the buttons are refitted to the new
// texts.
void TXCommandFrame::SetCaptions(std::initializer_list<uint32_t> textIds) {
    size_t index = 0;
    for (const uint32_t id : textIds)
        if (index < FButtons.size())
            FButtons[index++]->setText(LgText(id));
    FitButtons();
}

// Only one Esc shortcut exists per frame; it works anywhere in the window and is removed again
// when the cancel button is cleared.
void TXCommandFrame::SetCancelButton(TXCommandButton* button) {
    FCancelButton = button;
    // Without a cancel button Esc stays with the window (a dialog's own
    // handling); with one, the frame takes it.
    if (button != nullptr && FEscape == nullptr) {
        FEscape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        FEscape->setContext(Qt::WindowShortcut);
        connect(FEscape, &QShortcut::activated, this, &TXCommandFrame::CancelPressed);
    } else if (button == nullptr && FEscape != nullptr) {
        delete FEscape;
        FEscape = nullptr;
    }
}

void TXCommandFrame::CancelPressed() {
    // A hidden or disabled cancel button cannot be pressed, not even by Esc.
    if (FCancelButton != nullptr && FCancelButton->isVisible() && FCancelButton->isEnabled())
        FCancelButton->click();
}

// Returns the first button with the tag, or null when none has it.
TXCommandButton* TXCommandFrame::ButtonByTag(int32_t tag) const noexcept {
    const auto found = std::find_if(FButtons.begin(), FButtons.end(),
                                    [tag](const TXCommandButton* b) { return b->Tag() == tag; });
    return found != FButtons.end() ? *found : nullptr;
}

// Never narrower than the buttons need; the minimum is exactly the buttons' extent.
QSize TXCommandFrame::sizeHint() const {
    return {std::max(FNaturalWidth, ButtonsExtent()), height()};
}

QSize TXCommandFrame::minimumSizeHint() const {
    return {ButtonsExtent(), height()};
}

// The extent runs from the leftmost button's left edge to the frame's right edge.
int32_t TXCommandFrame::ButtonsExtent() const {
    if (FButtons.empty())
        return 0;
    // From the remembered margin, which stays right while a hidden frame's
    // resize has not yet moved its buttons.
    const TXCommandButton* first = FButtons.front();
    return first->FRightMargin + first->width();
}

// The margins are recorded here so that AnchorButtons can keep the same distance to the right and
// bottom edges after any resize.
void TXCommandFrame::PlaceButton(TXCommandButton* button, const QRect& rect) {
    button->setGeometry(rect);
    button->FRightMargin = width() - (rect.x() + rect.width());
    button->FBottomMargin = height() - (rect.y() + rect.height());
}

void TXCommandFrame::AnchorButtons() {
    for (TXCommandButton* button : FButtons)
        button->move(width() - button->FRightMargin - button->width(),
                     height() - button->FBottomMargin - button->height());
}

void TXCommandFrame::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    AnchorButtons();
}

// At 144 ppi a button at x 286 that is 75 wide moves to 429 and becomes 113 wide, and its margins
// are recorded anew.
void TXCommandFrame::ScaleTo(int32_t ppi) {
    resize(ScaledBy(width(), ppi), ScaledBy(height(), ppi));
    for (TXCommandButton* button : FButtons) {
        const QRect r = button->geometry();
        PlaceButton(button, QRect(ScaledBy(r.x(), ppi), ScaledBy(r.y(), ppi),
                                  ScaledBy(r.width(), ppi), ScaledBy(r.height(), ppi)));
    }
}

// Every button gets one common width: the scaled design width or the widest caption plus 20 scaled
// units, whichever is larger. Buttons are then laid out from the right with an 8-unit margin and
// 7-unit gaps, keeping their own top and height.
void TXCommandFrame::FitButtons() {
    if (FButtons.empty())
        return;
    AnchorButtons();
    const QFontMetrics metrics(font());
    int32_t common = Scaled(ButtonWidth);
    for (const TXCommandButton* button : FButtons)
        common = std::max(common, static_cast<int32_t>(metrics.horizontalAdvance(button->text())) +
                                      Scaled(20));
    // When the leftmost button already has the common width, the current layout is kept.
    if (common == FButtons.front()->width())
        return;
    int32_t right = width() - Scaled(8);
    for (auto it = FButtons.rbegin(); it != FButtons.rend(); ++it) {
        TXCommandButton* button = *it;
        PlaceButton(button, QRect(right - common, button->y(), common, button->height()));
        right -= common + Scaled(7);
    }
}

// The chosen button becomes the only default button and the first tab stop, followed by the others
// in creation order; an unknown tag changes nothing.
void TXCommandFrame::SetDefaultButton(int32_t tag) {
    TXCommandButton* chosen = ButtonByTag(tag);
    if (chosen == nullptr)
        return;
    std::vector<QWidget*> order{chosen};
    for (TXCommandButton* button : FButtons) {
        button->setDefault(button == chosen);
        if (button != chosen)
            order.push_back(button);
    }
    for (size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    // Like the first tab stop, it gets the focus when its window shows; a
    // window already on screen keeps its focus where the user put it.
    if (!window()->isVisible())
        chosen->setFocus();
}

// A content frame that supports IXContentFrame learns of this frame and can later change click
// results.
void TXCommandFrame::SetContentFrame(QWidget* contentFrame) {
    FContentFrame = contentFrame;
    if (auto* content = SupportsPtr<IXContentFrame>(contentFrame))
        content->CommandFrameAnnounced(this);
}

void TXCommandFrame::SetButtonsVisible(int32_t tag, bool visible) {
    for (TXCommandButton* button : FButtons)
        if (button->Tag() == tag)
            button->setVisible(visible);
}

void TXCommandFrame::SetButtonsEnabled(int32_t tag, bool enabled) {
    for (TXCommandButton* button : FButtons)
        if (button->Tag() == tag)
            button->setEnabled(enabled);
}

// Each button that is retagged is reported to ButtonChanged, one call per button.
void TXCommandFrame::RetagButtons(int32_t oldTag, int32_t newTag) {
    for (TXCommandButton* button : FButtons)
        if (button->Tag() == oldTag) {
            button->SetTag(newTag);
            ButtonChanged(button);
        }
}

// The owner counts as a dialog only when it inherits TXGear; any other owner gives null.
XEngine::TXGear* TXCommandFrame::DialogComponent() const {
    if (FOwner != nullptr && FOwner->InheritsFrom(ClassOf<XEngine::TXGear>()))
        return static_cast<XEngine::TXGear*>(FOwner);
    return nullptr;
}

// The screen's index among the application's screens, or 0 when the screen is not in the list.
int32_t TXCommandFrame::MonitorNumber() const {
    const auto index = QGuiApplication::screens().indexOf(screen());
    return index < 0 ? 0 : static_cast<int32_t>(index);
}

namespace {

// The framework's form base runs its own modal loop, so a click hands it the
// result instead of ending a dialog; its main form closes through the close
// query.
void CloseForm(TXCustomForm& form, int32_t result) {
    // A framework form: the main form closes, a modal one gets the result, and any other is
    // hidden.
    if (form.IsMainForm())
        form.Close();
    else if (form.Modal())
        form.SetModalResult(result);
    else
        form.Hide();
}

} // namespace

// The button's tag is the result unless the content frame answers with a non-zero value; a final
// result of zero or less closes nothing.
void TXCommandFrame::CommandClick(TXCommandButton* button) {
    int32_t result = button->Tag();
    if (auto* content = SupportsPtr<IXContentFrame>(FContentFrame.data()))
        if (const int32_t answer = content->CommandResult(result); answer != 0)
            result = answer;
    if (result <= 0)
        return;
    // The gear gets the result as text, together with the monitor the frame is on.
    if (XEngine::TXGear* dialog = DialogComponent()) {
        // Posted: the dialog closes its window after this click has been
        // handled, not from inside it.
        dialog->PostIntCommand(nullptr, MonitorNumber(), XEngine::xhtCustom, {}, XCmdCloseDialog,
                               std::to_string(result));
        return;
    }
    QWidget* form = window();
    if (auto* xform = dynamic_cast<TXCustomForm*>(form)) {
        CloseForm(*xform, result);
        return;
    }
    // The main window is recognised by its window handle; a modal Qt dialog ends with the result,
    // and anything else is only hidden.
    const TApplication* application = Application();
    if (application != nullptr && application->MainWindow() != nullptr &&
        form->windowHandle() == application->MainWindow()) {
        form->close();
    } else if (auto* dialog = qobject_cast<QDialog*>(form);
               dialog != nullptr && dialog->isModal()) {
        dialog->done(result);
    } else {
        form->hide();
    }
}

// --- The frame classes --------------------------------------------------------------------

void TXCmdOK::CreateButtons() {
    // A single OK button, 81 units in from the right edge.
    AddButton(81, mrOk);
}
void TXCmdOK::UpdateCaptions() {
    SetCaptions({SCmdOK});
}

// Captions the first button Close, through the same refitting as the other frames.
void TXCmdClose::UpdateCaptions() {
    SetCaptions({SCmdClose});
}

// Two untagged buttons; subclasses give them their tags and captions.
void TXCmd2ButtonFrame::CreateButtons() {
    AddButton(162, mrNone);
    AddButton(81, mrNone);
}

void TXCmdCheckNowNoThanks::CreateButtons() {
    TXCmd2ButtonFrame::CreateButtons();
    SetTags({mrOk, mrCancel});
    // The right button is the cancel button, so Esc clicks it.
    SetCancelButton(Buttons()[1]);
}
void TXCmdCheckNowNoThanks::UpdateCaptions() {
    SetCaptions({SCmdCheckNow, SCmdNoThanks});
}

void TXCmdYesNo::CreateButtons() {
    TXCmd2ButtonFrame::CreateButtons();
    SetTags({mrYes, mrNo});
    SetCancelButton(Buttons()[1]);
}
void TXCmdYesNo::UpdateCaptions() {
    SetCaptions({SCmdYes, SCmdNo});
}

// Three untagged buttons, left to right, 81 units apart.
void TXCmd3ButtonFrame::CreateButtons() {
    AddButton(243, mrNone);
    AddButton(162, mrNone);
    AddButton(81, mrNone);
}

void TXCmdRunOpenFolderCancel::CreateButtons() {
    TXCmd3ButtonFrame::CreateButtons();
    SetTags({mrOk, mrYes, mrCancel});
    // The rightmost button, Cancel, also answers Esc.
    SetCancelButton(Buttons()[2]);
}
void TXCmdRunOpenFolderCancel::UpdateCaptions() {
    SetCaptions({SCmdRun, SCmdOpenFolder, SCmdCancel});
}

void TXCmdOpenOpenFolderCancel::CreateButtons() {
    TXCmd3ButtonFrame::CreateButtons();
    SetTags({mrOk, mrYes, mrCancel});
    SetCancelButton(Buttons()[2]);
}
void TXCmdOpenOpenFolderCancel::UpdateCaptions() {
    SetCaptions({SCmdOpen, SCmdOpenFolder, SCmdCancel});
}

// --- Creating frames by class ------------------------------------------------------------

namespace {

using TFrameMaker = TXCommandFrame* (*)(TComponent*, bool, QWidget*);

// Pairs a class with a plain function that makes a frame of that class.
struct TFrameClass {
    TClass Class;
    TFrameMaker Make;
};

// Adapts the template factory to the plain function pointer that the table stores.
template <class T> TXCommandFrame* MakeFrame(TComponent* owner, bool scaled, QWidget* parent) {
    return CreateCommandFrame<T>(owner, scaled, parent);
}

// Only the classes listed here can be made by class; a new frame class has to be added to the
// table.
constexpr TFrameClass FrameClasses[] = {
    {ClassOf<TXCommandFrame>(), &MakeFrame<TXCommandFrame>},
    {ClassOf<TXCmdOK>(), &MakeFrame<TXCmdOK>},
    {ClassOf<TXCmdClose>(), &MakeFrame<TXCmdClose>},
    {ClassOf<TXCmd2ButtonFrame>(), &MakeFrame<TXCmd2ButtonFrame>},
    {ClassOf<TXCmdCheckNowNoThanks>(), &MakeFrame<TXCmdCheckNowNoThanks>},
    {ClassOf<TXCmdYesNo>(), &MakeFrame<TXCmdYesNo>},
    {ClassOf<TXCmd3ButtonFrame>(), &MakeFrame<TXCmd3ButtonFrame>},
    {ClassOf<TXCmdRunOpenFolderCancel>(), &MakeFrame<TXCmdRunOpenFolderCancel>},
    {ClassOf<TXCmdOpenOpenFolderCancel>(), &MakeFrame<TXCmdOpenOpenFolderCancel>},
};

// A linear search of the table; returns null for a class that is not listed.
const TFrameClass* FindFrameClass(TClass frameClass) noexcept {
    const auto found =
        std::find_if(std::begin(FrameClasses), std::end(FrameClasses),
                     [frameClass](const TFrameClass& entry) { return entry.Class == frameClass; });
    return found != std::end(FrameClasses) ? found : nullptr;
}

} // namespace

bool IsCommandFrameClass(TClass frameClass) noexcept {
    return FindFrameClass(frameClass) != nullptr;
}

// An unlisted class throws EInvalidOperation with the class's name, or "nil" for a null class.
TXCommandFrame* CreateCommandFrame(TClass frameClass, TComponent* owner, bool scaled,
                                   QWidget* parent) {
    const TFrameClass* entry = FindFrameClass(frameClass);
    if (entry == nullptr)
        throw EInvalidOperation(std::string("Not a command frame class: ") +
                                (frameClass != nullptr ? frameClass->Name : "nil"));
    return entry->Make(owner, scaled, parent);
}
