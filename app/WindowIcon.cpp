/*
 * Draws the icon once per pixel size into transparent pixmaps and gathers them in one QIcon, which
 * picks the nearest size when shown; every drawing uses the same 64-unit coordinates, scaled to
 * the pixmap.
 */
#include "app/WindowIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

const QColor kInk(0x2d, 0x5a, 0x8c);
const QColor kPaper(0xf7, 0xf9, 0xfc);
const QColor kRule(0x9f, 0xb4, 0xcc);
const QColor kCheck(0x2f, 0x8f, 0x4e);

QPen pen(const QColor& color, qreal width) {
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The drawing of quarlex.svg in its 64 x 64 units.
void paintIcon(QPainter& p) {
    QPainterPath sheet;
    sheet.moveTo(14, 4);
    sheet.lineTo(40, 4);
    sheet.lineTo(52, 16);
    sheet.lineTo(52, 60);
    sheet.lineTo(14, 60);
    sheet.closeSubpath();
    p.setPen(pen(kInk, 3));
    p.setBrush(kPaper);
    p.drawPath(sheet);
    // The brush is cleared so the folded-corner polyline stays unfilled.
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({{40, 4}, {40, 16}, {52, 16}}));

    p.setPen(pen(kRule, 2.5));
    p.drawLine(QLineF(20, 22, 34, 22));
    p.drawLine(QLineF(20, 29, 44, 29));
    p.drawLine(QLineF(20, 36, 44, 36));

    QPainterPath ruble;
    ruble.moveTo(23, 56);
    ruble.lineTo(23, 42);
    ruble.lineTo(29, 42);
    // A clockwise half circle from its top (29, 42) to its bottom (29, 51) forms the letter's
    // bowl.
    ruble.arcTo(QRectF(24.5, 42, 9, 9), 90, -180);
    ruble.lineTo(20, 51);
    ruble.moveTo(20, 53.5);
    ruble.lineTo(29, 53.5);
    p.setPen(pen(kInk, 3.5));
    p.drawPath(ruble);

    // The check's disc has no outline.
    p.setPen(Qt::NoPen);
    p.setBrush(kCheck);
    p.drawEllipse(QPointF(46, 49), 11, 11);
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(Qt::white, 3.5));
    p.drawPolyline(QPolygonF({{40.5, 49}, {44.5, 53}, {51.5, 45}}));
}

} // namespace

QIcon quarlexIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // For example, size 16 gives the factor 0.25, so the disc's radius of 11 becomes 2.75
        // pixels.
        painter.scale(size / 64.0, size / 64.0);
        paintIcon(painter);
        // Painting ends before the pixmap is copied into the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
