#pragma once
// TShredLogFrm: the Log window, which shows what the shred jobs shredded or
// removed since the program started, and lets the user clear it.
//
// A resizable window of 784 x 442 client pixels, centred on the screen, in
// the design font: LogView (read-only report, no header sorting, columns
// Path, Name, Size and Date) fills the window above a 32-pixel button strip,
// 6 pixels from the left, top and right edges (a Status column after Date
// keeps each entry's status text); the strip holds ClearBtn "Clear Log" and
// SaveBtn "Save As…" at its left and CloseBtn "Close" at its right (result
// 2, also Esc).
//
// Save As asks for a file through SaveDlg (JSON report or CSV table, chosen
// by the file type) and writes the whole log there as a record of what was
// shredded (Shred.Report), atomically; a failure is shown as an error.
//
// The window owns the process's shred log (TXShredLogCollection): it creates
// it on construction, names it with SetShredLog while it lives and frees it
// in its destructor. Every row of LogView shows one log item and carries it
// as its data without owning it; rows and items are added and removed
// together, in the same order, so the two always match.
//
// The log lives in memory only and accumulates over all jobs while the
// window exists; showing and closing the window keeps it.
//
// Ownership: a form (TXCustomForm); its controls are its Qt children. Build
// it with XCreate<TShredLogFrm>(owner). Main thread only.

#include "XForms.Form.h"

#include <cstdint>
#include <memory>

class QFileDialog;
class QPushButton;
class QWidget;
class TXListView;
class TXShredLogCollection;
class TXShredStatusObject;

class TShredLogFrm : public TXCustomForm {
    X_CLASS(TShredLogFrm, TXCustomForm)
public:
    static constexpr int32_t DesignClientWidth = 784;
    static constexpr int32_t DesignClientHeight = 442;
    static constexpr int32_t ButtonStripHeight = 32;

    explicit TShredLogFrm(TComponent* owner = nullptr);
    ~TShredLogFrm() override;

    // Appends a log item copied from entry and its row (the shred list's
    // hand-over of one shredded entry; entry is not kept). A folder's row
    // shows only its path; a file's row its folder (with the trailing
    // separator), name, size text and last-write time; both show the
    // entry's status text.
    void AddLogEntry(TXShredStatusObject& entry);
    // The Clear Log button: all rows go, then all log items. No question.
    void ClearBtnClick();
    // The Save As button: SaveDlg, then SaveLogAs.
    void SaveBtnClick();
    // Writes the log to fileName, JSON or CSV by its type; false with a
    // reason in error.
    [[nodiscard]] bool SaveLogAs(const std::string& fileName, std::string& error) const;

    // The window's log (the process's shred log while the window lives).
    [[nodiscard]] TXShredLogCollection* Log() const noexcept { return FLog.get(); }

    TXListView* LogView;
    QWidget* ButtonStrip;
    QPushButton* ClearBtn;
    QPushButton* SaveBtn;
    QPushButton* CloseBtn;
    // Made when Save As is first pressed; owned by the window.
    QFileDialog* SaveDlg = nullptr;

private:
    void CreateLogView();
    void CreateButtonStrip();
    void CreateSaveDlg();

    std::unique_ptr<TXShredLogCollection> FLog;
};
