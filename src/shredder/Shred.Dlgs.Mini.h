#pragma once
// TShredMiniFrm: the drop window, the shredder's compact face. A borderless
// 60 x 60 picture of a waste bin that floats above the other windows, shaped
// by the picture's fully opaque pixels. It is a tool window: task bars,
// window lists (Alt+Tab) and pagers leave it out. Files dropped on it go to the shred
// list; the bin shows whether the list holds anything; a green light blinks
// while the window is shown; the job's progress bar sits across the bin; the
// left button drags the window anywhere; a double click and the context menu
// lead to the main window's commands.
//
// The window knows the main window only through what it is given:
// SetMenuActions (the commands of the context menu and of the double click),
// OnAddPaths (where dropped paths go) and RowCount (how many rows the shred
// list has). Any of them may be missing: the entry, the drop or the full bin
// then simply does nothing.
//
// Invariants: BinGraphic is always one of the two bin pictures, and the
// window's mask and size are that picture's; Timer1 runs exactly while the
// window is shown; a drag is in progress only between a left-button press
// and its release (or a double click). Positions are stored only by
// StorePosition and the close query, never while dragging.
//
// Ownership: a form (TXCustomForm). Its controls, the menu and the timer are
// its Qt children; DropNotifier is a component owned by the form. The menu's
// actions and the handlers are not owned. Build it with
// XCreate<TShredMiniFrm>(owner). Main thread only.

#include "XForms.Form.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QTimer;
class TStringList;
class TXProgressBar;
class TXShellDropFilesNotifier;
class TXShredIni;

class TShredMiniFrm : public TXCustomForm {
    X_CLASS(TShredMiniFrm, TXCustomForm)
public:
    static constexpr int32_t BlinkInterval = 700; // ms
    // On the bin's lamp housing, inside the window's shape (Shred.Images).
    static constexpr QPoint GreenLightPos{52, 24};
    static constexpr QRect ProgressBarRect{3, 28, 54, 10};

    explicit TShredMiniFrm(TComponent* owner = nullptr);
    ~TShredMiniFrm() override;

    // The child parts.
    [[nodiscard]] const QImage& ImageEmpty() const noexcept { return FImageEmpty; }
    [[nodiscard]] const QImage& ImageFull() const noexcept { return FImageFull; }
    [[nodiscard]] QLabel* ImageGreen() const noexcept { return FImageGreen; }
    [[nodiscard]] TXProgressBar* ProgressBar() const noexcept { return FProgressBar; }
    [[nodiscard]] TXShellDropFilesNotifier* DropNotifier() const noexcept { return FDropNotifier; }
    [[nodiscard]] QMenu* PopupMenu1() const noexcept { return FPopupMenu1; }
    [[nodiscard]] QTimer* Timer1() const noexcept { return FTimer1; }

    // The picture shown now: ImageEmpty or ImageFull.
    [[nodiscard]] const QImage* BinGraphic() const noexcept { return FBinGraphic; }
    [[nodiscard]] bool Dragging() const noexcept { return FDragging; }

    // Builds the context menu from the main window's actions: Open,
    // separator, Shred Listed Files, separator, View Log, separator, Help,
    // About, separator, Exit. The entries are the actions themselves, so
    // they show the actions' captions and trigger them. Open is also what a
    // double click runs. Null actions are left out.
    void SetMenuActions(QAction* open, QAction* shred, QAction* viewLog, QAction* help,
                        QAction* about, QAction* exit);

    // Where dropped paths go (the main window's AddPaths).
    std::function<void(const std::vector<std::string>&)> OnAddPaths;
    // How many rows the shred list has.
    std::function<int()> RowCount;

    // The full bin when RowCount answers more than 0, the empty bin
    // otherwise (also without RowCount).
    void UpdateBinImage();
    // Makes graphic (one of the two bin pictures) the window's picture, size
    // and shape, and repaints.
    void SetBinGraphic(const QImage& graphic);

    // Shows the window at ini's MiniLeft/MiniTop, ending any drag. A corner
    // that would put the window past the right or bottom edge of the primary
    // screen is moved to the screen's middle on that axis; positions left of
    // or above the screen are kept, as the user may have put it there on a
    // second screen.
    void ShowAtStoredPosition(const TXShredIni& ini);
    // MiniLeft/MiniTop := the window's left and top. The caller saves.
    void StorePosition(TXShredIni& ini) const;
    // Raises the window above the others again, without moving or sizing
    // it, when it is visible; the main window calls it when the application
    // loses the activation.
    void StayOnTop();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void CreateParts();
    void FormCloseQuery(TObject* sender, bool& canClose);
    void FormDblClick();
    void FormMouseDown(Qt::MouseButton button, QPoint at);
    void FormMouseMove(QPoint at);
    void FormMouseUp(QPoint at);
    void Timer1Timer();
    void DropNotifierDropFiles(TObject* sender, TStringList* files);
    // Moves the window by the pointer's travel since the grab.
    void DragTo(QPoint at);
    // Ends a drag: the capture is Qt's implicit grab, which ends with the
    // button's release, so only the state and the cursor change.
    void EndDrag();

    QImage FImageEmpty;
    QImage FImageFull;
    QLabel* FImageGreen = nullptr;
    TXProgressBar* FProgressBar = nullptr;
    TXShellDropFilesNotifier* FDropNotifier = nullptr; // owned as a component
    QMenu* FPopupMenu1 = nullptr;
    QTimer* FTimer1 = nullptr;
    QAction* FOpenAction = nullptr; // not owned

    const QImage* FBinGraphic = nullptr; // FImageEmpty or FImageFull
    bool FDragging = false;
    int32_t FGrabX = 0;
    int32_t FGrabY = 0;
    bool FIgnoreMouseDown = false;
};
