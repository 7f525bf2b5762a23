/*
 * Draws a progress bar with the platform's range, stepping and marquee behaviour on top of
 * QProgressBar. TXProgressBar keeps its own min, max, position and partial step, and Sync pushes
 * them to Qt's range after every change. A style hook owned by the bar runs a timer while the bar
 * is visible and in marquee style. Each tick repaints the bar, and the hook's Paint draws the
 * groove and one highlighted chunk that moves one slot per paint.
 */
#include "XNimbra.VCL.Indicators.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>

#include <algorithm>
#include <cmath>
#include <cstdint>

// --- TXProgressBarStyleHook ---------------------------------------------------

TXProgressBarStyleHook::TXProgressBarStyleHook(TXProgressBar& bar) : FBar(bar) {
    FTimer.setInterval(TimerInterval);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { TimerTick(); });
    Update();
}

bool TXProgressBarStyleHook::Active() const {
    return FBar.Style() == TProgressBarStyle::pbstMarquee;
}

void TXProgressBarStyleHook::TimerTick() {
    // The timer stops itself once the style changes away or the bar is hidden; Update starts it
    // again on the next show or style change.
    if (!Active() || !FBar.isVisible()) {
        FTimer.stop();
        return;
    }
    FBar.repaint();
}

void TXProgressBarStyleHook::Update() {
    if (Active() && FBar.isVisible()) {
        if (!FTimer.isActive())
            FTimer.start();
    } else {
        FTimer.stop();
    }
}

void TXProgressBarStyleHook::Paint(QPainter& painter) {
    QStyleOptionProgressBar option;
    FBar.InitStyleOption(option);
    const QStyle* style = FBar.style();
    style->drawControl(QStyle::CE_ProgressBarGroove, &option, &painter, &FBar);
    const QRect contents = style->subElementRect(QStyle::SE_ProgressBarContents, &option, &FBar);
    const bool vertical = FBar.orientation() == Qt::Vertical;
    const int length = vertical ? contents.height() : contents.width();
    // Each chunk is the contents length divided by ChunkCount, rounded to whole pixels.
    const int chunk = static_cast<int>(std::lround(length / static_cast<double>(ChunkCount)));
    const int offset = FChunkCounter * chunk;
    // A vertical bar fills from the bottom up, as the platform's does.
    FLastChunk = vertical
                     ? QRect(contents.left(), contents.bottom() + 1 - offset - chunk,
                             contents.width(), chunk)
                     : QRect(contents.left() + offset, contents.top(), chunk, contents.height());
    painter.fillRect(FLastChunk, FBar.palette().brush(QPalette::Highlight));
    // Advancing on every paint, and wrapping after ChunkCount slots, makes the chunk move at the
    // timer's pace.
    FChunkCounter = (FChunkCounter + 1) % ChunkCount;
}

// --- TXProgressBar -------------------------------------------------------------

TXProgressBar::TXProgressBar(QWidget* parent)
    : QProgressBar(parent), FHook(std::make_unique<TXProgressBarStyleHook>(*this)) {
    setTextVisible(false);
    Sync();
}

TXProgressBar::~TXProgressBar() = default;

void TXProgressBar::SetMin(int32_t value) {
    FMin = value;
    if (FMax < FMin)
        FMax = FMin;
    SetPosition(FPosition);
}

void TXProgressBar::SetMax(int32_t value) {
    FMax = value;
    if (FMin > FMax)
        FMin = FMax;
    SetPosition(FPosition);
}

void TXProgressBar::SetPosition(int32_t value) {
    FPosition = std::clamp(value, FMin, FMax);
    FPartial = 0;
    Sync();
}

void TXProgressBar::SetPartial(int32_t percent) {
    FPartial = FPosition < FMax ? std::clamp(percent, 0, 100) : 0;
    Sync();
}

void TXProgressBar::StepIt() {
    const int64_t range = int64_t{FMax} - FMin;
    if (range == 0)
        return;
    const int64_t next = int64_t{FPosition} + FStep;
    int64_t position = next;
    // Stepping past either end wraps around the range. With 0..10, step 3 and position 9, next is
    // 12, giving 0 + 12 % 10 = 2. With step -3 and position 1, next is -2, giving 10 - 2 % 10 = 8.
    if (next > FMax)
        position = FMin + (next - FMin) % range;
    else if (next < FMin)
        position = FMax - (int64_t{FMin} - next) % range;
    SetPosition(static_cast<int32_t>(position));
}

void TXProgressBar::StepBy(int32_t delta) {
    // Done in 64 bits so that position plus delta cannot overflow before the clamp.
    const int64_t next = int64_t{FPosition} + delta;
    SetPosition(static_cast<int32_t>(std::clamp<int64_t>(next, FMin, FMax)));
}

void TXProgressBar::SetStyle(TProgressBarStyle value) {
    FStyle = value;
    FHook->Update();
    update();
}

void TXProgressBar::paintEvent(QPaintEvent* event) {
    if (!FHook->Active()) {
        QProgressBar::paintEvent(event);
        return;
    }
    QPainter painter(this);
    FHook->Paint(painter);
}

void TXProgressBar::showEvent(QShowEvent* event) {
    QProgressBar::showEvent(event);
    FHook->Update();
}

void TXProgressBar::Sync() {
    // Qt shows an empty range (0..0) as a busy bar; the platform's bar shows
    // it empty, so an empty range is given to Qt as one unfilled step.
    if (FMin == FMax) {
        // At INT32_MAX the one-step range is moved down by one so that low + 1 still fits in
        // int32.
        const int32_t low = FMin == INT32_MAX ? FMin - 1 : FMin;
        setRange(low, low + 1);
        setValue(low);
        return;
    }
    // A partial step is shown in hundredths of a step, where the range
    // leaves room for them.
    constexpr int64_t Hundredths = 100;
    // For example, a range of 0..10 at position 4 with a partial of 50 is given to Qt as 0..1000
    // at value 450.
    if (FPartial > 0 && int64_t{FMin} * Hundredths >= INT32_MIN &&
        int64_t{FMax} * Hundredths <= INT32_MAX) {
        setRange(static_cast<int>(FMin * Hundredths), static_cast<int>(FMax * Hundredths));
        setValue(static_cast<int>(FPosition * Hundredths + FPartial));
        return;
    }
    setRange(FMin, FMax);
    setValue(FPosition);
}
