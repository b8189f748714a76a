// Draws the program's pictures into resources/pictures and writes resources/pictures.qrc.
// The pictures are made here, by code, for this program; run it after changing a drawing:
//   cmake --build build --target draw_pictures && build/tools/draw_pictures resources
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace {

const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kTick(0, 110, 0);
const QColor kBoxLine(64, 64, 64);
const QColor kFolder(240, 200, 60);
const QColor kFolderDark(170, 130, 20);
const QColor kPaper(250, 250, 250);
const QColor kBlue(40, 90, 190);
const QColor kRed(200, 30, 30);

using Draw = std::function<void(QPainter&)>;

struct Picture {
    int width;
    int height;
    bool opaqueWhite;  // white background instead of transparent
    Draw draw;
};

// Draws a three-point check mark scaled to the given box, so one shape fits any size. For box (3,
// 3, 10, 10) the points are (4.8, 8.2), (7.2, 10.8) and (11.5, 5.2). The painter is left with the
// tick pen and no brush.
void tickMark(QPainter& p, QRectF box, qreal pen) {
    QPainterPath path;
    path.moveTo(box.left() + box.width() * 0.18, box.top() + box.height() * 0.52);
    path.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.78);
    path.lineTo(box.left() + box.width() * 0.85, box.top() + box.height() * 0.22);
    p.setPen(QPen(kTick, pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// The half-pixel coordinates used by callers put the 1-pixel outline on pixel centres, so under
// antialiasing it covers whole pixels instead of smearing across two.
void box(QPainter& p, QRectF r) {
    p.setPen(QPen(kBoxLine, 1));
    p.setBrush(kWhite);
    p.drawRect(r);
}

// A tall tick box spanning two grid rows, drawn on 16 x 32 and cut into an upper and a lower
// half that meet at the border between the rows.
QImage bigBox(bool ticked) {
    // The image is twice the height of a grid cell so that one box can be drawn once and then cut
    // by pictures() at y = 16.
    QImage img(16, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The box runs from y 8.5 to 23.5, so it crosses y = 16, where the image is split. The tick
    // box is inset half a pixel on each side.
    box(p, QRectF(1.5, 8.5, 13, 15));
    if (ticked) tickMark(p, QRectF(2, 9, 12, 14), 2.2);
    return img;
}

// Draws in a fixed 16 x 16 space; OpenDir and DirParent scale the painter before calling it. The
// back with its tab is drawn first so the front panel covers its lower part. The open front's top
// edge reaches x 15.5, one pixel past the back, so it looks tilted toward the viewer.
void folder(QPainter& p, bool open) {
    p.setPen(QPen(kFolderDark, 1));
    p.setBrush(kFolderDark.lighter(130));
    QPainterPath back;
    back.moveTo(1.5, 3.5);
    back.lineTo(6.5, 3.5);
    back.lineTo(7.5, 5.5);
    back.lineTo(14.5, 5.5);
    back.lineTo(14.5, 13.5);
    back.lineTo(1.5, 13.5);
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(kFolder);
    if (open) {
        QPainterPath front;
        front.moveTo(1.5, 13.5);
        front.lineTo(4.0, 7.5);
        front.lineTo(15.5, 7.5);
        front.lineTo(13.0, 13.5);
        front.closeSubpath();
        p.drawPath(front);
    } else {
        p.drawRect(QRectF(1.5, 6.5, 13, 7));
    }
}

// The outline cuts 3 pixels off the top-right corner as a folded corner. Ruled lines start 4 below
// the top and repeat every 2.5 while y < bottom - 1. For TabProfile's rect (top 1.5, bottom 14.5)
// that gives lines at 5.5, 8, 10.5 and 13.
void document(QPainter& p, QRectF r) {
    p.setPen(QPen(kBoxLine, 1));
    p.setBrush(kPaper);
    QPainterPath d;
    d.moveTo(r.left(), r.top());
    d.lineTo(r.right() - 3, r.top());
    d.lineTo(r.right(), r.top() + 3);
    d.lineTo(r.right(), r.bottom());
    d.lineTo(r.left(), r.bottom());
    d.closeSubpath();
    p.drawPath(d);
    p.setPen(QPen(QColor(150, 150, 150), 1));
    for (qreal y = r.top() + 4; y < r.bottom() - 1; y += 2.5)
        p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
}

// Fills a triangle with its point at tip and a base 2 * size tall. With right true the base lies
// size to the left, so the head points right; for HelpHide the base corners are (7.5, 3.5) and
// (7.5, 12.5). The painter is left with no pen and a black brush.
void arrowHead(QPainter& p, QPointF tip, qreal size, bool right) {
    const qreal d = right ? -size : size;
    QPainterPath a;
    a.moveTo(tip);
    a.lineTo(tip.x() + d, tip.y() - size);
    a.lineTo(tip.x() + d, tip.y() + size);
    a.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kBlack);
    p.drawPath(a);
}

// A bent arrow: down from the top left, then right, ending in a head.
void bentArrow(QPainter& p, qreal top, qreal bendY) {
    // The shaft stops at x 9.5, exactly where the head's base lies (12 - 2.5), so line and head
    // meet without a gap.
    p.setPen(QPen(kBlack, 1));
    p.drawLine(QPointF(3.5, top), QPointF(3.5, bendY));
    p.drawLine(QPointF(3.5, bendY), QPointF(9.5, bendY));
    arrowHead(p, QPointF(12.0, bendY), 2.5, true);
}

// Body, lid and handle are drawn in turn, with outlines sharing edges. The loop adds three
// vertical slats at x 7, 9 and 11.
void trash(QPainter& p) {
    p.setPen(QPen(kBoxLine, 1));
    p.setBrush(QColor(200, 200, 210));
    p.drawRect(QRectF(4.5, 5.5, 9, 10));
    p.drawRect(QRectF(3.5, 3.5, 11, 2));
    p.drawRect(QRectF(7.5, 1.5, 3, 2));
    for (qreal x = 7; x <= 11; x += 2) p.drawLine(QPointF(x, 7.5), QPointF(x, 13.5));
}

// Building by name into a std::map means main walks the pictures in key order, so the qrc entries
// come out sorted. Assigning the same name twice keeps only the last drawing.
std::map<std::string, Picture> pictures() {
    std::map<std::string, Picture> all;

    // Ticks of the results grid (16 x 16).
    all["SmallTick"] = {16, 16, false, [](QPainter& p) {
                            box(p, QRectF(2.5, 2.5, 11, 11));
                            tickMark(p, QRectF(3, 3, 10, 10), 2.0);
                        }};
    all["SmallUnTick"] = {16, 16, false, [](QPainter& p) { box(p, QRectF(2.5, 2.5, 11, 11)); }};
    all["SimpleTick"] = {16, 16, false,
                         [](QPainter& p) { tickMark(p, QRectF(1, 1, 14, 14), 2.4); }};
    // Each tall image is captured by value in both lambdas, so it stays alive as long as the map.
    // The source rectangle starts at y 0 for the "1" picture and y 16 for the "2" picture, giving
    // BigTick1, BigTick2, BigUnTick1 and BigUnTick2.
    for (bool ticked : {true, false}) {
        const QImage tall = bigBox(ticked);
        const std::string name = ticked ? "BigTick" : "BigUnTick";
        all[name + "1"] = {16, 16, false,
                           [tall](QPainter& p) { p.drawImage(0, 0, tall, 0, 0, 16, 16); }};
        all[name + "2"] = {16, 16, false,
                           [tall](QPainter& p) { p.drawImage(0, 0, tall, 0, 16, 16, 16); }};
    }
    // On and Off share the same track and differ only in colour and knob position: the knob sits
    // at x 8.5 (right) here and at x 2.5 (left) in Off.
    all["On"] = {16, 16, false, [](QPainter& p) {
                     p.setPen(QPen(kBoxLine, 1));
                     p.setBrush(QColor(60, 170, 60));
                     p.drawRoundedRect(QRectF(1.5, 4.5, 13, 7), 3.5, 3.5);
                     p.setBrush(kWhite);
                     p.drawEllipse(QRectF(8.5, 5.5, 5, 5));
                 }};
    all["Off"] = {16, 16, false, [](QPainter& p) {
                      p.setPen(QPen(kBoxLine, 1));
                      p.setBrush(QColor(170, 170, 170));
                      p.drawRoundedRect(QRectF(1.5, 4.5, 13, 7), 3.5, 3.5);
                      p.setBrush(kWhite);
                      p.drawEllipse(QRectF(2.5, 5.5, 5, 5));
                  }};
    // The help panel's button: hide it (arrow to the right edge) or show it again.
    all["HelpHide"] = {16, 16, false, [](QPainter& p) { arrowHead(p, QPointF(12, 8), 4.5, true); }};
    // Mirrors HelpHide: the tip is at x 4 and the base is 4.5 to the right, at x 8.5.
    all["HelpUnhide"] = {16, 16, false,
                         [](QPainter& p) { arrowHead(p, QPointF(4, 8), 4.5, false); }};

    // The directory list's kinds (13 x 13, black on white).
    all["SmallPlus"] = {13, 13, true, [](QPainter& p) {
                            // These opaque pictures are painted with antialiasing off by main, and
                            // whole-pixel fillRect keeps their edges hard black. The bars are 3
                            // pixels thick and centred in the 13-pixel square.
                            p.fillRect(QRect(5, 2, 3, 9), kBlack);
                            p.fillRect(QRect(2, 5, 9, 3), kBlack);
                        }};
    all["SmallMinus"] = {13, 13, true, [](QPainter& p) { p.fillRect(QRect(2, 5, 9, 3), kBlack); }};
    // A pair shows one minus sign across the border of its two rows, with an arrow above and
    // one below: the upper half of the sign on the bottom edge, the lower half on the top edge.
    all["ExcludeTwoTop"] = {13, 13, true, [](QPainter& p) {
                                // The arrow starts at y 0.5 so it runs off the top edge into the
                                // row above. The two 2-row halves together form a sign 4 rows
                                // tall, one row more than SmallMinus.
                                bentArrow(p, 0.5, 6.5);
                                p.fillRect(QRect(2, 11, 9, 2), kBlack);
                            }};
    all["ExcludeTwoBottom"] = {13, 13, true, [](QPainter& p) {
                                   // The bar is drawn first. The arrow starts at y 3.5, leaving a
                                   // gap under the half-sign.
                                   p.fillRect(QRect(2, 0, 9, 2), kBlack);
                                   bentArrow(p, 3.5, 8.5);
                               }};

    // The directory browser (16 x 16).
    all["Close"] = {16, 16, false, [](QPainter& p) { folder(p, false); }};
    all["Open"] = {16, 16, false, [](QPainter& p) { folder(p, true); }};
    // The indicator light is drawn with no pen so its 2 x 1.5 rectangle is not enlarged by an
    // outline.
    all["Drive"] = {16, 16, false, [](QPainter& p) {
                        p.setPen(QPen(kBoxLine, 1));
                        p.setBrush(QColor(190, 190, 195));
                        p.drawRect(QRectF(1.5, 5.5, 13, 6));
                        p.setBrush(QColor(60, 200, 60));
                        p.setPen(Qt::NoPen);
                        p.drawRect(QRectF(11, 9, 2, 1.5));
                        p.setPen(QPen(QColor(120, 120, 120), 1));
                        p.drawLine(QPointF(3, 8.5), QPointF(9, 8.5));
                    }};

    // Buttons.
    all["DeleteProfile"] = {24, 22, false, [](QPainter& p) {
                                // The red cross overlaps the document's lower right and reaches x
                                // 20, y 19 inside the 24 x 22 image.
                                document(p, QRectF(4.5, 2.5, 12, 16));
                                p.setPen(QPen(kRed, 2.5, Qt::SolidLine, Qt::RoundCap));
                                p.drawLine(QPointF(12, 10), QPointF(20, 19));
                                p.drawLine(QPointF(20, 10), QPointF(12, 19));
                            }};
    // A lens circle with its handle running from the circle's edge toward the bottom-right corner.
    all["ViewResults"] = {16, 16, false, [](QPainter& p) {
                              p.setPen(QPen(kBoxLine, 1.5));
                              p.setBrush(QColor(200, 225, 255));
                              p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
                              p.setPen(QPen(QColor(110, 70, 30), 3, Qt::SolidLine, Qt::RoundCap));
                              p.drawLine(QPointF(10, 10), QPointF(14, 14));
                          }};
    all["TabProfile"] = {16, 16, false, [](QPainter& p) { document(p, QRectF(3.5, 1.5, 9, 13)); }};
    // Eight 3 x 4 teeth sit at y -7 to -3 above the centre, each rotated 45 degrees more about (8,
    // 8). They overlap the radius-5 disc between -5 and -3. simplified() merges the overlapping
    // shapes so the outline is stroked only around the outside, not across the joins.
    all["TabGlobal"] = {16, 16, false, [](QPainter& p) {
                            p.setPen(QPen(kBoxLine, 1));
                            p.setBrush(QColor(170, 170, 180));
                            QPainterPath gear;
                            for (int i = 0; i < 8; ++i) {
                                QTransform t;
                                t.translate(8, 8);
                                t.rotate(45.0 * i);
                                gear.addPolygon(t.map(QPolygonF(QRectF(-1.5, -7, 3, 4))));
                            }
                            gear.addEllipse(QPointF(8, 8), 5, 5);
                            p.drawPath(gear.simplified());
                            p.setBrush(kWhite);
                            p.drawEllipse(QPointF(8, 8), 2, 2);
                        }};
    // The blue shaft ends at x 19, just short of the head's base at 23 - 3.5 = 19.5, so the round
    // cap blends into the head.
    all["OpenFile"] = {24, 24, false, [](QPainter& p) {
                           document(p, QRectF(3.5, 2.5, 13, 18));
                           p.setPen(QPen(kBlue, 2.5, Qt::SolidLine, Qt::RoundCap));
                           p.drawLine(QPointF(12, 14), QPointF(19, 14));
                           arrowHead(p, QPointF(23, 14), 3.5, true);
                       }};
    all["OpenDir"] = {24, 24, false, [](QPainter& p) {
                          // Scaling by 1.45 stretches the folder's 16-unit space to fill most of
                          // the 24 pixels; the 1-pixel outline is scaled with it.
                          p.scale(1.45, 1.45);
                          folder(p, true);
                      }};
    // The directory-components dialog: an open folder with a curved arrow pointing up out
    // of it, to the folder above.
    all["DirParent"] = {24, 23, false, [](QPainter& p) {
                            // save/restore confines the translate and scale to the folder, so the
                            // arrow below is drawn in plain pixel coordinates. The folder's back
                            // starts at 5 + 3.5 * 1.2 = 9.2 and ends at 5 + 13.5 * 1.2 = 21.2,
                            // inside the 23-pixel height.
                            p.save();
                            p.translate(0, 5);
                            p.scale(1.2, 1.2);
                            folder(p, true);
                            p.restore();
                            p.setPen(QPen(kBlue, 2, Qt::SolidLine, Qt::RoundCap));
                            p.setBrush(Qt::NoBrush);
                            QPainterPath curve;
                            // The curve starts inside the folder and ends at (18, 3.5), the middle
                            // of the head's base, which spans y 0 to 7 with its tip at x 23.
                            curve.moveTo(8, 14);
                            curve.cubicTo(8, 6, 12, 3, 18, 3.5);
                            p.drawPath(curve);
                            p.setPen(Qt::NoPen);
                            p.setBrush(kBlue);
                            QPainterPath head;
                            head.moveTo(23, 3.5);
                            head.lineTo(18, 0);
                            head.lineTo(18, 7);
                            head.closeSubpath();
                            p.drawPath(head);
                        }};
    all["DeleteSelected"] = {24, 24, false, [](QPainter& p) {
                                 // Shifting by 3 moves the 16-unit trash into the middle area of
                                 // the 24-pixel image.
                                 p.translate(3, 3);
                                 trash(p);
                             }};
    all["DeleteTicked"] = {24, 24, false, [](QPainter& p) {
                               // The translation also moves the tick, so its box lands at x 12 to
                               // 23 and y 5 to 16, overlapping the trash's right side.
                               p.translate(0, 3);
                               trash(p);
                               tickMark(p, QRectF(12, 2, 11, 11), 2.2);
                           }};
    all["Filter"] = {24, 24, false, [](QPainter& p) {
                         p.setPen(QPen(kBoxLine, 1));
                         p.setBrush(QColor(120, 160, 220));
                         QPainterPath f;
                         // A funnel: a wide top edge narrowing to a spout whose lower end slopes
                         // from (13.5, 19.5) down to (10.5, 21.5).
                         f.moveTo(3.5, 4.5);
                         f.lineTo(20.5, 4.5);
                         f.lineTo(13.5, 12.5);
                         f.lineTo(13.5, 19.5);
                         f.lineTo(10.5, 21.5);
                         f.lineTo(10.5, 12.5);
                         f.closeSubpath();
                         p.drawPath(f);
                     }};
    all["DirMatch"] = {16, 16, false, [](QPainter& p) {
                           QPainterPath t;
                           // A filled triangle pointing right, from the left edge at x 4 to its
                           // tip at (13, 8).
                           t.moveTo(4, 2);
                           t.lineTo(13, 8);
                           t.lineTo(4, 14);
                           t.closeSubpath();
                           p.setPen(QPen(kBoxLine, 1));
                           p.setBrush(QColor(40, 160, 40));
                           p.drawPath(t);
                       }};
    // The program's icon: two equal documents side by side.
    all["Varnick"] = {32, 32, false, [](QPainter& p) {
                          // The second document is offset 11 right and 4 down, so the two overlap.
                          // The red ring is centred at (15, 17), over the overlap.
                          document(p, QRectF(2.5, 3.5, 15, 21));
                          document(p, QRectF(13.5, 7.5, 15, 21));
                          p.setPen(QPen(kRed, 2));
                          p.setBrush(Qt::NoBrush);
                          p.drawEllipse(QRectF(9, 11, 12, 12));
                      }};
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    // Must be set before QGuiApplication is constructed, because the platform plugin is chosen
    // then. With the offscreen platform the tool runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Checked after the application is built because QGuiApplication removes the Qt options it
    // recognises from argc and argv. A usage error exits with 2; file errors below exit with 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_pictures <resources directory>\n");
        return 2;
    }
    const QDir resources(QString::fromLocal8Bit(argv[1]));
    // The result of mkpath is not checked here; if the folder cannot be made, the first img.save
    // fails and main returns 1.
    resources.mkpath(QStringLiteral("pictures"));
    QFile qrc(resources.filePath(QStringLiteral("pictures.qrc")));
    // Truncate drops entries for pictures that no longer exist.
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
    QTextStream out(&qrc);
    out << "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource>\n";
    for (const auto& [name, picture] : pictures()) {
        QImage img(picture.width, picture.height, QImage::Format_ARGB32);
        // Each image starts either opaque white or fully transparent, so no pixels are left
        // uninitialised under the drawing.
        img.fill(picture.opaqueWhite ? kWhite : QColor(Qt::transparent));
        {
            // The inner scope ends the painter before the image is saved, so the image is never
            // saved while a painter is still active on it.
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing, !picture.opaqueWhite);
            picture.draw(p);
        }
        // Paths are relative to the resources directory, where the qrc file sits, for example
        // pictures/BigTick1.png.
        const QString file = QStringLiteral("pictures/") + QString::fromStdString(name) + ".png";
        // Returns at the first failed save, before the closing tags are written.
        if (!img.save(resources.filePath(file))) return 1;
        out << "    <file>" << file << "</file>\n";
    }
    // The stream is declared after the file, so it is destroyed first at return and flushes this
    // text before the file closes.
    out << "</qresource>\n</RCC>\n";
    return 0;
}
