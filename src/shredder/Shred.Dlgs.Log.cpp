#include "Shred.Dlgs.Log.h"

#include "Platform.Files.h"
#include "Platform.Format.h"
#include "Shred.Classes.h"
#include "Shred.Report.h"
#include "XCommandFr.h"
#include "XCore.Utils.Strings.h"
#include "XForms.h"
#include "XNimbra.VCL.Lists.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>
#include <vector>

namespace {

constexpr int32_t Margin = 6;
constexpr int32_t ClearButtonWidth = 120;
constexpr int32_t CloseButtonWidth = 75;
constexpr int32_t ButtonHeight = 25;

// What a log row shows. A folder has its path only; a file its folder, name,
// size and its own last-write time (the shred time is kept, not shown).
std::vector<std::string> LogRowTexts(const TXShredLogItem& item) {
    if (item.Folder())
        return {item.FileName(), "", "", "", item.StatusText()};
    return {ExtractFilePath(item.FileName()), ExtractFileName(item.FileName()),
            FormatByteSize(item.Size()), DateTimeToStr(item.FileTimeStamp()), item.StatusText()};
}

QPushButton* MakeButton(const char* name, const char* caption, int32_t width, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setFixedSize(width, ButtonHeight);
    return button;
}

} // namespace

TShredLogFrm::TShredLogFrm(TComponent* owner)
    : TXCustomForm(owner), FLog(std::make_unique<TXShredLogCollection>(this)) {
    setObjectName(QStringLiteral("ShredLogFrm"));
    setWindowTitle(QStringLiteral("Log"));
    setFont(FormDesignFont());
    resize(DesignClientWidth, DesignClientHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    CreateLogView();
    CreateButtonStrip();
    CenterOnScreen();
    SetShredLog(FLog.get());
}

TShredLogFrm::~TShredLogFrm() {
    // The rows only name the items: they go first, so that no row ever names
    // a freed item.
    LogView->Clear();
    ReleaseShredLog(FLog.get());
}

void TShredLogFrm::CreateLogView() {
    LogView = new TXListView(this);
    LogView->setObjectName(QStringLiteral("LogView"));
    LogView->SetColumnSort(false);
    LogView->SetReadOnly(true);
    LogView->AddColumn("Path", 300);
    LogView->AddColumn("Name", 160);
    LogView->AddColumn("Size", 80);
    LogView->AddColumn("Date", 120);
    // What the job said: where earlier copies may remain, the log keeps it.
    LogView->AddColumn("Status", 260);
    // The margins belong to the list alone; the strip below spans the width.
    auto* frame = new QVBoxLayout();
    frame->setContentsMargins(Margin, Margin, Margin, 0);
    frame->addWidget(LogView);
    static_cast<QVBoxLayout*>(layout())->addLayout(frame, 1);
}

void TShredLogFrm::CreateButtonStrip() {
    ButtonStrip = new QWidget(this);
    ButtonStrip->setObjectName(QStringLiteral("ButtonStrip"));
    ButtonStrip->setFixedHeight(ButtonStripHeight);
    auto* strip = new QHBoxLayout(ButtonStrip);
    strip->setContentsMargins(Margin, 0, Margin, 0);
    ClearBtn = MakeButton("ClearBtn", "Clear Log", ClearButtonWidth, ButtonStrip);
    SaveBtn = MakeButton("SaveBtn", "Save As\u2026", ClearButtonWidth, ButtonStrip);
    CloseBtn = MakeButton("CloseBtn", "Close", CloseButtonWidth, ButtonStrip);
    strip->addWidget(ClearBtn);
    strip->addWidget(SaveBtn);
    strip->addStretch();
    strip->addWidget(CloseBtn);
    layout()->addWidget(ButtonStrip);
    connect(ClearBtn, &QPushButton::clicked, this, [this] { ClearBtnClick(); });
    connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
    BindModalResult(CloseBtn, mrCancel);
    SetCancelButton(CloseBtn);
}

void TShredLogFrm::AddLogEntry(TXShredStatusObject& entry) {
    TXShredLogItem* item = FLog->Add();
    try {
        item->Assign(&entry);
        LogView->AddItem(LogRowTexts(*item), item, false);
    } catch (...) {
        // An item without its row would be a log entry nobody sees, and the
        // rows would no longer match the items.
        FLog->Delete(item->Index());
        throw;
    }
}

bool TShredLogFrm::SaveLogAs(const std::string& fileName, std::string& error) const {
    std::vector<TXShredReportEntry> entries;
    for (int i = 0; i < FLog->Count(); ++i) {
        const TXShredLogItem& item = *FLog->Items(i);
        TXShredReportEntry entry;
        entry.Path = item.FileName();
        entry.Folder = item.Folder();
        entry.Link = item.Link();
        entry.Size = item.Size();
        entry.Modified = item.FileTimeStamp();
        entry.Shredded = true; // the log holds only what was shredded
        entry.ShreddedAt = item.ShredTimeStamp();
        entry.Method = item.Method();
        entry.Verified = item.Verified();
        entry.Risk = item.Risk();
        entry.StatusText = item.StatusText();
        entries.push_back(std::move(entry));
    }
    const std::string text = ReportFormatOf(fileName) == TXReportFormat::Csv
                                 ? ReportCsv(entries)
                                 : ReportJson(entries, Now());
    return SaveReport(fileName, text, error);
}

void TShredLogFrm::CreateSaveDlg() {
    SaveDlg = new QFileDialog(this, QStringLiteral("Save Log As"));
    SaveDlg->setObjectName(QStringLiteral("SaveDlg"));
    SaveDlg->setAcceptMode(QFileDialog::AcceptSave);
    SaveDlg->setFileMode(QFileDialog::AnyFile);
    SaveDlg->setNameFilters(
        {QStringLiteral("JSON report (*.json)"), QStringLiteral("CSV table (*.csv)")});
    SaveDlg->setDefaultSuffix(QStringLiteral("json"));
    // The suffix follows the type the user picks.
    connect(SaveDlg, &QFileDialog::filterSelected, SaveDlg, [this](const QString& filter) {
        SaveDlg->setDefaultSuffix(filter.contains(QStringLiteral("*.csv"))
                                      ? QStringLiteral("csv")
                                      : QStringLiteral("json"));
    });
}

void TShredLogFrm::SaveBtnClick() {
    // Made at its first use: a file dialog brings a file system model, a
    // thread and the MIME database, which every start of the program would
    // pay for a button that is seldom pressed.
    if (SaveDlg == nullptr)
        CreateSaveDlg();
    if (SaveDlg->isVisible() || SaveDlg->exec() != QDialog::Accepted ||
        SaveDlg->selectedFiles().isEmpty())
        return;
    const std::string fileName = SaveDlg->selectedFiles().front().toStdString();

    std::string error;
    if (!SaveLogAs(fileName, error))
        (void)ShowMessageDialog("The log could not be saved to " + fileName + ": " + error, "",
                                IDI_ERROR, ClassOf<TXCmdOK>(), 1);
}

void TShredLogFrm::ClearBtnClick() {
    LogView->Clear();
    FLog->Clear();
}
