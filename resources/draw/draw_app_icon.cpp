// Draws the program's icon for the desktop's menus, in the sizes the hicolor
// icon theme holds: DIR/hicolor/<N>x<N>/apps/velmora.png. A rounded tile in
// the program's blue with a white screen on it showing a small landscape
// wallpaper: the desktop, made one's own. Drawn per size rather than scaled,
// so that the small sizes stay sharp. With --ico, the Windows icon file of
// the program file, its shortcut and its entry among installed programs.
//
//   velmora-draw-app-icon DIR
//   velmora-draw-app-icon --ico FILE
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QSaveFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

QImage AppIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0); // drawn on a 64-unit grid

    QPainterPath tile;
    tile.addRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
    QLinearGradient blue(0, 2, 0, 62);
    blue.setColorAt(0, QColor(92, 170, 230));
    blue.setColorAt(1, QColor(30, 96, 168));
    p.fillPath(tile, blue);

    // The screen and its stand.
    const QRectF screen(10, 13, 44, 30);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(screen.adjusted(-2.5, -2.5, 2.5, 2.5), 3, 3);
    p.drawRect(QRectF(28, 45, 8, 5));
    p.drawRoundedRect(QRectF(20, 49, 24, 4), 2, 2);

    // The wallpaper: sky, sun and two hills.
    p.save();
    p.setClipRect(screen);
    QLinearGradient sky(0, screen.top(), 0, screen.bottom());
    sky.setColorAt(0, QColor(255, 214, 120));
    sky.setColorAt(1, QColor(250, 150, 90));
    p.fillRect(screen, sky);
    p.setBrush(QColor(255, 250, 220));
    p.drawEllipse(QPointF(42, 21), 4.5, 4.5);
    QPainterPath far;
    far.moveTo(8, 44);
    far.cubicTo(18, 26, 30, 28, 40, 44);
    p.fillPath(far, QColor(70, 150, 90));
    QPainterPath near;
    near.moveTo(22, 44);
    near.cubicTo(32, 30, 46, 30, 56, 44);
    p.fillPath(near, QColor(40, 120, 70));
    p.restore();
    return image;
}

void PutLittleEndian(QByteArray& out, quint32 value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xff));
}

// An icon file of several sizes, each a PNG picture (as Windows reads them
// since Vista). Qt's own ICO writer writes a single size, so the small
// directory is written here.
bool WriteIconFile(const QString& file) {
    const int sizes[] = {16, 24, 32, 48, 64, 256};
    constexpr int count = sizeof sizes / sizeof sizes[0];
    QList<QByteArray> pictures;
    for (int size : sizes) {
        QByteArray png;
        QBuffer buffer(&png);
        if (!buffer.open(QIODevice::WriteOnly) || !AppIcon(size).save(&buffer, "PNG"))
            return false;
        pictures.append(png);
    }
    QByteArray ico;
    PutLittleEndian(ico, 0, 2); // reserved
    PutLittleEndian(ico, 1, 2); // an icon, not a cursor
    PutLittleEndian(ico, count, 2);
    quint32 offset = 6 + 16 * count;
    for (int i = 0; i < count; ++i) {
        PutLittleEndian(ico, sizes[i] % 256, 1); // 0 stands for 256
        PutLittleEndian(ico, sizes[i] % 256, 1);
        PutLittleEndian(ico, 0, 2); // no palette, reserved
        PutLittleEndian(ico, 1, 2); // planes
        PutLittleEndian(ico, 32, 2); // bits per pixel
        PutLittleEndian(ico, pictures[i].size(), 4);
        PutLittleEndian(ico, offset, 4);
        offset += pictures[i].size();
    }
    for (const QByteArray& png : pictures)
        ico += png;
    QSaveFile out(file);
    return out.open(QIODevice::WriteOnly) && out.write(ico) == ico.size() && out.commit();
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && QByteArray(argv[1]) == "--ico") {
        if (WriteIconFile(QString::fromLocal8Bit(argv[2])))
            return 0;
        std::fprintf(stderr, "velmora-draw-app-icon: cannot write %s\n", argv[2]);
        return 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmora-draw-app-icon DIR | --ico FILE\n");
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = QStringLiteral("hicolor/%1x%1/apps").arg(size);
        if (!root.mkpath(folder) || !AppIcon(size).save(root.filePath(folder + "/velmora.png"))) {
            std::fprintf(stderr, "velmora-draw-app-icon: cannot write %s\n",
                         qPrintable(root.filePath(folder)));
            return 1;
        }
    }
    return 0;
}
