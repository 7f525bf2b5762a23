#pragma once
// TXProgressBar: a Qt progress bar with the range, position and stepping of
// the original platform's bar, and TXProgressBarStyleHook, which paints the
// bar's marquee style.
//
// Range and position: Min 0, Max 100, Position 0 and Step 10 at first.
// Position is always kept within Min..Max (a value outside is clamped);
// moving one end of the range past the other moves the other end with it.
// StepIt adds Step; a position that passes Max starts over from Min (and one
// that passes Min from Max), as the platform's bar does. The bar shows no
// text.
//
// Styles: pbstNormal paints as Qt's progress bar does. pbstMarquee shows a
// moving chunk, painted by the bar's style hook.
//
// The style hook belongs to its bar (one per bar, made with it; Qt has no
// registry of per-class painters, so no start-up unit is needed). It is
// active while the bar is in marquee style. It owns a 200 ms timer that
// repaints the visible bar; the timer stops itself while the bar is hidden
// and starts again when the bar is shown or switched to marquee. Each paint
// of the bar draws the frame and one chunk a tenth of the bar's length
// (rounded), at chunk counter x chunk length from the start (the left, or
// the bottom of a vertical bar), then advances the counter 0..9, wrapping
// from 9 to 0.
//
// Main thread only.

#include "Platform.TypInfo.h"

#include <QProgressBar>
#include <QRect>
#include <QTimer>

#include <cstdint>
#include <memory>

class QPainter;

enum class TProgressBarStyle : uint8_t { pbstNormal, pbstMarquee };
X_ENUM(TProgressBarStyle, "pbstNormal", "pbstMarquee");

class TXProgressBar;

class TXProgressBarStyleHook {
public:
    static constexpr int TimerInterval = 200; // ms
    static constexpr int ChunkCount = 10;

    explicit TXProgressBarStyleHook(TXProgressBar& bar);
    TXProgressBarStyleHook(const TXProgressBarStyleHook&) = delete;
    TXProgressBarStyleHook& operator=(const TXProgressBarStyleHook&) = delete;

    // Whether the hook paints the bar (marquee style).
    [[nodiscard]] bool Active() const;
    // The chunk the next paint draws: 0..9.
    [[nodiscard]] int ChunkCounter() const noexcept { return FChunkCounter; }
    // Where the last paint drew its chunk (empty before the first).
    [[nodiscard]] QRect LastChunk() const noexcept { return FLastChunk; }
    [[nodiscard]] const QTimer& Timer() const noexcept { return FTimer; }

    // The timer's work: repaints the visible bar at once, or stops the
    // timer while the bar is hidden.
    void TimerTick();
    // Starts or stops the timer after the bar's style or visibility changed.
    void Update();
    // Paints the frame and the current chunk, then advances the counter.
    void Paint(QPainter& painter);

private:
    TXProgressBar& FBar;
    QTimer FTimer;
    int FChunkCounter = 0;
    QRect FLastChunk;
};

class TXProgressBar : public QProgressBar, public TObject {
    Q_OBJECT
    X_CLASS(TXProgressBar, TObject)
    X_PUBLISHED_BEGIN
    X_PROPERTY(int32_t, Min, Min, SetMin, X_DEFAULT(0))
    X_PROPERTY(int32_t, Max, Max, SetMax, X_DEFAULT(100))
    X_PROPERTY(int32_t, Position, Position, SetPosition, X_DEFAULT(0))
    X_PROPERTY(int32_t, Step, Step, SetStep, X_DEFAULT(10))
    X_PROPERTY(TProgressBarStyle, Style, Style, SetStyle, X_DEFAULT(TProgressBarStyle::pbstNormal))
    X_PUBLISHED_END
public:
    explicit TXProgressBar(QWidget* parent = nullptr);
    ~TXProgressBar() override;

    [[nodiscard]] int32_t Min() const noexcept { return FMin; }
    void SetMin(int32_t value);
    [[nodiscard]] int32_t Max() const noexcept { return FMax; }
    void SetMax(int32_t value);
    [[nodiscard]] int32_t Position() const noexcept { return FPosition; }
    void SetPosition(int32_t value);
    [[nodiscard]] int32_t Step() const noexcept { return FStep; }
    void SetStep(int32_t value) { FStep = value; }
    // Position + Step, wrapping round the range.
    void StepIt();
    // Position + delta, clamped to the range.
    void StepBy(int32_t delta);
    // Shows part of the step after Position as filled (percent 0..100)
    // without changing Position, for a long step seen while it runs; any
    // change of Position or the range clears it.
    void SetPartial(int32_t percent);
    [[nodiscard]] int32_t Partial() const noexcept { return FPartial; }

    [[nodiscard]] TProgressBarStyle Style() const noexcept { return FStyle; }
    void SetStyle(TProgressBarStyle value);
    [[nodiscard]] TXProgressBarStyleHook& StyleHook() const noexcept { return *FHook; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class TXProgressBarStyleHook;
    // The painting hook's access to Qt's style options of the bar.
    void InitStyleOption(QStyleOptionProgressBar& option) const { initStyleOption(&option); }
    // Pushes range and position to Qt's bar.
    void Sync();

    int32_t FMin = 0;
    int32_t FMax = 100;
    int32_t FPosition = 0;
    int32_t FStep = 10;
    int32_t FPartial = 0;
    TProgressBarStyle FStyle = TProgressBarStyle::pbstNormal;
    std::unique_ptr<TXProgressBarStyleHook> FHook;
};
