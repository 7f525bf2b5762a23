#include "XForms.h"

#include "Platform.Application.h"
#include "Platform.Exceptions.h"
#include "XCommandFr.h"

#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QThread>

#include <algorithm>
#include <array>
#include <memory>

// --- Icon sets and named pictures ---------------------------------------------------------

QPixmap TXIconSet::First() const {
    return FPictures.empty() ? QPixmap() : FPictures.front();
}

QPixmap TXIconSet::Find(const std::string& name) const {
    if (name.empty())
        return {};
    for (size_t i = 0; i < FNames.size(); ++i)
        if (FNames[i] == name)
            return FPictures[i];
    return {};
}

QPixmap TXIconSet::SmallestAtLeast(int32_t width) const {
    const QPixmap* best = nullptr;
    const QPixmap* widest = nullptr;
    for (const QPixmap& picture : FPictures) {
        const auto w = picture.deviceIndependentSize().width();
        if (widest == nullptr || w > widest->deviceIndependentSize().width())
            widest = &picture;
        if (w >= width && (best == nullptr || w < best->deviceIndependentSize().width()))
            best = &picture;
    }
    if (best != nullptr)
        return *best;
    return widest != nullptr ? *widest : QPixmap();
}

TXIconSet TXIconSet::FromPicture(const QPixmap& picture) {
    TXIconSet set;
    if (picture.isNull())
        return set;
    const QPixmap large =
        picture.size() == QSize(64, 64)
            ? picture
            : picture.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    set.Add(large);
    for (const int size : {48, 32, 16})
        set.Add(large.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return set;
}

QPixmap TXImageCollection::Find(const std::string& name) const {
    const auto found = FImages.find(name);
    return found != FImages.end() ? found->second : QPixmap();
}

namespace {

constexpr int32_t FirstStandardIcon = IDI_APPLICATION;
constexpr int32_t LastStandardIcon = IDI_INFORMATION;

struct TFormsPictures {
    std::array<TXIconSet, LastStandardIcon - FirstStandardIcon + 1> IconSets;
    // The style's sets are drawn when first asked for: drawing them loads
    // the icon theme and image plugins, which the program's start need not
    // wait for.
    std::array<bool, LastStandardIcon - FirstStandardIcon + 1> Drawn{};
    TXImageCollection Images{"ImagesBox"};
};

TFormsPictures* GPictures = nullptr;

QPixmap StylePicture(QStyle::StandardPixmap which) {
    return QApplication::style()->standardIcon(which).pixmap(QSize(64, 64), 1.0);
}

TXIconSet ApplicationIconSet() {
    TXIconSet set;
    const QIcon icon = QGuiApplication::windowIcon();
    if (icon.isNull())
        return set;
    // The names by which the About dialog picks the size it shows.
    set.Add(icon.pixmap(QSize(32, 32), 1.0), "Application");
    set.Add(icon.pixmap(QSize(16, 16), 1.0), "Application16");
    set.Add(icon.pixmap(QSize(48, 48), 1.0), "Application48");
    return set;
}

// The style's picture of a standard icon other than the application's.
QStyle::StandardPixmap StylePictureOf(int32_t id) {
    switch (id) {
    case IDI_ERROR:
        return QStyle::SP_MessageBoxCritical;
    case IDI_QUESTION:
        return QStyle::SP_MessageBoxQuestion;
    case IDI_WARNING:
        return QStyle::SP_MessageBoxWarning;
    default:
        return QStyle::SP_MessageBoxInformation;
    }
}

void InitializeForms() {
    auto pictures = std::make_unique<TFormsPictures>();
    pictures->IconSets[0] = ApplicationIconSet();
    pictures->Drawn[0] = true;
    GPictures = pictures.release();
}

void FinalizeForms() {
    delete GPictures;
    GPictures = nullptr;
}

} // namespace

const TUnit XFormsUnit{"XForms", &InitializeForms, &FinalizeForms};

TXIconSet* StandardIconSet(int32_t id) noexcept {
    if (GPictures == nullptr || id < FirstStandardIcon || id > LastStandardIcon)
        return nullptr;
    const auto index = static_cast<size_t>(id - FirstStandardIcon);
    if (!GPictures->Drawn[index]) {
        GPictures->Drawn[index] = true;
        try {
            GPictures->IconSets[index] = TXIconSet::FromPicture(StylePicture(StylePictureOf(id)));
        } catch (...) {
            // Without the picture the set stays empty; dialogs keep their layout.
        }
    }
    return &GPictures->IconSets[index];
}

TXImageCollection* ImagesBox() noexcept {
    return GPictures != nullptr ? &GPictures->Images : nullptr;
}

QPixmap MessageDialogPicture(const TXDialogIcon& icon) {
    if (icon.IsId()) {
        const TXIconSet* set = StandardIconSet(icon.Id());
        if (set == nullptr)
            return {};
        return icon.Id() == IDI_APPLICATION ? set->First() : set->SmallestAtLeast(Scaled(32));
    }
    const TXImageCollection* images = ImagesBox();
    if (images == nullptr || icon.Name().empty())
        return {};
    const QPixmap picture = images->Find(icon.Name());
    if (picture.isNull())
        return {};
    return picture.scaled(Scaled(32), Scaled(32), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// --- The entry point ----------------------------------------------------------------------

namespace {

// Empty: the built-in dialog.
TXMessageDialogHandler GMessageDialogHandler;

} // namespace

int32_t ShowMessageDialog(const std::string& text, const std::string& caption,
                          const TXDialogIcon& icon, TClass commandFrame, int32_t defaultButton) {
    const TXMessageDialogArgs args{text, caption, icon, commandFrame, defaultButton};
    // A copy: the handler may install another one while it runs.
    const TXMessageDialogHandler handler = GMessageDialogHandler;
    return handler ? handler(args) : RunMessageDialog(args);
}

TXMessageDialogHandler SetMessageDialogHandler(TXMessageDialogHandler handler) noexcept {
    return std::exchange(GMessageDialogHandler, handler);
}

void RestoreMessageDialogHandler() noexcept {
    GMessageDialogHandler = {};
}

TXMessageDialogHandler MessageDialogHandler() noexcept {
    return GMessageDialogHandler;
}

// --- The built-in dialog ------------------------------------------------------------------

namespace {

// While it lives, the application's other windows are disabled; when it
// goes, they are enabled again and the window that was active is activated
// again, however the dialog ended.
class TOtherWindowsLock {
public:
    TOtherWindowsLock() : FActive(QApplication::activeWindow()) {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && window->isEnabled()) {
                window->setEnabled(false);
                FDisabled.emplace_back(window);
            }
    }
    TOtherWindowsLock(const TOtherWindowsLock&) = delete;
    TOtherWindowsLock& operator=(const TOtherWindowsLock&) = delete;
    ~TOtherWindowsLock() {
        for (const QPointer<QWidget>& window : FDisabled)
            if (window)
                window->setEnabled(true);
        if (FActive)
            FActive->activateWindow();
    }

    // The screen the dialog shows on: the active window's, else the primary.
    [[nodiscard]] QScreen* Screen() const {
        QScreen* screen = FActive ? FActive->screen() : nullptr;
        return screen != nullptr ? screen : QGuiApplication::primaryScreen();
    }

private:
    QPointer<QWidget> FActive;
    std::vector<QPointer<QWidget>> FDisabled;
};

// The dialog's window. Its close box answers 2; Esc that no cancel button
// took does nothing (a QDialog would otherwise close with 0).
class TMessageForm : public QDialog {
public:
    TMessageForm()
        : QDialog(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                               Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                               Qt::WindowStaysOnTopHint) {}

    void reject() override { done(mrCancel); }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Cancel)) {
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
    }
};

QString ApplicationTitle() {
    const TApplication* application = Application();
    if (application != nullptr && !application->Title.empty())
        return QString::fromStdString(application->Title);
    return QGuiApplication::applicationDisplayName();
}

// The width a title needs: its text in the title font and two title-bar
// buttons.
int32_t TitleWidth(const QWidget& form, const QString& title) {
    int32_t buttonWidth = form.style()->pixelMetric(QStyle::PM_TitleBarButtonSize, nullptr, &form);
    if (buttonWidth <= 0)
        buttonWidth = 16;
    const QFontMetrics metrics(QFontDatabase::systemFont(QFontDatabase::TitleFont));
    return static_cast<int32_t>(metrics.horizontalAdvance(title)) + 2 * buttonWidth;
}

// The text's rectangle, word-wrapped within maxWidth.
QRect MeasureText(const QString& text, int32_t maxWidth) {
    const QFontMetrics metrics(MessageFont());
    const QRect bounds = metrics.boundingRect(
        QRect(0, 0, maxWidth, 1 << 20),
        Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextExpandTabs, text);
    return {0, 0, bounds.width(), bounds.height()};
}

// The picture's place: sized to the picture, or an empty place of the icon
// size when there is none.
QLabel* AddIconImage(QWidget* form, const TXDialogIcon& icon) {
    auto* image = new QLabel(form);
    image->setObjectName(QStringLiteral("IconImage"));
    image->setGeometry(Scaled(16), Scaled(16), Scaled(32), Scaled(32));
    const QPixmap picture = MessageDialogPicture(icon);
    if (!picture.isNull()) {
        image->setPixmap(picture);
        image->resize(picture.deviceIndependentSize().toSize());
    }
    return image;
}

// The bottom panel: a lowered line at its top and the command frame at its
// bottom (the frame's width is still its own until the panel is placed).
struct TCommandPanel {
    QWidget* Panel;
    QFrame* Line;
    TXCommandFrame* Frame;
};

TCommandPanel AddCommandPanel(QWidget* form, const TXMessageDialogArgs& args) {
    auto* panel = new QWidget(form);
    panel->setObjectName(QStringLiteral("BottomPanel"));
    auto* line = new QFrame(panel);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    const TClass frameClass = args.CommandFrame != nullptr ? args.CommandFrame : ClassOf<TXCmdOK>();
    TXCommandFrame* frame = CreateCommandFrame(frameClass, nullptr, true, panel);
    // Along the panel's bottom the frame gives up its top margin.
    frame->resize(frame->width(), frame->height() - Scaled(6));
    frame->SetDefaultButton(args.DefaultButton);
    return {panel, line, frame};
}

// Places the panel along the bottom of a client area of that size.
void PlaceCommandPanel(const TCommandPanel& panel, int32_t clientWidth, int32_t clientHeight,
                       int32_t panelHeight) {
    panel.Panel->setGeometry(0, clientHeight - panelHeight, clientWidth, panelHeight);
    panel.Line->setGeometry(0, 0, clientWidth, 2);
    panel.Frame->setGeometry(0, panelHeight - panel.Frame->height(), clientWidth,
                             panel.Frame->height());
}

// The message, word-wrapped in its measured rectangle: right of the picture
// (mirrored for right-to-left reading), level with the picture's middle
// when it is short.
void AddMessageLabel(QWidget* form, const QString& text, const QRect& textRect,
                     const QLabel* image) {
    auto* label = new QLabel(form);
    label->setObjectName(QStringLiteral("MessageLabel"));
    label->setFont(MessageFont());
    // Plain text: a file name with angle brackets is not markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setLayoutDirection(form->layoutDirection());
    label->setText(text);
    int32_t left = Scaled(16) + (image != nullptr ? image->width() + Scaled(16) : 0);
    if (form->layoutDirection() == Qt::RightToLeft)
        left = form->width() - left - textRect.width();
    int32_t top = Scaled(16);
    if (image != nullptr && textRect.height() < 32)
        top += (32 - textRect.height()) / 2;
    label->setGeometry(left, top, textRect.width(), textRect.height());
}

std::unique_ptr<TMessageForm> BuildMessageForm(const TXMessageDialogArgs& args, QScreen* screen) {
    auto form = std::make_unique<TMessageForm>();
    const QString title =
        args.Caption.empty() ? ApplicationTitle() : QString::fromStdString(args.Caption);
    form->setWindowTitle(title);

    const TCommandPanel panel = AddCommandPanel(form.get(), args);
    const int32_t panelHeight = 2 * Scaled(6) + Scaled(23) + 2;
    const int32_t buttonsWidth = panel.Frame->ButtonsExtent() + Scaled(6);

    const QRect screenRect = screen != nullptr ? screen->geometry() : QRect(0, 0, 800, 600);
    const QString text = QString::fromStdString(args.Text);
    const QRect textRect = MeasureText(text, screenRect.width() / 2);
    int32_t contentWidth = textRect.width();
    int32_t contentHeight = textRect.height();
    const QLabel* image = nullptr;
    if (!args.Icon.Empty()) {
        image = AddIconImage(form.get(), args.Icon);
        contentWidth += image->width() + Scaled(16);
        contentHeight = std::max(contentHeight, image->height());
    }

    const int32_t clientWidth =
        std::max(std::max(contentWidth, buttonsWidth) + 2 * Scaled(16), TitleWidth(*form, title));
    const int32_t clientHeight = panelHeight + contentHeight + 2 * Scaled(16);
    form->setFixedSize(clientWidth, clientHeight);
    PlaceCommandPanel(panel, clientWidth, clientHeight, panelHeight);
    form->move(screenRect.x() + (screenRect.width() - clientWidth) / 2,
               screenRect.y() + (screenRect.height() - clientHeight) / 2);

    AddMessageLabel(form.get(), text, textRect, image);
    return form;
}

} // namespace

int32_t RunMessageDialog(const TXMessageDialogArgs& args) {
    const auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (application == nullptr)
        throw EInvalidOperation("A message dialog needs the GUI application object");
    // Windows exist on the main thread only; another thread must ask it.
    if (QThread::currentThread() != application->thread())
        throw EInvalidOperation("A message dialog can only be shown from the main thread");
    const TOtherWindowsLock lock;
    const std::unique_ptr<TMessageForm> form = BuildMessageForm(args, lock.Screen());
    return form->exec();
}
