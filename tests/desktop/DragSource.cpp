// tavrin-test-dragsource: the end-to-end test's own drag source, a small
// window that drags files the way a file manager does, over the real X11
// drag-and-drop protocol.
//
//   tavrin-test-dragsource [--model-first] [--offer copy,move,link] PATH...
//     shows a 100 x 100 window titled "DragSource"; a press and a move of
//     the left button in it starts a drag of the paths (their text/uri-list,
//     after a Qt item model's data with --model-first), offering the listed
//     actions and proposing a move when one is offered. When the drag ends
//     it prints "result copy|move|link|ignore", serves the data three
//     seconds longer (the target reads it after the drop) and exits.
//   tavrin-test-dragsource --clipboard
//     prints the clipboard's text and exits.
#include "DragSourceSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const char* ActionName(Qt::DropAction action) {
    switch (action) {
    case Qt::CopyAction:
        return "copy";
    case Qt::MoveAction:
        return "move";
    case Qt::LinkAction:
        return "link";
    default:
        return "ignore";
    }
}

class TDragSource : public QWidget {
public:
    TDragSource(std::vector<std::string> paths, bool modelFirst, Qt::DropActions offered)
        : FPaths(std::move(paths)), FModelFirst(modelFirst), FOffered(offered) {
        setWindowTitle(QStringLiteral("DragSource"));
        resize(100, 100);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton)
            FPressed = event->position().toPoint();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton) || FStarted ||
            (event->position().toPoint() - FPressed).manhattanLength() <
                QApplication::startDragDistance())
            return;
        FStarted = true;
        std::unique_ptr<QMimeData> data = FileManagerData(FPaths);
        if (!FModelFirst) {
            auto plain = std::make_unique<QMimeData>();
            plain->setUrls(data->urls());
            data = std::move(plain);
        }
        auto* drag = new QDrag(this);
        drag->setMimeData(data.release());
        const Qt::DropAction proposed =
            (FOffered & Qt::MoveAction) ? Qt::MoveAction : Qt::CopyAction;
        const Qt::DropAction result = drag->exec(FOffered, proposed);
        std::printf("result %s\n", ActionName(result));
        std::fflush(stdout);
        // The drop's target fetches the data after the drag has ended, as
        // it does from a file manager, which goes on running: the data is
        // served a while longer.
        QTimer::singleShot(3000, qApp, &QApplication::quit);
    }

private:
    std::vector<std::string> FPaths;
    bool FModelFirst;
    Qt::DropActions FOffered;
    QPoint FPressed;
    bool FStarted = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    std::vector<std::string> paths;
    bool modelFirst = false;
    Qt::DropActions offered = Qt::CopyAction;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--clipboard") {
            std::printf("%s", QApplication::clipboard()->text().toUtf8().constData());
            return 0;
        }
        if (argument == "--model-first") {
            modelFirst = true;
        } else if (argument == "--offer" && i + 1 < argc) {
            const std::string list = argv[++i];
            offered = {};
            if (list.find("copy") != std::string::npos)
                offered |= Qt::CopyAction;
            if (list.find("move") != std::string::npos)
                offered |= Qt::MoveAction;
            if (list.find("link") != std::string::npos)
                offered |= Qt::LinkAction;
        } else {
            paths.push_back(argument);
        }
    }
    TDragSource source(paths, modelFirst, offered);
    source.show();
    return QApplication::exec();
}
