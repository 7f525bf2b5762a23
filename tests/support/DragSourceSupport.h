#pragma once
// A drag source of the tests' own, for programs on Qt's offscreen platform
// (which has no drag loop of its own): a drag from another program, offered
// to a window as the platform layer offers it, so Qt itself picks the widget
// under the pointer and asks it, as for a user's drop. (The end-to-end test
// drags for real, over X11's XDND, with a drag source program.)
//
// FileManagerData builds what a Qt-based file manager offers for files: its
// item model's own data (application/x-qabstractitemmodeldatalist: a name
// and two blank cells) before the text/uri-list of the files.
//
// GUI test programs only (needs QApplication).

#include <QCoreApplication>
#include <QDataStream>
#include <QDropEvent>
#include <QMap>
#include <QMimeData>
#include <QUrl>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <string>
#include <vector>

inline constexpr const char* ItemModelMimeType = "application/x-qabstractitemmodeldatalist";

// The model cells of the drag: (row 0, "name"), (row 1, blank), (row 2,
// blank), as QAbstractItemModel::mimeData encodes them.
inline QByteArray ItemModelData(const QString& name) {
    QByteArray encoded;
    QDataStream stream(&encoded, QIODevice::WriteOnly);
    QMap<int, QVariant> named;
    named.insert(Qt::DisplayRole, name);
    stream << 0 << 0 << named;
    stream << 1 << 0 << QMap<int, QVariant>();
    stream << 2 << 0 << QMap<int, QVariant>();
    return encoded;
}

// What a Qt file manager offers when the paths are dragged: its model data
// first, then the files' URLs.
inline std::unique_ptr<QMimeData> FileManagerData(const std::vector<std::string>& paths) {
    auto data = std::make_unique<QMimeData>();
    data->setData(QString::fromLatin1(ItemModelMimeType),
                  ItemModelData(paths.empty() ? QString() : QString::fromStdString(paths[0])));
    QList<QUrl> urls;
    for (const std::string& path : paths)
        urls.append(QUrl::fromLocalFile(QString::fromStdString(path)));
    data->setUrls(urls);
    return data;
}

// Drags data (taken over) with the offered actions over target to point
// (in target's coordinates) and drops it there, holding the modifiers (Shift
// proposes a move, as in a file manager). The window system's part is played
// as Qt's platform layer plays it for a drag from another program: the
// target's window gets the drag's enter, a move and the drop, and Qt routes
// them to the widget under the pointer. Answers the action the drop was
// finished with, which the drag source acts on (Qt::IgnoreAction: refused;
// Qt::MoveAction: the source deletes what it dragged).
inline Qt::DropAction DragAndDrop(QWidget* target, QPoint point, std::unique_ptr<QMimeData> data,
                                  Qt::DropActions offered,
                                  Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* top = target->window();
    QWindow* window = top->windowHandle();
    const QPoint at = target->mapTo(top, point);
    QDragEnterEvent enter(at, offered, data.get(), Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(window, &enter);
    QDragMoveEvent move(at, offered, data.get(), Qt::LeftButton, modifiers);
    // What the platform layer carries over from the enter to the moves.
    if (enter.isAccepted() && enter.dropAction() != Qt::IgnoreAction &&
        (offered & enter.dropAction())) {
        move.setDropAction(enter.dropAction());
        move.accept();
    }
    QCoreApplication::sendEvent(window, &move);
    if (!move.isAccepted() || move.dropAction() == Qt::IgnoreAction) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(window, &leave);
        return Qt::IgnoreAction;
    }
    QDropEvent drop(at, offered, data.get(), Qt::NoButton, modifiers);
    QCoreApplication::sendEvent(window, &drop);
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}
