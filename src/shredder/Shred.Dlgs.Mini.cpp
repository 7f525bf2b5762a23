#include "Shred.Dlgs.Mini.h"

#include "Platform.Desktop.h"
#include "Platform.StringList.h"
#include "Shred.Images.h"
#include "Shred.Ini.h"
#include "XAppW.h"
#include "XNimbra.VCL.Indicators.h"
#include "XNimbra.VCL.Shell.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

TShredMiniFrm::TShredMiniFrm(TComponent* owner)
    : TXCustomForm(owner), FImageEmpty(BinEmptyImage()), FImageFull(BinFullImage()) {
    setObjectName(QStringLiteral("ShredMiniFrm"));
    // A tool window: the desktop's task bar, window list and pager leave it
    // out (the main window stands for the program there), and its caption
    // is never shown.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowTitle(QStringLiteral("MiniFrm"));
    setCursor(Qt::PointingHandCursor);
    // The picture covers every pixel inside the window's shape, so nothing
    // needs to be erased before it is drawn.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    CreateParts();
    OnCloseQuery = MethodOf<&TShredMiniFrm::FormCloseQuery>(this);
    SetBinGraphic(FImageEmpty);
}

TShredMiniFrm::~TShredMiniFrm() {
    // The notifier outlives this body (the component base frees it), but
    // the window is no longer whole by then: let go of it now.
    FDropNotifier->SetTarget(nullptr);
}

void TShredMiniFrm::CreateParts() {
    FImageGreen = new QLabel(this);
    FImageGreen->setObjectName(QStringLiteral("ImageGreen"));
    FImageGreen->setPixmap(QPixmap::fromImage(GreenLightImage()));
    FImageGreen->setGeometry(QRect(GreenLightPos, QSize(GreenLightSize, GreenLightSize)));
    // Presses on the light reach the window itself, in the window's
    // coordinates, so grabbing the bin by its light drags it like anywhere
    // else.
    FImageGreen->setAttribute(Qt::WA_TransparentForMouseEvents);
    FImageGreen->hide();

    FProgressBar = new TXProgressBar(this);
    FProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    FProgressBar->setGeometry(ProgressBarRect);
    FProgressBar->SetStep(1);
    FProgressBar->hide();

    FDropNotifier = new TXShellDropFilesNotifier(this);
    FDropNotifier->SetName("DropNotifier");
    FDropNotifier->SetTarget(this);
    FDropNotifier->SetEnabled(true);
    FDropNotifier->OnDropFiles = MethodOf<&TShredMiniFrm::DropNotifierDropFiles>(this);

    FPopupMenu1 = new QMenu(this);
    FPopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));

    FTimer1 = new QTimer(this);
    FTimer1->setObjectName(QStringLiteral("Timer1"));
    FTimer1->setInterval(BlinkInterval);
    connect(FTimer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

void TShredMiniFrm::SetMenuActions(QAction* open, QAction* shred, QAction* viewLog, QAction* help,
                                   QAction* about, QAction* exit) {
    FOpenAction = open;
    FPopupMenu1->clear();
    const auto add = [this](QAction* action) {
        if (action != nullptr)
            FPopupMenu1->addAction(action);
    };
    add(open);
    FPopupMenu1->addSeparator();
    add(shred);
    FPopupMenu1->addSeparator();
    add(viewLog);
    FPopupMenu1->addSeparator();
    add(help);
    add(about);
    FPopupMenu1->addSeparator();
    add(exit);
}

// --- The picture ----------------------------------------------------------------------

void TShredMiniFrm::UpdateBinImage() {
    const bool full = RowCount && RowCount() > 0;
    SetBinGraphic(full ? FImageFull : FImageEmpty);
}

void TShredMiniFrm::SetBinGraphic(const QImage& graphic) {
    FBinGraphic = &graphic;
    setFixedSize(graphic.size());
    setMask(ShapeFromAlpha(graphic));
    update();
}

void TShredMiniFrm::paintEvent(QPaintEvent* /*event*/) {
    if (FBinGraphic == nullptr)
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, *FBinGraphic);
}

// --- Showing, hiding, blinking --------------------------------------------------------

void TShredMiniFrm::showEvent(QShowEvent* event) {
    TXCustomForm::showEvent(event);
    // Asked before every show: the window manager forgets the state when
    // the window is hidden. Nothing happens off X11.
    (void)SetSkipTaskbarAndPager(windowHandle());
    // A closed window let go of its drop target; shown again, it takes drops
    // again rather than silently refusing them.
    if (FDropNotifier->Target() == nullptr)
        FDropNotifier->SetTarget(this);
    FTimer1->start();
}

void TShredMiniFrm::hideEvent(QHideEvent* event) {
    FTimer1->stop();
    TXCustomForm::hideEvent(event);
}

void TShredMiniFrm::Timer1Timer() {
    // The light's own hidden state, not isVisible(), which also depends on
    // the window's.
    FImageGreen->setHidden(!FImageGreen->isHidden());
}

void TShredMiniFrm::ShowAtStoredPosition(const TXShredIni& ini) {
    FDragging = false;
    setCursor(Qt::PointingHandCursor);
    UpdateBinImage();
    int32_t left = ini.MiniLeft();
    int32_t top = ini.MiniTop();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize area = screen->geometry().size();
        if (area.width() < left + width())
            left = area.width() / 2;
        if (area.height() < top + height())
            top = area.height() / 2;
    }
    // Placed before it shows, so it never flashes at its old place.
    move(left, top);
    Show();
}

void TShredMiniFrm::StorePosition(TXShredIni& ini) const {
    ini.SetMiniLeft(x());
    ini.SetMiniTop(y());
}

void TShredMiniFrm::StayOnTop() {
    // The window keeps its stay-on-top hint; raising it puts it back above
    // windows that were raised past it, without moving or sizing it.
    if (isVisible())
        raise();
}

void TShredMiniFrm::FormCloseQuery(TObject* /*sender*/, bool& /*canClose*/) {
    if (isVisible()) {
        if (TXShredIni* ini = ShredIni())
            StorePosition(*ini);
        if (TXAppWizard* wizard = AppWizard())
            wizard->SaveIni();
    }
    FDropNotifier->SetTarget(nullptr);
}

// --- Dragging -------------------------------------------------------------------------

void TShredMiniFrm::mousePressEvent(QMouseEvent* event) {
    FormMouseDown(event->button(), event->position().toPoint());
}

void TShredMiniFrm::mouseMoveEvent(QMouseEvent* event) {
    FormMouseMove(event->position().toPoint());
}

void TShredMiniFrm::mouseReleaseEvent(QMouseEvent* event) {
    FormMouseUp(event->position().toPoint());
}

void TShredMiniFrm::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        FormDblClick();
    // The press that comes with a double click: it clears the flag the
    // double click set, so the next real press drags again.
    FormMouseDown(event->button(), event->position().toPoint());
}

void TShredMiniFrm::FormMouseDown(Qt::MouseButton button, QPoint at) {
    if (FIgnoreMouseDown) {
        FIgnoreMouseDown = false;
        return;
    }
    if (button != Qt::LeftButton)
        return;
    // The press itself holds the pointer for this window until the release
    // (Qt's implicit grab), so the moves of a drag keep coming here.
    FDragging = true;
    FGrabX = at.x();
    FGrabY = at.y();
    setCursor(Qt::ClosedHandCursor);
}

void TShredMiniFrm::FormMouseMove(QPoint at) {
    if (FDragging)
        DragTo(at);
}

void TShredMiniFrm::FormMouseUp(QPoint at) {
    if (!FDragging)
        return;
    DragTo(at);
    EndDrag();
}

void TShredMiniFrm::DragTo(QPoint at) {
    move(x() + at.x() - FGrabX, y() + at.y() - FGrabY);
}

void TShredMiniFrm::EndDrag() {
    FDragging = false;
    setCursor(Qt::PointingHandCursor);
}

void TShredMiniFrm::FormDblClick() {
    // A drag that the double click's press started ends where it is.
    EndDrag();
    FIgnoreMouseDown = true;
    if (FOpenAction != nullptr)
        FOpenAction->trigger();
}

// --- Menu and drops -------------------------------------------------------------------

void TShredMiniFrm::contextMenuEvent(QContextMenuEvent* event) {
    if (FPopupMenu1->isEmpty())
        return;
    event->accept();
    FPopupMenu1->popup(event->globalPos());
}

void TShredMiniFrm::DropNotifierDropFiles(TObject* /*sender*/, TStringList* files) {
    std::vector<std::string> paths;
    paths.reserve(static_cast<size_t>(files->Count()));
    for (int i = 0; i < files->Count(); ++i)
        paths.push_back(files->Strings(i));
    if (OnAddPaths)
        OnAddPaths(paths);
    // The list's owner normally does this itself; doing it again is cheap
    // and keeps the bin true to the list whatever the handler did.
    UpdateBinImage();
}
