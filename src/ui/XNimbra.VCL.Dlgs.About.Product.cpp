/*
 * Builds the product panel: a group box fills the padded frame and holds the icon label at its
 * design place. After the optional scaling to the screen, the icon is enlarged on denser screens
 * and the composer is started at the scaled text origin, so the product text sits in the group box
 * beside the icon.
 */
#include "XNimbra.VCL.Dlgs.About.Product.h"

#include "XCommandFr.h"

#include <QGroupBox>
#include <QLabel>

namespace {

constexpr int32_t DesignPixelsPerInch = 96;

} // namespace

TXAboutProductFrm::TXAboutProductFrm(QWidget* parent, bool scaled)
    : TXCustomFrame(parent, QSize(DesignWidth, DesignHeight)) {
    setObjectName(QStringLiteral("ProductFrame"));
    setMinimumHeight(DesignHeight);
    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setFlat(false);
    SetAlign(GroupBox1, TXAlign::alClient);
    ProgramIcon = new QLabel(GroupBox1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setAlignment(Qt::AlignCenter);
    ProgramIcon->setGeometry(12, 20, IconSize, IconSize);
    SetPadding(QMargins(6, 6, 6, 3));
    // Scaling runs after the children and padding exist so that they scale with the frame; the
    // icon size check and the composer's start point both read the pixels per inch it leaves
    // behind.
    if (scaled)
        ScaleToScreen();
    // The icon takes the next picture size up rather than a stretched copy
    // of the small one.
    if (PixelsPerInch() > DesignPixelsPerInch)
        ProgramIcon->resize(LargeIconSize, LargeIconSize);
    ProductComposer.Begin(GroupBox1,
                          QPoint(ScaledBy(66, PixelsPerInch()), ScaledBy(15, PixelsPerInch())));
}

void TXAboutProductFrm::SetProgramIcon(const QPixmap& picture) {
    ProgramIcon->setPixmap(picture);
}
