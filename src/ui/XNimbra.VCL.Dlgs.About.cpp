#include "XNimbra.VCL.Dlgs.About.h"

#include "Platform.Application.h"
#include "XCommandFr.h"
#include "XCore.App.h"
#include "XCore.Engine.Aspects.h"
#include "XNimbra.App.h"
#include "XNimbra.Lg.Texts.h"
#include "XNimbra.Lg.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QWidget>

#include <memory>

// --- TXAboutFrm -------------------------------------------------------------------------

TXAboutFrm::TXAboutFrm(TComponent* owner) : TXCustomForm(owner) {
    setObjectName(QStringLiteral("AboutFrm"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(FormDesignFont());
    setFixedSize(DesignClientWidth, DesignClientHeight);
    ProductFrame = new TXAboutProductFrm(this, true);
    SetAlign(ProductFrame, TXAlign::alTop);
    ProductFrame->ProductComposer.OnLinkClick = MethodOf<&TXAboutFrm::ProductLinkClick>(this);
    CreateActionPanel();
    RealignChildren(this);
    CenterOnScreen();
}

void TXAboutFrm::CreateActionPanel() {
    ActionPanel = new QWidget(this);
    ActionPanel->setObjectName(QStringLiteral("ActionPanel"));
    SetAlign(ActionPanel, TXAlign::alBottom);
    // As high as the buttons and their bottom margin: the panel sizes
    // itself to its contents.
    ActionPanel->resize(width(), Scaled(ButtonHeight) + Scaled(PanelMargin));
    auto* layout = new QHBoxLayout(ActionPanel);
    layout->setContentsMargins(Scaled(PanelMargin), 0, Scaled(PanelMargin), Scaled(PanelMargin));
    // UpdatesBtn has no right margin; CloseBtn's left margin parts them.
    layout->setSpacing(Scaled(PanelMargin));

    UpdatesBtn = new QPushButton(ActionPanel);
    UpdatesBtn->setObjectName(QStringLiteral("UpdatesBtn"));
    UpdatesBtn->setFixedHeight(Scaled(ButtonHeight));
    UpdatesBtn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(UpdatesBtn, &QPushButton::clicked, this, [this] { UpdatesBtnClick(); });

    CloseBtn = new QPushButton(ActionPanel);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setFixedSize(Scaled(CloseButtonWidth), Scaled(ButtonHeight));
    connect(CloseBtn, &QPushButton::clicked, this, [this] { CloseBtnClick(); });

    layout->addWidget(UpdatesBtn, 1);
    // Alone (no Check for Updates), Close still keeps to the right.
    layout->addWidget(CloseBtn, 0, Qt::AlignRight);
    SetCancelButton(CloseBtn);
}

void TXAboutFrm::Localize() {
    setWindowTitle(QString::fromStdString(GetText(SAboutTitle)));
    UpdatesBtn->setText(QString::fromStdString(GetText(SAboutCheckForUpdates)));
    CloseBtn->setText(QString::fromStdString(GetText(SCmdClose)));
}

QFont TXAboutFrm::TitleFont() {
    QFont font = MessageFont();
    font.setPointSize(10);
    font.setBold(true);
    return font;
}

QFont TXAboutFrm::VersionFont() {
    QFont font = MessageFont();
    // A font sized in pixels has no point size to take one from.
    if (font.pointSizeF() > 1.0)
        font.setPointSizeF(font.pointSizeF() - 1.0);
    else if (font.pixelSize() > 1)
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}

void TXAboutFrm::ReadOptions(TPersistent* options) {
    const auto* about = dynamic_cast<TXAboutDialogOptions*>(options);
    if (about == nullptr)
        return;
    const int32_t clientWidth = Scaled(DesignClientWidth);
    FitClientArea(clientWidth);
    ProductFrame->SetProgramIcon(about->ProductOptions().ProgramIcon());
    TXComposer& composer = ProductFrame->ProductComposer;
    composer.Reset();
    if (TXAboutProductComposer* product = about->ProductComposer())
        product->Compose(composer);
    else
        WriteDefaultProductText();
    FitClientArea(clientWidth);
    CenterOnScreen();
    UpdatesBtn->setVisible(about->ShowCheckForUpdates());
}

void TXAboutFrm::WriteDefaultProductText() {
    TXComposer& composer = ProductFrame->ProductComposer;
    composer.AddLabel(QString::fromStdString(AboutApplicationTitle()), TitleFont());
    composer.NewLine();
    composer.NewLine1();
    composer.AddLabel(QString::fromStdString(GetText(SAboutVersion) + ": " + AboutProgramVersion()),
                      VersionFont());
    composer.NewLine20();
    composer.NewLine20();
    composer.Finish();
}

void TXAboutFrm::FitClientArea(int32_t width) {
    // The client area itself is sized, so no frame the window system adds
    // can make it differ from the sum.
    setFixedSize(width, ProductFrame->height() + ActionPanel->height());
    RealignChildren(this);
    // A hidden window's children hear of their new size only when it
    // shows; the group box must fit the frame now.
    ProductFrame->Realign();
}

void TXAboutFrm::UpdatesBtnClick() {
    // Posted, like the main window's commands: the check starts from the
    // application's loop while this dialog stays open.
    if (TXAppEngine* engine = GetAppEngine())
        engine->Post(XNotification(new TXActionAspect(XActionCheckUpdates), this).Get());
}

void TXAboutFrm::CloseBtnClick() {
    SetModalResult(mrOk);
    // Shown not modally, the form closes itself.
    if (!Modal())
        Close();
}

void TXAboutFrm::ProductLinkClick(const std::string& target) {
    (void)DialogOpenDocument(target);
}

// --- TXAboutDialog ----------------------------------------------------------------------

void TXAboutDialog::Initialize() {
    SetOptions(std::make_unique<TXAboutDialogOptions>());
    SetData(std::make_unique<TXDialogData>());
}

void TXAboutDialog::LanguageChanged() {
    if (IsVisible())
        ApplyOptions();
}

// --- Application texts ------------------------------------------------------------------

std::string AboutApplicationTitle() {
    const TApplication* application = Application();
    if (application != nullptr && !application->Title.empty())
        return application->Title;
    return QGuiApplication::applicationDisplayName().toStdString();
}

std::string AboutProgramVersion() {
    if (TXTVApp* app = TVApp())
        return app->GetVersionText();
    return ProgramVersionText();
}
