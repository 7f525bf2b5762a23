/*
 * Implements the progress tree and its manager. A driver moves a node's local position; GlobalOf
 * maps it onto the per-mille scale, and SetPosition hands the result to the manager. The manager
 * keeps only rising values and posts each change once through its gear. BeginSection and BeginStep
 * first end any open child, then open a new one, which becomes the manager's Current. EndSection
 * moves the parent to the child's end and hands Current back up. Start builds the root, and only
 * the root receives the manager directly; every other node copies it from its parent.
 */
#include "XCore.Progress.h"

#include "XCore.Engine.Aspects.h"

#include <cmath>
#include <utility>

namespace {

// round(a * b / c) in extended precision, halves to even (the default
// rounding mode of llrint).
[[nodiscard]] int64_t RoundQuotient(uint32_t a, uint32_t b, uint32_t c) {
    // Both factors are widened before multiplying, so a 32-bit product cannot wrap. Example: a =
    // 1, b = 1, c = 2 gives exactly 0.5, which rounds to 0; with b = 3 it gives 1.5, which rounds
    // to 2.
    return std::llrint(static_cast<long double>(a) * b / c);
}

// round(percent * value * 0.01) in extended precision, halves to even.
[[nodiscard]] int64_t RoundPercent(uint8_t percent, uint32_t value) {
    return std::llrint(static_cast<long double>(percent) * value * 0.01L);
}

} // namespace

// --- TXProgress ----------------------------------------------------------

TXProgress::TXProgress(TXProgress* parent)
    : FParent(parent), FManager(parent ? parent->FManager : nullptr) {}

// Freeing a node frees its open child, which frees its own, so deleting the root frees the whole
// open chain.
TXProgress::~TXProgress() {
    delete std::exchange(FChild, nullptr);
}

int32_t TXProgress::GlobalOf(uint32_t position) const {
    // FMax is never 0, since it starts at 1000 and SetMax refuses 0, so the quotient is always
    // defined. Example: Span 300, Max 1000, position 500 and Base 200 give round(150) + 200 = 350.
    return static_cast<int32_t>(RoundQuotient(FSpan, position, FMax) + FBase);
}

void TXProgress::SetPosition(uint32_t value) {
    FPosition = value > FMax ? FMax : value;
    if (FManager)
        FManager->SetGlobalPosition(GlobalOf(FPosition));
}

void TXProgress::SetMax(uint32_t value) {
    // Refusing 0 is what keeps GlobalOf from dividing by zero.
    if (value != FMax && value != 0)
        FMax = value;
    if (FMax < FPosition)
        FPosition = FMax;
}

void TXProgress::SetCount(uint32_t value) {
    if (value == 0)
        return;
    SetMax(value);
    if (value < FPosition)
        SetPosition(value);
}

void TXProgress::SetPercent(uint8_t percent) {
    // The percent is taken of the node's own scale: with Max 40, 25 percent gives position 10.
    SetPosition(static_cast<uint32_t>(RoundPercent(percent, FMax)));
}

void TXProgress::EndChild() {
    if (!FChild)
        return;
    // The child's EndSection moves this node to the child's EndInParent and makes this node
    // Current again before the child is freed.
    FChild->EndSection();
    delete std::exchange(FChild, nullptr);
}

TXProgress* TXProgress::OpenChild(int32_t base, uint32_t span, uint32_t endInParent) {
    auto* child = XCreate<TXProgress>(this);
    child->FBase = base;
    child->FSpan = span;
    child->FEndInParent = endInParent;
    FChild = child;
    // Current always follows the newest open node, the one the driver reports on.
    if (FManager)
        FManager->FCurrent = child;
    return child;
}

TXProgress* TXProgress::BeginSection(uint8_t percent) {
    // A section never reaches beyond its node.
    const uint8_t p = percent > 100 ? 100 : percent;
    // The child is placed after an open child has ended (which moves the
    // position).
    EndChild();
    // Example: Base 0, Span 1000, Max 10, position 3, 50 percent. The child gets Base GlobalOf(3)
    // = 300, Span round(500) = 500 and EndInParent round(5) + 3 = 8. An end beyond Max is clamped
    // later by SetPosition.
    return OpenChild(GlobalOf(FPosition), static_cast<uint32_t>(RoundPercent(p, FSpan)),
                     static_cast<uint32_t>(RoundPercent(p, FMax) + FPosition));
}

TXProgress* TXProgress::BeginStep() {
    EndChild();
    // Both bounds are rounded before subtracting, so consecutive steps tile the span with no gap
    // or overlap. Example: Span 1000, Max 3, position 1 gives 333 and 667, so the step spans 334
    // units from 333.
    const int64_t from = RoundQuotient(FSpan, FPosition, FMax);
    const int64_t to = RoundQuotient(FSpan, FPosition + 1, FMax);
    return OpenChild(GlobalOf(FPosition), static_cast<uint32_t>(to - from), FPosition + 1);
}

void TXProgress::EndSection() {
    // Moving to Max first announces the node's own end, Base + Span, before the parent moves.
    SetPosition(FMax);
    if (FParent)
        FParent->SetPosition(FEndInParent);
    else if (FManager)
        FManager->FPosition = 1000; // the root's end was announced just above
    delete std::exchange(FChild, nullptr);
    if (FManager)
        FManager->FCurrent = FParent;
}

// --- TXProgressManager ---------------------------------------------------

TXProgressManager::~TXProgressManager() {
    // Current is dropped before the tree is freed, so it never names a freed node.
    FCurrent = nullptr;
    delete std::exchange(FRoot, nullptr);
}

TXProgress* TXProgressManager::Start(const std::string& sectionText) {
    FCurrent = nullptr;
    delete std::exchange(FRoot, nullptr);
    Reset();
    FRoot = XCreate<TXProgress>(nullptr);
    FRoot->FBase = 0;
    FRoot->FSpan = 1000;
    FRoot->FManager = this;
    FCurrent = FRoot;
    // SetSectionText sends nothing for an unchanged text, so the notification is sent here
    // instead, and every run announces its section.
    if (sectionText != FSectionText)
        SetSectionText(sectionText);
    else
        SendNotification(XNotification(new TXProgressSectionChangedAspect(FSectionText)).Get());
    SendNotification(XNotification(new TXProgressStyleChangedAspect(FStyle)).Get());
    // This is the same test as Announce: a run that begins where the last one ended sends no
    // duplicate position.
    if (FPosition != FLastAnnounced) {
        FLastAnnounced = FPosition;
        SendPosition();
    }
    return FRoot;
}

void TXProgressManager::SetSectionText(const std::string& text) {
    if (text == FSectionText)
        return;
    FSectionText = text;
    SendNotification(XNotification(new TXProgressSectionChangedAspect(text)).Get());
}

void TXProgressManager::SetStyle(uint8_t style) {
    if (style == FStyle)
        return;
    FStyle = style;
    SendNotification(XNotification(new TXProgressStyleChangedAspect(style)).Get());
}

void TXProgressManager::SetGlobalPosition(int32_t value) {
    // A driver that steps beyond its count must not push the bar past its
    // end: the scale stops at 1000.
    if (value > 1000)
        value = 1000;
    // Example: at position 400, a report of 380 or 400 is ignored and 401 is taken; 0 is taken
    // from any position.
    if (value != 0 && value <= FPosition)
        return;
    FPosition = value;
    Announce();
}

void TXProgressManager::Announce() {
    if (FPosition == FLastAnnounced)
        return;
    FLastAnnounced = FPosition;
    SendPosition();
}

void TXProgressManager::SendPosition() {
    SendNotification(XNotification(new TXProgressChangedAspect(FPosition)).Get());
}

void TXProgressManager::SendNotification(IXNotification* notification) {
    if (FGear)
        FGear->Post(notification);
}

// --- TXProgressGear ------------------------------------------------------

TXProgressGear::~TXProgressGear() {
    delete std::exchange(FManager, nullptr);
}

void TXProgressGear::Initialize() {
    TXGear::Initialize();
    // The manager is created only after the base gear has been initialised.
    FManager = XCreate<TXProgressManager>(static_cast<IXGear*>(this));
}
