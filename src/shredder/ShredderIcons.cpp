// tavrin-shredder-icons: writes the program's icon for installation, from
// the same drawing the program shows: the SVG and a PNG for each size of the
// hicolor theme, as <folder>/hicolor/scalable/apps/<name>.svg and
// <folder>/hicolor/<n>x<n>/apps/<name>.png. Run at build time.
#include "Shred.Images.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

#include <iostream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: tavrin-shredder-icons FOLDER NAME\n";
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/hicolor/");
    const QString name = QString::fromLocal8Bit(argv[2]);
    const QString scalable = folder + QStringLiteral("scalable/apps/");
    if (!QDir().mkpath(scalable)) {
        std::cerr << "tavrin-shredder-icons: cannot make " << scalable.toStdString() << "\n";
        return 1;
    }
    QFile svg(scalable + name + QStringLiteral(".svg"));
    const std::string text = AppIconSvg();
    if (!svg.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        svg.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size())) {
        std::cerr << "tavrin-shredder-icons: cannot write " << svg.fileName().toStdString() << "\n";
        return 1;
    }
    for (const int size : AppIconSizes()) {
        const QString apps = folder + QStringLiteral("%1x%1/apps/").arg(size);
        const QString file = apps + name + QStringLiteral(".png");
        if (!QDir().mkpath(apps) || !AppIconImage(size).save(file, "PNG")) {
            std::cerr << "tavrin-shredder-icons: cannot write " << file.toStdString() << "\n";
            return 1;
        }
    }
    return 0;
}
