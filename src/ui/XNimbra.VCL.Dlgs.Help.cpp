#include "XNimbra.VCL.Dlgs.Help.h"

#include "XCommandFr.h"
#include "XNimbra.Lg.Texts.h"
#include "XNimbra.Lg.h"
#include "XNimbra.VCL.RichEdit.h"

#include <QFontDatabase>
#include <QPushButton>
#include <QResizeEvent>

#include <memory>

namespace {

// The viewer's font: MS Sans Serif 8 pt where it is installed, else the
// application's family at the same size.
QFont ViewerFont() {
    static const QString SansSerif = QStringLiteral("MS Sans Serif");
    QFont font = QFontDatabase::hasFamily(SansSerif) ? QFont(SansSerif) : QFont();
    font.setPointSize(8);
    return font;
}

} // namespace

// --- TXHelpFrm --------------------------------------------------------------------------

TXHelpFrm::TXHelpFrm(TComponent* owner) : TXCustomForm(owner) {
    setObjectName(QStringLiteral("HelpFrm"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFont(FormDesignFont());
    const int32_t clientWidth = Scaled(DesignClientWidth);
    const int32_t clientHeight = Scaled(DesignClientHeight);
    resize(clientWidth, clientHeight);

    HelpRichEdit = new TXRichEdit(this);
    HelpRichEdit->setObjectName(QStringLiteral("HelpRichEdit"));
    HelpRichEdit->setReadOnly(true);
    // Tab is typed into the text, as the platform's rich edit does.
    HelpRichEdit->setTabChangesFocus(false);
    HelpRichEdit->setFont(ViewerFont());
    const QRect viewer(Scaled(8), Scaled(8), Scaled(568), Scaled(367));
    FViewerMargins = QMargins(viewer.left(), viewer.top(), clientWidth - viewer.right() - 1,
                              clientHeight - viewer.bottom() - 1);
    connect(
        HelpRichEdit, &TXRichEdit::URLClick, this,
        [this](const QString& url, Qt::MouseButton button) { HelpRichEditURLClick(url, button); });

    CloseBtn = new QPushButton(this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    const QRect button(Scaled(501), Scaled(383), Scaled(75), Scaled(23));
    CloseBtn->resize(button.size());
    FButtonRight = clientWidth - button.left();
    FButtonBottom = clientHeight - button.top();
    // Not the cancel button: Esc leaves the document open.
    connect(CloseBtn, &QPushButton::clicked, this, [this] { CloseBtnClick(); });

    PlaceControls();
    CenterOnScreen();
}

void TXHelpFrm::PlaceControls() {
    HelpRichEdit->setGeometry(rect().marginsRemoved(FViewerMargins));
    CloseBtn->move(width() - FButtonRight, height() - FButtonBottom);
}

void TXHelpFrm::resizeEvent(QResizeEvent* event) {
    TXCustomForm::resizeEvent(event);
    PlaceControls();
}

void TXHelpFrm::Localize() {
    CloseBtn->setText(QString::fromStdString(GetText(SCmdClose)));
    UpdateTitle();
}

void TXHelpFrm::UpdateTitle() {
    const std::string title = FCaption.empty() ? GetText(SHelpTitle) : FCaption;
    setWindowTitle(QString::fromStdString(title));
}

void TXHelpFrm::ReadOptions(TPersistent* options) {
    const auto* help = dynamic_cast<TXHelpDialogOptions*>(options);
    FCaption = help != nullptr ? help->Caption() : std::string();
    UpdateTitle();
}

void TXHelpFrm::ReadData(TPersistent* data) {
    auto* document = dynamic_cast<TXStreamObject*>(data);
    if (document == nullptr) {
        HelpRichEdit->Clear();
        return;
    }
    // From the start every time: an earlier run read the stream to its end.
    TStream& stream = *document->DataStream();
    stream.SetPosition(0);
    HelpRichEdit->LoadFromStream(stream);
}

void TXHelpFrm::HelpRichEditURLClick(const QString& url, Qt::MouseButton button) {
    if (button != Qt::LeftButton)
        return;
    const std::string link = url.toStdString();
    // A mail address may sit anywhere in the link text, not only at its
    // start.
    if (link.find("mailto:") != std::string::npos)
        (void)DialogOpenMail(link);
    else
        (void)DialogOpenDocument(link);
}

void TXHelpFrm::CloseBtnClick() {
    SetModalResult(mrOk);
    // Shown not modally, the form closes itself.
    if (!Modal())
        Close();
}

// --- The dialogs ------------------------------------------------------------------------

void TXCustomHelpDialog::Initialize() {
    TXDialog::Initialize();
    SetOptions(std::make_unique<TXHelpDialogOptions>());
}

void TXHelpDialog::Initialize() {
    TXCustomHelpDialog::Initialize();
    SetData(std::unique_ptr<TXStreamObject>(XCreate<TXStreamObject>()));
}
