#pragma once
// A weighted progress tree, the worker that announces its global position in
// per mille, and the gear that carries those announcements to observers.
//
// The tree: the root covers the global scale 0..1000. A node has its own
// scale 0..Max (1000 at first) and covers Span global units from Base; a
// position p of the node is the global position round(Span * p / Max) +
// Base. A driver opens a child below the current node with BeginSection (a
// percent of the node) or BeginStep (the node's next unit), reports on it and
// ends it; ending moves the parent to EndInParent. A node owns its one open
// child; the manager owns the root. Quotients are computed in extended
// precision and rounded to the nearest integer, halves to even.
//
// The manager: within a run the global position only grows (a smaller value
// is ignored; 0 is always taken and resets the bar), and every change is
// announced at most once, so a run sends at most 1001 progress-changed
// notifications however often the driver reports. Announcements (progress,
// section text, style) are built without sender and handed to the owning
// gear's Post: with an engine they reach the gear's observers on the engine's
// thread, in order, and the driving thread never waits; without one they are
// delivered at once.
//
// Threads: one thread drives a manager and its tree (the transfer thread);
// the tree takes no lock. Observers run on the engine's thread.

#include "XCore.Classes.h"
#include "XCore.Engine.Worker.h"
#include "XCore.Engine.h"

#include <cstdint>
#include <string>

class TXProgressManager;

// One node of the tree. Plain object, never counted; its parent (or, for
// the root, the manager) frees it. A node never frees itself.
class TXProgress : public TXObject {
    X_CLASS(TXProgress, TXObject)
public:
    // A root when parent is null (the manager then sets Base, Span, Manager).
    explicit TXProgress(TXProgress* parent);
    ~TXProgress() override;

    // Position := value, or Max when value is greater; then the manager's
    // global position follows.
    void SetPosition(uint32_t value);
    // Ignored for 0 and the current Max; lowers Position to the new Max
    // silently.
    void SetMax(uint32_t value);
    // The maximum for a count of units (0 ignored); a position beyond it is
    // brought back and reported.
    void SetCount(uint32_t value);
    void SetPercent(uint8_t percent);
    // Opens a child covering percent (0..100) of this node from the current
    // position; an open child is ended and freed first. The child becomes the
    // manager's Current.
    TXProgress* BeginSection(uint8_t percent);
    // Opens a child covering exactly the next unit of this node.
    TXProgress* BeginStep();
    // Moves to Max, moves the parent to EndInParent (the root instead sets
    // the manager's position to 1000 directly), frees an open child and makes
    // the parent the manager's Current.
    void EndSection();

    [[nodiscard]] uint32_t Position() const noexcept { return FPosition; }
    [[nodiscard]] uint32_t Max() const noexcept { return FMax; }
    [[nodiscard]] int32_t Base() const noexcept { return FBase; }
    [[nodiscard]] uint32_t Span() const noexcept { return FSpan; }
    [[nodiscard]] uint32_t EndInParent() const noexcept { return FEndInParent; }
    [[nodiscard]] TXProgress* Parent() const noexcept { return FParent; }
    [[nodiscard]] TXProgress* Child() const noexcept { return FChild; }
    [[nodiscard]] TXProgressManager* Manager() const noexcept { return FManager; }

private:
    friend class TXProgressManager;

    [[nodiscard]] int32_t GlobalOf(uint32_t position) const;
    // Ends and frees the open child, if any.
    void EndChild();
    TXProgress* OpenChild(int32_t base, uint32_t span, uint32_t endInParent);

    uint32_t FPosition = 0;
    uint32_t FMax = 1000;
    int32_t FBase = 0;
    uint32_t FSpan = 0;
    uint32_t FEndInParent = 0;
    TXProgress* FParent;          // not owned
    TXProgress* FChild = nullptr; // owned
    TXProgressManager* FManager;  // not owned
};

// The worker that owns a progress tree and announces through its gear. It
// has no engine of its own; the gear (which owns the manager) outlives it.
class TXProgressManager : public TXCustomWorker {
    X_CLASS(TXProgressManager, TXCustomWorker)
public:
    explicit TXProgressManager(IXGear* gear) : FGear(gear) {}
    ~TXProgressManager() override;

    // Begins a run and answers the new root (the old tree is freed). Sends
    // the section text (also when unchanged) and the style, and the position
    // when it differs from the last one announced. The position itself is
    // kept: a new run shows the old one until the driver sets 0.
    TXProgress* Start(const std::string& sectionText);
    void SetSectionText(const std::string& text);
    void SetStyle(uint8_t style);
    // Takes the value (at most 1000) when it is 0 or beyond the position,
    // then announces.
    void SetGlobalPosition(int32_t value);
    [[nodiscard]] int32_t GetPosition() const noexcept { return FPosition; }

    [[nodiscard]] TXProgress* Root() const noexcept { return FRoot; }
    [[nodiscard]] TXProgress* Current() const noexcept { return FCurrent; }
    [[nodiscard]] const std::string& SectionText() const noexcept { return FSectionText; }
    [[nodiscard]] uint8_t Style() const noexcept { return FStyle; }
    [[nodiscard]] int32_t LastAnnounced() const noexcept { return FLastAnnounced; }
    [[nodiscard]] IXGear* Gear() const noexcept { return FGear; }

private:
    friend class TXProgress;

    void Announce();
    void SendPosition();
    void SendNotification(IXNotification* notification);

    std::string FSectionText;
    uint8_t FStyle = 0;
    int32_t FLastAnnounced = 0;
    int32_t FPosition = 0;
    TXProgress* FRoot = nullptr;    // owned
    TXProgress* FCurrent = nullptr; // not owned
    IXGear* FGear;                  // not counted: the gear owns this manager
};

// The gear that owns a progress manager; its observers receive the
// manager's announcements (on the engine's thread when it has an engine).
class TXProgressGear : public TXGear {
    X_CLASS(TXProgressGear, TXGear)
public:
    explicit TXProgressGear(IXEngine* engine = nullptr) : TXGear(engine) {}
    ~TXProgressGear() override;

    // Creates the manager and hands it this gear.
    void Initialize() override;
    [[nodiscard]] TXProgressManager* Manager() const noexcept { return FManager; }

private:
    TXProgressManager* FManager = nullptr; // owned
};
