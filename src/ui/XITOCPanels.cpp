/*
 * Builds and drives a scrolling list of catalogue entries: group panels under optional captions,
 * one entry panel per entry with picture, rich text and action controls. Build sorts the catalogue
 * and groups, turns them into a flat plan of (entry, group) pairs, then makes panels slice by
 * slice as the scroll bar nears the end. Control runs from a clicked label, check box or picture
 * through the panel's RunClicked to the list's ActionClicked. That sets the action's Args and
 * calls the virtual RunAction, then the OnTocAction callback or hiding. FPlan, FMade and
 * FSliceQueued are the state shared between building, scrolling and Clear.
 */
#include "XITOCPanels.h"

#include "DIroE.h"
#include "Platform.MemoryStreams.h"
#include "Platform.Shell.h"
#include "XCommandFr.h"
#include "XForms.h"
#include "XNimbra.Actions.Command.h"
#include "XNimbra.Dlgs.h"
#include "XNimbra.Lg.Texts.h"
#include "XNimbra.Lg.h"
#include "XNimbra.System.h"
#include "XNimbra.VCL.RichEdit.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <map>
#include <set>
#include <utility>

namespace {

// An action with this display name hides its entry after it has run, whatever RunAction did with
// it.
constexpr const char* HideActionName = "hide";

// Reorders a collection by setting each item's index from a stable sort. Example: dates 0, 5, 0, 9
// become 0, 0 (in their old order), 9, 5.
template <class T, class C, class D> void SortNewestFirst(C& collection, D dateOf) {
    std::vector<T*> items;
    for (int i = 0; i < collection.Count(); ++i)
        items.push_back(collection.Items(i));
    // Undated items (0) first, in their order; then the newest first.
    std::stable_sort(items.begin(), items.end(), [&](const T* a, const T* b) {
        const double da = dateOf(a);
        const double db = dateOf(b);
        // When either date is 0, a comes first only if it alone is undated; two undated items
        // compare equal, so the stable sort keeps their order.
        if (da == 0 || db == 0)
            return da == 0 && db != 0;
        return da > db;
    });
    collection.BeginUpdate();
    // Each item moves to its sorted position through SetIndex, inside BeginUpdate and EndUpdate.
    for (int i = 0; i < static_cast<int>(items.size()); ++i)
        items[static_cast<size_t>(i)]->SetIndex(i);
    collection.EndUpdate();
}

// The picture of an entry; null when it has none or its bytes are no
// picture.
QPixmap EntryPicture(const TXTocItem& entry) {
    QPixmap picture;
    const TXStreamObject* data = entry.Data();
    // No data or empty data gives a null pixmap, which SetupPicture hides.
    if (data == nullptr || data->IsEmpty())
        return picture;
    const TMemoryStream* stream = data->DataStream();
    (void)picture.loadFromData(static_cast<const uchar*>(stream->Memory()),
                               static_cast<uint>(stream->Size()));
    return picture;
}

uint32_t CurrentLanguage() {
    return static_cast<uint32_t>(GetLanguageID());
}

} // namespace

std::string TocText(const TXStringCollection* texts) {
    // A null collection gives "", which callers treat as no text.
    return texts != nullptr ? texts->GetTextFor(CurrentLanguage(), true) : std::string();
}

void SortTocEntries(TXTocCollection& catalogue) {
    SortNewestFirst<TXTocItem>(catalogue, [](const TXTocItem* item) { return item->TocDate(); });
}

void SortTocGroups(TXTocGroupCollection& groups) {
    SortNewestFirst<TXTocGroupItem>(groups,
                                    [](const TXTocGroupItem* item) { return item->GroupDate(); });
}

// Warning dialog naming the address, with OK as its only answer.
void ShowRefusedTocAddress(const std::string& address) {
    (void)ShowMessageDialog(NetFormat(GetText(SNetRefusedAddress), {address}), {},
                            TXDialogIcon(IDI_WARNING), ClassOf<TXCmdOK>(), mrOk);
}

TXTocHitResult RunTocHitAction(const TXTocActionItem& action) {
    switch (action.Hit()) {
    case XEngine::xhtExe: {
        // An xhtExe action without a command is not claimed, so the list's callback may take it.
        if (action.Command().empty())
            return TXTocHitResult::NotMine;
        const TXTocCommand command =
            TocCommandFor(ExpandPath(action.Command()), ExpandPath(action.Args()));
        // The server chose the program and its arguments: the user sees
        // them, exactly as they will run, and No is the default.
        const int32_t answer =
            ShowMessageDialog(NetFormat(GetText(SNetAskStartProgram), {TocCommandText(command)}),
                              {}, TXDialogIcon(IDI_WARNING), ClassOf<TXCmdYesNo>(), mrNo);
        if (answer != mrYes)
            return TXTocHitResult::Refused;
        (void)StartTocCommand(command);
        return TXTocHitResult::Ran;
    }
    case XEngine::xhtMail:
        // Mail and web actions need Args; without them they are not claimed.
        if (action.Args().empty())
            return TXTocHitResult::NotMine;
        (void)DialogOpenMail(ExpandPath(action.Args()));
        return TXTocHitResult::Ran;
    case XEngine::xhtWeb: {
        if (action.Args().empty())
            return TXTocHitResult::NotMine;
        const std::string address = ExpandPath(action.Args());
        // Checked after ExpandPath, so the address that is opened is the one that was checked.
        if (!IsTocWebAddress(address)) {
            ShowRefusedTocAddress(address);
            return TXTocHitResult::Refused;
        }
        (void)DialogOpenDocument(address);
        return TXTocHitResult::Ran;
    }
    default:
        return TXTocHitResult::NotMine;
    }
}

// --- TXTocLinkLabel -------------------------------------------------------------------------

TXTocLinkLabel::TXTocLinkLabel(QWidget* parent) : QLabel(parent) {
    // Styled like a link: pointing cursor, underlined font and the palette's link colour.
    setCursor(Qt::PointingHandCursor);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    setForegroundRole(QPalette::Link);
}

void TXTocLinkLabel::mousePressEvent(QMouseEvent* event) {
    // Only a left press arms the click; any other button disarms it.
    FPressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
    // A label ignores presses; this one is a button and keeps them.
    event->accept();
}

void TXTocLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs an armed press and a left release inside the label. Example: pressing on the
    // label and releasing after dragging off it emits nothing.
    const bool click = FPressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    // Disarmed on every release, so the next click needs a new press.
    FPressed = false;
    QLabel::mouseReleaseEvent(event);
    event->accept();
    if (click)
        emit clicked();
}

// --- TXITocPanel ----------------------------------------------------------------------------

TXITocPanel::TXITocPanel(TXITocPanels* list, TXTocItem* entry, QWidget* parent)
    : QFrame(parent), FList(list), FEntry(entry) {
    // The panel is found by its entry's name as object name.
    setObjectName(QString::fromStdString(entry->Name()));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setMinimumHeight(Scaled(DesignHeight));

    const int32_t margin = Scaled(DesignMargin);
    auto* row = new QHBoxLayout(this);
    // No left margin: the picture column brings its own left margin, and is one margin wide when
    // there is no picture.
    row->setContentsMargins(0, margin, margin, margin);
    row->setSpacing(0);

    FColumn = new QWidget(this);
    auto* column = new QVBoxLayout(FColumn);
    column->setContentsMargins(margin, 0, margin, 0);
    FPicture = new QLabel(FColumn);
    FPicture->setObjectName(QStringLiteral("Picture"));
    FPicture->setAlignment(Qt::AlignCenter);
    // The panel filters the picture's mouse events so that a picture bound to an action behaves as
    // a button.
    FPicture->installEventFilter(this);
    column->addWidget(FPicture, 0, Qt::AlignHCenter | Qt::AlignTop);
    column->addStretch(1);
    row->addWidget(FColumn);

    auto* body = new QVBoxLayout();
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(Scaled(DesignGap));
    FRtf = new TXRichEdit(this);
    FRtf->setObjectName(QStringLiteral("RtfView"));
    FRtf->setReadOnly(true);
    FRtf->setFrameShape(QFrame::NoFrame);
    FRtf->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FRtf->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewer is as high as its text (up to a limit): the list scrolls,
    // not each entry.
    connect(FRtf->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
            this, [this] { FitTextHeight(); });
    body->addWidget(FRtf);
    FActionsLayout = new QVBoxLayout();
    FActionsLayout->setContentsMargins(0, 0, 0, 0);
    FActionsLayout->setSpacing(Scaled(DesignGap));
    body->addLayout(FActionsLayout);
    body->addStretch(1);
    row->addLayout(body, 1);

    // Texts, picture and actions are read once here; Localize calls SetupEntry again later.
    SetupEntry();
}

void TXITocPanel::SetupEntry() {
    SetupText();
    SetupPicture();
    SetupActions();
}

void TXITocPanel::SetupText() {
    const std::string text = TocText(FEntry->Rtf());
    // An entry without rich text shows no viewer at all.
    FRtf->setVisible(!text.empty());
    if (text.empty()) {
        FRtf->Clear();
        return;
    }
    TStringStream stream(text);
    // The height is fitted right after loading; later layout changes refit it through
    // documentSizeChanged.
    FRtf->LoadFromStream(stream);
    FitTextHeight();
}

void TXITocPanel::FitTextHeight() {
    // Document height plus both frame widths plus 2 pixels. Example: a 150-pixel document with no
    // frame gives 152; an 800-pixel document is cut to the scaled maximum.
    const int32_t height =
        static_cast<int32_t>(FRtf->document()->size().height()) + 2 * FRtf->frameWidth() + 2;
    FRtf->setFixedHeight(std::min(height, Scaled(DesignMaxTextHeight)));
}

TXTocActionItem* TXITocPanel::FindAction(const std::string& name) const {
    // An empty ImageAction names no action, even if an action has an empty display name.
    if (name.empty())
        return nullptr;
    TXTocActionCollection* actions = FEntry->Actions();
    // The first action whose display name matches wins.
    for (int i = 0; i < actions->Count(); ++i)
        if (actions->Items(i)->GetDisplayName() == name)
            return actions->Items(i);
    return nullptr;
}

void TXITocPanel::SetupPicture() {
    const QPixmap picture = EntryPicture(*FEntry);
    const int32_t margin = Scaled(DesignMargin);
    FPicture->setPixmap(picture);
    FPicture->setVisible(!picture.isNull());
    if (picture.isNull()) {
        // Without a picture the column is one margin wide.
        FColumn->setFixedWidth(margin);
    } else {
        // The column is at least the scaled design width, and wider for a wide picture. Example at
        // scale 1: an 80-pixel picture gives 120, a 200-pixel one gives 212.
        FColumn->setFixedWidth(std::max(Scaled(DesignColumn), picture.width() + 2 * margin));
    }
    // Looked up again on each setup, so a picture click always targets an action of the current
    // action list.
    FImageAction = FindAction(FEntry->ImageAction());
    if (FImageAction != nullptr) {
        FPicture->setCursor(Qt::PointingHandCursor);
        FPicture->setToolTip(QString::fromStdString(TocText(FImageAction->Hint())));
    } else {
        FPicture->unsetCursor();
        FPicture->setToolTip({});
    }
}

void TXITocPanel::SetupActions() {
    // Old controls are deleted first, so calling SetupEntry again rebuilds rather than duplicates
    // them. The lambdas hold raw action pointers, so each action must outlive its control.
    for (QWidget* control : FActionControls)
        delete control;
    FActionControls.clear();
    TXTocActionCollection* actions = FEntry->Actions();
    for (int i = 0; i < actions->Count(); ++i) {
        TXTocActionItem* action = actions->Items(i);
        const QString caption = QString::fromStdString(TocText(action->Caption()));
        QWidget* control = nullptr;
        // Control type 1 is a check box; every other type is a link label.
        if (action->ControlType() == 1) {
            auto* box = new QCheckBox(caption, this);
            box->setChecked(action->Checked);
            // The ticked state is the action's before the action runs.
            connect(box, &QCheckBox::clicked, this, [this, action](bool checked) {
                action->Checked = checked;
                RunClicked(action);
            });
            control = box;
        } else {
            auto* link = new TXTocLinkLabel(this);
            link->setText(caption);
            connect(link, &TXTocLinkLabel::clicked, this, [this, action] { RunClicked(action); });
            control = link;
        }
        // Named by position, Action0 being the first action.
        control->setObjectName(QStringLiteral("Action%1").arg(i));
        control->setToolTip(QString::fromStdString(TocText(action->Hint())));
        FActionsLayout->addWidget(control);
        FActionControls.push_back(control);
    }
}

void TXITocPanel::RunClicked(TXTocActionItem* action) {
    // A click is the edge of the action: what it raises (a download that
    // could not start) is told to the user here instead of unwinding
    // through the toolkit's event handling.
    try {
        // Exceptions other than std::exception are not caught here.
        FList->ActionClicked(this, action);
    } catch (const std::exception& error) {
        (void)ShowMessageDialog(error.what(), {}, TXDialogIcon(IDI_ERROR), ClassOf<TXCmdOK>(),
                                mrOk);
    }
}

bool TXITocPanel::eventFilter(QObject* watched, QEvent* event) {
    // Presses on a picture with an action are swallowed so that the label does nothing else with
    // them.
    if (watched == FPicture && FImageAction != nullptr && event->type() == QEvent::MouseButtonPress)
        return true; // the release runs the action
    if (watched == FPicture && event->type() == QEvent::MouseButtonRelease &&
        FImageAction != nullptr) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Only the left button runs the action; other releases go on to the default handling.
        if (mouse->button() == Qt::LeftButton) {
            RunClicked(FImageAction);
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// --- TXITocGroupPanel -------------------------------------------------------------------------

TXITocGroupPanel::TXITocGroupPanel(std::string name, bool withHeader, QWidget* parent)
    : QFrame(parent), FName(std::move(name)) {
    setObjectName(QString::fromStdString(FName));
    FLayout = new QVBoxLayout(this);
    FLayout->setContentsMargins(0, 0, 0, 0);
    // 1-pixel spacing leaves a thin gap between the entry panels of the group.
    FLayout->setSpacing(1);
    if (withHeader) {
        FHeader = new QLabel(this);
        FHeader->setObjectName(QStringLiteral("Header"));
        QFont bold = FHeader->font();
        bold.setBold(true);
        FHeader->setFont(bold);
        FHeader->setContentsMargins(Scaled(6), Scaled(4), Scaled(6), Scaled(4));
        FLayout->addWidget(FHeader);
    }
}

void TXITocGroupPanel::SetCaption(const std::string& caption) {
    if (FHeader != nullptr)
        FHeader->setText(QString::fromStdString(caption));
}

void TXITocGroupPanel::AddPanel(TXITocPanel* panel) {
    // Re-parented to this group so it is deleted along with the group.
    panel->setParent(this);
    FLayout->addWidget(panel);
    FPanels.push_back(panel);
}

void TXITocGroupPanel::RemovePanel(TXITocPanel* panel) {
    const auto found = std::find(FPanels.begin(), FPanels.end(), panel);
    // A panel of another group is ignored, so HideEntry can ask every group and only the owner
    // acts.
    if (found == FPanels.end())
        return;
    FPanels.erase(found);
    FLayout->removeWidget(panel);
    panel->hide();
    // Later: the panel may be the one whose click runs this very removal.
    panel->deleteLater();
}

// --- TXITocPanels
// ---------------------------------------------------------------------------------

TXITocPanels::TXITocPanels(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("Groups"));
    // The content follows the area's width; with the horizontal bar off, panels wrap to it.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FContent = new QWidget();
    FContent->setAutoFillBackground(true);
    QPalette white = FContent->palette();
    white.setColor(QPalette::Window, Qt::white);
    FContent->setPalette(white);
    FLayout = new QVBoxLayout(FContent);
    FLayout->setContentsMargins(0, 0, 0, 0);
    FLayout->setSpacing(Scaled(4));
    // This trailing stretch stays last: GroupPanelFor inserts each group before it, so the groups
    // stay packed at the top.
    FLayout->addStretch(1);
    setWidget(FContent);
    // Scrolling and range changes from new panels both check whether another slice is due.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { MoreWhenNearEnd(); });
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { MoreWhenNearEnd(); });
}

TXITocPanels::~TXITocPanels() {
    // The scroll area's own teardown still moves its bar; by then the plan
    // is gone.
    verticalScrollBar()->disconnect(this);
}

void TXITocPanels::Clear() {
    // Deleting a group panel deletes its entry panels, its Qt children.
    for (TXITocGroupPanel* group : FGroups)
        delete group;
    FGroups.clear();
    FPlan.clear();
    FMade = 0;
    // Resetting the flag makes any slice timer still pending return without building.
    FSliceQueued = false;
}

int32_t TXITocPanels::PanelCount() const {
    int32_t count = 0;
    for (const TXITocGroupPanel* group : FGroups)
        count += static_cast<int32_t>(group->Panels().size());
    return count;
}

TXITocPanel* TXITocPanels::FindPanel(std::string_view entryName) const {
    for (const TXITocGroupPanel* group : FGroups)
        for (TXITocPanel* panel : group->Panels())
            if (panel->Entry()->Name() == entryName)
                return panel;
    return nullptr;
}

void TXITocPanels::TakeGroupEntries() {
    // The index advances only when an entry stays, because Delete shifts the next entry into place
    // i.
    for (int i = 0; i < FCatalogue->Count();) {
        const TXTocItem* entry = FCatalogue->Items(i);
        if (entry->GroupName() != XTocGroupName) {
            ++i;
            continue;
        }
        TXTocGroupItem* group = FGroupItems->Add();
        group->SetDisplayName(entry->Name());
        group->SetGroupDate(entry->TocDate());
        group->SetCaption(entry->Caption());
        FCatalogue->Delete(i);
    }
    SortTocGroups(*FGroupItems);
}

void TXITocPanels::MakeGroupsFromNames() {
    std::set<std::string> seen;
    for (int i = 0; i < FCatalogue->Count(); ++i) {
        const std::string& name = FCatalogue->Items(i)->GroupName();
        // A name already seen is skipped, so the groups follow the first appearance of each name
        // in the sorted catalogue.
        if (!seen.insert(name).second)
            continue;
        TXTocGroupItem* group = FGroupItems->Add();
        group->SetDisplayName(name);
        // Captioned with the bare name, in the current language only.
        group->Caption()->SetTextFor(CurrentLanguage(), name);
    }
}

void TXITocPanels::PlanEntries(bool showGroups) {
    TXTocCollection& catalogue = *FCatalogue;
    if (!showGroups) {
        // Without group headers, every visible entry gets a null group, which GroupPanelFor turns
        // into one header-less group.
        for (int i = 0; i < catalogue.Count(); ++i)
            if (!catalogue.IsHidden(catalogue.Items(i)->Name()))
                FPlan.push_back({catalogue.Items(i), nullptr});
        return;
    }
    // Each entry joins the first group of its name, in the groups' order;
    // an entry without a group is not listed.
    std::map<std::string, int> groupIndex;
    // Filled backwards so the lowest index wins. Example: groups "a", "b", "a" map "a" to 0, so
    // the third group gets no entries.
    for (int g = FGroupItems->Count() - 1; g >= 0; --g)
        groupIndex[FGroupItems->Items(g)->GetDisplayName()] = g;
    std::vector<std::vector<TXTocItem*>> members(static_cast<size_t>(FGroupItems->Count()));
    for (int i = 0; i < catalogue.Count(); ++i) {
        TXTocItem* entry = catalogue.Items(i);
        const auto found = groupIndex.find(entry->GroupName());
        if (found != groupIndex.end() && !catalogue.IsHidden(entry->Name()))
            members[static_cast<size_t>(found->second)].push_back(entry);
    }
    // Entries are emitted group by group, in catalogue order within each, so every group's entries
    // are contiguous in the plan.
    for (size_t g = 0; g < members.size(); ++g)
        for (TXTocItem* entry : members[g])
            FPlan.push_back({entry, FGroupItems->Items(static_cast<int>(g))});
}

void TXITocPanels::Build(TXTocCollection* catalogue, TXTocGroupCollection* groups,
                         bool showGroups) {
    // The old panels and plan go before the new pointers are stored; with a null pointer the list
    // stays empty.
    Clear();
    FCatalogue = catalogue;
    FGroupItems = groups;
    if (catalogue == nullptr || groups == nullptr)
        return;
    // Group entries are taken only when no groups were given, whether or not headers are shown.
    if (groups->Count() == 0)
        TakeGroupEntries();
    // Sorted before planning, since the plan keeps catalogue order within each group.
    SortTocEntries(*catalogue);
    if (showGroups && groups->Count() == 0)
        MakeGroupsFromNames();
    // Groups that get no entry never get a panel.
    PlanEntries(showGroups);
    (void)BuildSlice();
}

TXITocGroupPanel* TXITocPanels::GroupPanelFor(const TPlanned& planned) {
    // A group item and the header-less group are told apart by the header's presence, not only by
    // name, since a group item may also be named "".
    const std::string name = planned.Group != nullptr ? planned.Group->GetDisplayName() : "";
    // The plan keeps a group's entries together: only the last group made
    // can be this one.
    if (!FGroups.empty() && FGroups.back()->Name() == name &&
        (FGroups.back()->Header() != nullptr) == (planned.Group != nullptr))
        return FGroups.back();
    auto* group = new TXITocGroupPanel(name, planned.Group != nullptr, FContent);
    if (planned.Group != nullptr)
        group->SetCaption(TocText(planned.Group->Caption()));
    // Inserted before the trailing stretch, after the groups made so far.
    FLayout->insertWidget(FLayout->count() - 1, group);
    group->show();
    FGroups.push_back(group);
    return group;
}

bool TXITocPanels::BuildSlice() {
    // Clearing the flag here makes a queued timer do nothing when a slice is built directly.
    FSliceQueued = false;
    // Returns false only when the plan is exhausted; otherwise at least one panel is made.
    if (FMade >= FPlan.size())
        return false;
    QElapsedTimer clock;
    clock.start();
    for (int made = 0; made < SliceSize && FMade < FPlan.size(); ++made) {
        const TPlanned& planned = FPlan[FMade++];
        TXITocGroupPanel* group = GroupPanelFor(planned);
        auto* panel = new TXITocPanel(this, planned.Entry, group);
        group->AddPanel(panel);
        panel->show();
        // The budget is checked after each panel, so one slow panel still ends the slice.
        if (clock.elapsed() >= SliceBudgetMs)
            break;
    }
    // A slice that does not fill the view changes no scroll range: look
    // again once the new panels are laid out.
    MoreWhenNearEnd();
    return true;
}

bool TXITocPanels::NearEnd() const {
    const QScrollBar* bar = verticalScrollBar();
    // Near the end means the visible page reaches the last page. Example: maximum 1000, page 300:
    // a value of 700 or more is near. When everything fits, the maximum is 0 and this is always
    // true.
    return bar->value() >= bar->maximum() - bar->pageStep();
}

void TXITocPanels::MoreWhenNearEnd() {
    // At most one slice is queued at a time, and none once every planned panel exists.
    if (FSliceQueued || FMade >= FPlan.size() || !NearEnd())
        return;
    FSliceQueued = true;
    // A zero timer runs after pending layout, when the scroll range reflects the new panels.
    QTimer::singleShot(0, this, [this] {
        if (!FSliceQueued)
            return;
        FSliceQueued = false;
        // Laid out by now: the view may be full already.
        if (NearEnd())
            (void)BuildSlice();
    });
}

void TXITocPanels::Localize() {
    for (TXITocGroupPanel* group : FGroups) {
        // Captions are found again by group name; a group with no matching item keeps its caption.
        if (FGroupItems != nullptr)
            if (const TXTocGroupItem* item = FGroupItems->FindByName(group->Name()))
                group->SetCaption(TocText(item->Caption()));
        // Only panels already made are re-read; later slices read the current language when they
        // make theirs.
        for (TXITocPanel* panel : group->Panels())
            panel->SetupEntry();
    }
}

void TXITocPanels::LogRunAction(TXITocPanel* panel, TXTocActionItem* action) {
    // Logged only when a catalogue is set and the action asks for logging.
    if (FCatalogue != nullptr && action->Log())
        FCatalogue->LogAction(*panel->Entry(), *action);
}

bool TXITocPanels::RunAction(TXITocPanel* panel, TXTocActionItem* action) {
    switch (RunTocHitAction(*action)) {
    case TXTocHitResult::NotMine:
        return false;
    case TXTocHitResult::Refused:
        // Refused still returns true, so OnTocAction is not called for it.
        return true; // taken, but nothing ran: nothing to log
    case TXTocHitResult::Ran:
        break;
    }
    LogRunAction(panel, action);
    return true;
}

void TXITocPanels::ActionClicked(TXITocPanel* panel, TXTocActionItem* action) {
    if (panel == nullptr || action == nullptr)
        return;
    // The panel may go away (hide) while its action runs; keep what we need.
    const QPointer<TXITocPanel> guard(panel);
    // Args is set before running because RunAction and ReadTocDownload read Args, not Argument.
    action->SetArgs(TocText(action->Argument()));
    // The callback gets only actions that RunAction did not take.
    if (!RunAction(panel, action) && OnTocAction)
        OnTocAction(panel, panel->Entry(), action);
    // Hiding follows whatever happened before, including a refusal, but is skipped when the panel
    // was deleted while the action ran.
    if (guard && action->GetDisplayName() == HideActionName)
        HideEntry(panel);
}

void TXITocPanels::HideEntry(TXITocPanel* panel) {
    // The entry is recorded as hidden in the catalogue first, so a later Build leaves it out of
    // the plan.
    if (FCatalogue != nullptr)
        FCatalogue->HideEntry(panel->Entry()->Name());
    // The group panel remains even when this was its last entry panel.
    for (TXITocGroupPanel* group : FGroups)
        group->RemovePanel(panel);
    if (OnTocHide)
        OnTocHide(this);
}
