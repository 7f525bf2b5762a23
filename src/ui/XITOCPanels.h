#pragma once
// The panel list of a catalogue: a scrolling list of captioned groups, each
// holding one panel per catalogue entry (its picture, its rich text and its
// actions as link labels or check boxes), and the running of an entry's
// action when the user clicks it.
//
// Building (TXITocPanels::Build):
// 1. the list is emptied;
// 2. without groups, every entry whose GroupName is "group" becomes a group
//    (its name, its date as the group's date, its caption) and leaves the
//    catalogue; the groups are sorted newest first, undated first;
// 3. the entries are sorted the same way;
// 4. without group headers, one header-less group holds every entry;
// 5. with headers and still no groups, one group per distinct GroupName,
//    captioned with that name;
// 6. one captioned group panel per group, in order;
// 7. each entry not hidden joins the group whose Name equals its GroupName
//    (an entry without such a group is not shown);
// 8. groups that received no entry are removed.
//
// Panels are made as they scroll into view: Build only lays out the plan
// (which entry goes where) and makes the first slice; whenever the view
// comes within a page of the last panel made, the next slice follows from
// the event loop. A slice makes at most SliceSize panels and stops after
// SliceBudgetMs, so no slice holds the loop up for long, and the panels (a
// rich-text viewer each) that exist are those the user scrolled to. A
// group panel appears with its first entry panel.
//
// Running an action (TXITocPanels::ActionClicked): Args becomes the current
// language's Argument; RunAction runs programs, mail and web addresses
// (RunTocHitAction) and logs what ran; an action nobody ran goes to the
// action callback; an action named "hide" then hides its entry (catalogue's
// hidden list, panel removed, hide callback).
//
// Ownership: the list keeps references to the catalogue and the groups (the
// dialog owns them; they must outlive the list's panels). Panels and group
// panels are Qt children of the list. Main thread only.

#include "Platform.Classes.h"
#include "Platform.Methods.h"
#include "XNimbra.Toc.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QVBoxLayout;
class TXRichEdit;
class TXITocPanels;

// Sender (the entry's panel), entry, action.
using TXTocActionEvent = TMethod<void(TObject*, TXTocItem*, TXTocActionItem*)>;

// The text of localized strings in the current language (with fallback);
// "" for null.
[[nodiscard]] std::string TocText(const TXStringCollection* texts);

// Sorts entries newest first; undated entries (date 0) come before all dated
// ones and keep their order among themselves.
void SortTocEntries(TXTocCollection& catalogue);
void SortTocGroups(TXTocGroupCollection& groups);

// What RunTocHitAction did with an action.
enum class TXTocHitResult {
    NotMine, // no kind of its own: others may take it
    Refused, // its kind, but not run (refused address, the user said No)
    Ran,     // handed to the desktop (whether the desktop managed is not known)
};

// Runs a program (xhtExe with a Command), opens a new mail message (xhtMail
// with Args) or a web page (xhtWeb with Args), every text passed through
// ExpandPath. A program starts only after the user, shown the exact
// program and arguments (TocCommandFor), answered Yes to a question whose
// default is No; it gets its parameters as an argument vector, never
// through a shell. A web action opens http and https addresses only; any
// other is refused with a message that names it.
TXTocHitResult RunTocHitAction(const TXTocActionItem& action);
// Tells the user that address is not opened or fetched.
void ShowRefusedTocAddress(const std::string& address);

// A link label: a click (left button pressed and released on it) emits
// clicked.
class TXTocLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TXTocLinkLabel(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool FPressed = false;
};

// One entry's panel: the picture at the left ("Picture", a clickable label
// when ImageAction names one of the entry's actions), the rich text as a
// read-only viewer sized to its content ("RtfView") and one control per
// action below it, in order ("Action0", ...). The entry is not owned; the
// panel must not outlive it.
class TXITocPanel : public QFrame, public TObject {
    X_CLASS(TXITocPanel, TObject)
    Q_OBJECT
public:
    static constexpr int32_t DesignHeight = 97;
    static constexpr int32_t DesignColumn = 120;
    static constexpr int32_t DesignMargin = 6;
    static constexpr int32_t DesignGap = 4;
    static constexpr int32_t DesignMaxTextHeight = 600;

    TXITocPanel(TXITocPanels* list, TXTocItem* entry, QWidget* parent);

    [[nodiscard]] TXTocItem* Entry() const noexcept { return FEntry; }
    // Reads the entry again: texts in the current language, picture,
    // actions.
    void SetupEntry();

    [[nodiscard]] QLabel* Picture() const noexcept { return FPicture; }
    [[nodiscard]] TXRichEdit* RtfView() const noexcept { return FRtf; }
    // One per action, in the actions' order.
    [[nodiscard]] const std::vector<QWidget*>& ActionControls() const noexcept {
        return FActionControls;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs a clicked action through the list.
    void RunClicked(TXTocActionItem* action);
    void SetupText();
    void SetupPicture();
    void SetupActions();
    void FitTextHeight();
    [[nodiscard]] TXTocActionItem* FindAction(const std::string& name) const;

    TXITocPanels* FList;
    TXTocItem* FEntry;
    QWidget* FColumn = nullptr;
    QLabel* FPicture = nullptr;
    TXRichEdit* FRtf = nullptr;
    QVBoxLayout* FActionsLayout = nullptr;
    std::vector<QWidget*> FActionControls;
    TXTocActionItem* FImageAction = nullptr;
};

// A group of entry panels under an optional caption ("Header").
class TXITocGroupPanel : public QFrame {
    Q_OBJECT
public:
    TXITocGroupPanel(std::string name, bool withHeader, QWidget* parent);

    [[nodiscard]] const std::string& Name() const noexcept { return FName; }
    // Null without header.
    [[nodiscard]] QLabel* Header() const noexcept { return FHeader; }
    void SetCaption(const std::string& caption);
    void AddPanel(TXITocPanel* panel);
    void RemovePanel(TXITocPanel* panel);
    [[nodiscard]] const std::vector<TXITocPanel*>& Panels() const noexcept { return FPanels; }

private:
    std::string FName;
    QLabel* FHeader = nullptr;
    QVBoxLayout* FLayout;
    std::vector<TXITocPanel*> FPanels;
};

class TXITocPanels : public QScrollArea, public TObject {
    X_CLASS(TXITocPanels, TObject)
    Q_OBJECT
public:
    explicit TXITocPanels(QWidget* parent = nullptr);
    ~TXITocPanels() override;

    static constexpr int SliceSize = 20;
    static constexpr int SliceBudgetMs = 50;

    // The steps of the unit comment. catalogue and groups are kept (not
    // owned) until the next Build or Clear.
    void Build(TXTocCollection* catalogue, TXTocGroupCollection* groups, bool showGroups);
    void Clear();

    // The group panels made so far.
    [[nodiscard]] const std::vector<TXITocGroupPanel*>& Groups() const noexcept { return FGroups; }
    // The entry panels made so far.
    [[nodiscard]] int32_t PanelCount() const;
    // The entries the list shows (made or still to come).
    [[nodiscard]] int32_t ListedCount() const noexcept {
        return static_cast<int32_t>(FPlan.size());
    }
    // Makes the next slice now; false when every panel exists.
    bool BuildSlice();
    // The panel of the entry of that name; null when it is not listed.
    [[nodiscard]] TXITocPanel* FindPanel(std::string_view entryName) const;
    [[nodiscard]] TXTocCollection* Catalogue() const noexcept { return FCatalogue; }

    // An action that nobody ran.
    TXTocActionEvent OnTocAction;
    // An entry was hidden (sender: this list).
    TNotifyEvent OnTocHide;

    // A click on one of panel's action controls (or its picture).
    void ActionClicked(TXITocPanel* panel, TXTocActionItem* action);
    // Re-reads every panel's texts (language change).
    void Localize();

protected:
    // Runs the action; true when it ran. Here: programs, mail and web, and
    // the logging of a run action.
    virtual bool RunAction(TXITocPanel* panel, TXTocActionItem* action);
    void LogRunAction(TXITocPanel* panel, TXTocActionItem* action);

private:
    // One entry of the list in display order, and the group it shows in
    // (null: the single group without header).
    struct TPlanned {
        TXTocItem* Entry;
        const TXTocGroupItem* Group;
    };

    void HideEntry(TXITocPanel* panel);
    void TakeGroupEntries();
    void MakeGroupsFromNames();
    void PlanEntries(bool showGroups);
    // Another slice soon when the view is near the end of what exists.
    void MoreWhenNearEnd();
    // The view shows the last page of what exists (or all of it).
    [[nodiscard]] bool NearEnd() const;
    [[nodiscard]] TXITocGroupPanel* GroupPanelFor(const TPlanned& planned);

    QWidget* FContent;
    QVBoxLayout* FLayout;
    std::vector<TXITocGroupPanel*> FGroups;
    std::vector<TPlanned> FPlan;
    size_t FMade = 0;
    bool FSliceQueued = false;
    TXTocCollection* FCatalogue = nullptr;
    TXTocGroupCollection* FGroupItems = nullptr;
};
