#include "Shred.Dlgs.Log.h"

#include "Platform.Files.h"
#include "Platform.Format.h"
#include "Shred.Classes.h"
#include "XCommandFr.h"
#include "XCore.Utils.Strings.h"
#include "XNimbra.VCL.Lists.h"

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
    CloseBtn = MakeButton("CloseBtn", "Close", CloseButtonWidth, ButtonStrip);
    strip->addWidget(ClearBtn);
    strip->addStretch();
    strip->addWidget(CloseBtn);
    layout()->addWidget(ButtonStrip);
    connect(ClearBtn, &QPushButton::clicked, this, [this] { ClearBtnClick(); });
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

void TShredLogFrm::ClearBtnClick() {
    LogView->Clear();
    FLog->Clear();
}
