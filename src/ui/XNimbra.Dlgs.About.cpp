#include "XNimbra.Dlgs.About.h"

#include "XCommandFr.h"
#include "XForms.h"

namespace {

// The screen the design was drawn for.
constexpr int32_t DesignPixelsPerInch = 96;

} // namespace

QPixmap TXAboutProductOptions::ProgramIcon() const {
    return ProgramIconFor(ScreenPixelsPerInch());
}

QPixmap TXAboutProductOptions::ProgramIconFor(int32_t ppi) {
    const TXIconSet* set = StandardIconSet(IDI_APPLICATION);
    if (set == nullptr)
        return {};
    // A larger screen gets the larger picture, where the program has one.
    if (ppi > DesignPixelsPerInch) {
        const QPixmap large = set->Find("Application48");
        if (!large.isNull())
            return large;
    }
    return set->First();
}
