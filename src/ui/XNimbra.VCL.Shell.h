#pragma once
// TXShellDropFilesNotifier: turns files and folders dragged from the desktop
// (a file manager) and dropped on a widget into one OnDropFiles call with the
// list of dropped paths.
//
// How it sits on the target: the notifier is a framework component (it
// belongs to its owner form and is freed with it), and it watches the target
// widget through a small private Qt object that it owns. That object is
// installed as an event filter on the target (the notifier's place in the
// target's event handling) and listens to the target's destroyed() signal.
// While Enabled, the target accepts drops (setAcceptDrops); the filter then
// accepts drags that carry at least one local file and takes the drop. All
// other events, and every event while not Enabled, go on to the target
// unchanged.
//
// Invariants: while Target is set the filter is installed on it; while
// additionally Enabled is true the target accepts drops. The target's own
// acceptDrops state is saved when it becomes the target and put back when
// it stops being the target (Target changed, notifier destroyed), so a
// widget that accepted drops for its own purposes keeps doing so.
//
// A drop gives one OnDropFiles call with the notifier as sender and a list
// (valid during the call only) of the local paths of the dropped items, in
// the order the drag source gave them: no sorting, no check that they exist,
// folders as they come. Paths are the exact bytes of the file names, also
// for names that are not valid UTF-8. Items that are not local files (web
// addresses, files on another host) are not paths and are left out. The
// drop is always taken as a copy, so the drag source never deletes its
// files because of it; a drag that offers only a move is refused.
//
// What is read: only the text/uri-list of the drag (the list of file URLs
// every file manager offers), through LocalPathsFromUriList. Whatever else a
// drag source offers first (a Qt file manager's item-model data, text) is
// never looked at. A target that scrolls (a list) is watched on its
// viewport too, where Qt delivers the drags that arrive over its rows.
//
// Lifetime: the target is not owned. When it is destroyed the notifier
// forgets it (Target becomes null) without touching it again. The handler
// may change Target or free the notifier during the call.
//
// Main thread only.

#include "Platform.Components.h"
#include "Platform.Methods.h"
#include "Platform.StringList.h"
#include "Platform.TypInfo.h"

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QEvent;

// The local paths of a text/uri-list (RFC 2483: one URL per line, CR LF or
// LF, lines beginning with '#' are comments), in the order given, each the
// exact bytes of the file name (percent-decoded from the URL's path). URLs
// that are not files on this machine (other schemes, another host) and
// lines that are not URLs are left out; "file://localhost/" counts as
// local. The one reader of dropped and forwarded paths.
[[nodiscard]] std::vector<std::string> LocalPathsFromUriList(const std::string& uriList);
// The text/uri-list of paths: "file://" URLs with every byte outside the
// unreserved characters and '/' percent-encoded, CR LF after each.
[[nodiscard]] std::string UriListFromPaths(const std::vector<std::string>& paths);

// Told once per drop: the notifier and the dropped paths.
using TXShellDropFilesEvent = TMethod<void(TObject* sender, TStringList* files)>;

class TXShellDropFilesNotifier : public TComponent {
    X_CLASS(TXShellDropFilesNotifier, TComponent)
    X_PUBLISHED_BEGIN
    X_PROPERTY(bool, Enabled, Enabled, SetEnabled, X_DEFAULT(true))
    X_PROPERTY(QWidget*, Target, Target, SetTarget)
    X_PROPERTY_FIELD(TXShellDropFilesEvent, OnDropFiles, OnDropFiles)
    X_PUBLISHED_END
public:
    explicit TXShellDropFilesNotifier(TComponent* owner = nullptr);
    ~TXShellDropFilesNotifier() override;

    [[nodiscard]] bool Enabled() const noexcept { return FEnabled; }
    // True makes the target accept drops, false gives the target back its
    // own acceptDrops state; the same value changes nothing.
    void SetEnabled(bool value);

    [[nodiscard]] QWidget* Target() const noexcept { return FTarget; }
    // Leaves the old target as it found it and watches the new one (null:
    // none).
    void SetTarget(QWidget* value);

    TXShellDropFilesEvent OnDropFiles;

private:
    class TFilter;
    friend class TFilter;

    // Installs the filter on target and saves its acceptDrops state.
    void Chain(QWidget* target);
    // Removes the filter; the target is only touched when it is still alive.
    void Unchain(bool targetAlive);
    void ApplyAcceptDrops(bool accept);
    void TargetDestroyed();
    // The filter's work: answers whether the event was taken.
    bool FilterEvent(QEvent* event);
    bool DropFiles(QEvent* event);

    std::unique_ptr<TFilter> FFilter;
    QWidget* FTarget = nullptr;
    // A scrolling target's viewport, also watched (it goes with the target).
    QWidget* FViewport = nullptr;
    bool FEnabled = true;
    bool FSavedAcceptDrops = false;
};
