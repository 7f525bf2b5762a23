#include "XNimbra.VCL.Shell.h"

#include "Platform.Application.h"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QDropEvent>
#include <QMimeData>
#include <QObject>
#include <QUrl>
#include <QWidget>

#include <exception>
#include <string>

// The notifier's place in the target's event handling, and its ear for the
// target's destruction. Owned by the notifier; it has no Qt parent, so the
// target's destruction never frees it.
class TXShellDropFilesNotifier::TFilter final : public QObject {
public:
    explicit TFilter(TXShellDropFilesNotifier& owner) : FOwner(owner) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        (void)watched;
        return FOwner.FilterEvent(event);
    }

private:
    TXShellDropFilesNotifier& FOwner;
};

namespace {

const QString UriListType = QStringLiteral("text/uri-list");

// The local path of one URL as the bytes of the file name, or "" when it
// does not name a file on this machine. The path is taken from its encoded
// form so that names which are not valid UTF-8 keep their exact bytes
// (decoding to text would replace them and name another file, or none).
std::string LocalPathOf(const std::string& line) {
    // As Qt reads a drag's URLs: the line as UTF-8 (an address with raw
    // non-ASCII letters comes back percent-encoded, as UTF-8).
    const QUrl url(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
    if (!url.isValid() || !url.isLocalFile())
        return {};
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return {};
    const QByteArray raw = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return raw.toStdString();
}

// The drag's text/uri-list, and nothing else it offers.
std::vector<std::string> DroppedPaths(const QMimeData* data) {
    if (data == nullptr || !data->hasFormat(UriListType))
        return {};
    return LocalPathsFromUriList(data->data(UriListType).toStdString());
}

bool CarriesLocalFiles(const QMimeData* data) {
    return !DroppedPaths(data).empty();
}

// The dropped paths are only listed, never moved: a drop taken as a move
// would tell the drag source to delete its files.
bool OffersCopy(const QDropEvent& event) {
    return (event.possibleActions() & (Qt::CopyAction | Qt::LinkAction)) != 0;
}

Qt::DropAction CopyActionFor(const QDropEvent& event) {
    return (event.possibleActions() & Qt::CopyAction) ? Qt::CopyAction : Qt::LinkAction;
}

// Appends the local paths of the drop in the order given. A failure while
// reading ends the list where it is: the handler gets what was read.
void ReadDroppedPaths(const QMimeData* data, TStringList& paths) noexcept {
    try {
        for (const std::string& path : DroppedPaths(data))
            paths.Add(path);
    } catch (...) {
    }
}

void HandOnException(std::exception_ptr error) noexcept {
    if (TApplication* application = Application())
        application->HandleException(error);
}

} // namespace

std::vector<std::string> LocalPathsFromUriList(const std::string& uriList) {
    std::vector<std::string> paths;
    size_t start = 0;
    while (start < uriList.size()) {
        size_t end = uriList.find('\n', start);
        if (end == std::string::npos)
            end = uriList.size();
        std::string line = uriList.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line.front() == '#')
            continue;
        std::string path = LocalPathOf(line);
        if (!path.empty())
            paths.push_back(std::move(path));
    }
    return paths;
}

std::string UriListFromPaths(const std::vector<std::string>& paths) {
    std::string list;
    for (const std::string& path : paths) {
        const QByteArray encoded =
            QByteArray(path.data(), static_cast<qsizetype>(path.size())).toPercentEncoding("/");
        list += "file://" + encoded.toStdString() + "\r\n";
    }
    return list;
}

TXShellDropFilesNotifier::TXShellDropFilesNotifier(TComponent* owner) : TComponent(owner) {}

TXShellDropFilesNotifier::~TXShellDropFilesNotifier() {
    Unchain(true);
}

void TXShellDropFilesNotifier::SetEnabled(bool value) {
    if (value == FEnabled)
        return;
    FEnabled = value;
    if (FTarget)
        ApplyAcceptDrops(FEnabled);
}

void TXShellDropFilesNotifier::SetTarget(QWidget* value) {
    if (value == FTarget)
        return;
    Unchain(true);
    if (value)
        Chain(value);
}

void TXShellDropFilesNotifier::Chain(QWidget* target) {
    auto filter = std::make_unique<TFilter>(*this);
    // The connection ends with the filter, so a notifier that is gone is
    // never told.
    QObject::connect(target, &QObject::destroyed, filter.get(), [this] { TargetDestroyed(); });
    target->installEventFilter(filter.get());
    // Over a list's rows Qt delivers drags to its viewport, the widget that
    // shows them, when that accepts drops.
    if (auto* scrolling = qobject_cast<QAbstractScrollArea*>(target)) {
        FViewport = scrolling->viewport();
        FViewport->installEventFilter(filter.get());
    }
    FFilter = std::move(filter);
    FTarget = target;
    FSavedAcceptDrops = target->acceptDrops();
    if (FEnabled)
        ApplyAcceptDrops(true);
}

void TXShellDropFilesNotifier::Unchain(bool targetAlive) {
    if (!FTarget)
        return;
    if (targetAlive) {
        if (FEnabled)
            ApplyAcceptDrops(false);
        FTarget->removeEventFilter(FFilter.get());
        if (FViewport)
            FViewport->removeEventFilter(FFilter.get());
    }
    FTarget = nullptr;
    FViewport = nullptr;
    // May run inside the filter's own call (a handler that changes Target);
    // nothing touches the filter after it returns.
    FFilter.reset();
}

void TXShellDropFilesNotifier::ApplyAcceptDrops(bool accept) {
    FTarget->setAcceptDrops(accept || FSavedAcceptDrops);
}

// The target is inside its destructor: only forget it.
void TXShellDropFilesNotifier::TargetDestroyed() {
    Unchain(false);
}

bool TXShellDropFilesNotifier::FilterEvent(QEvent* event) {
    if (!FEnabled)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!CarriesLocalFiles(drag->mimeData()))
            return false;
        if (OffersCopy(*drag)) {
            drag->setDropAction(CopyActionFor(*drag));
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop:
        return DropFiles(event);
    default:
        return false;
    }
}

bool TXShellDropFilesNotifier::DropFiles(QEvent* event) {
    auto* drop = static_cast<QDropEvent*>(event);
    if (!CarriesLocalFiles(drop->mimeData()))
        return false;
    if (!OffersCopy(*drop)) {
        drop->ignore();
        return true;
    }
    TStringList paths;
    ReadDroppedPaths(drop->mimeData(), paths);
    drop->setDropAction(CopyActionFor(*drop));
    drop->accept();
    // The handler may free this notifier or change its target: nothing of
    // this object is used after the call.
    const TXShellDropFilesEvent handler = OnDropFiles;
    if (handler) {
        try {
            handler(this, &paths);
        } catch (...) {
            // Exceptions must not cross Qt's event dispatch; they go where
            // window procedures' exceptions go.
            HandOnException(std::current_exception());
        }
    }
    return true;
}
