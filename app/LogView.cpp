/*
 * A scroll area that paints a vector of strings line by line instead of holding a text document.
 * The vertical scroll bar counts lines, not pixels, so painting starts at the line equal to its
 * value; the horizontal range comes from the pixel width of the line that is longest in bytes.
 * appendLines moves the new strings in and keeps the view at the end when it was at the end. There
 * is no selection: copying always takes the whole log.
 */
#include "app/LogView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

namespace {

// Left padding in pixels; it is also counted on the right in the horizontal range.
constexpr int kMargin = 4;

} // namespace

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    updateScrollBars();
}

int LogView::lineHeight() const {
    return fontMetrics().lineSpacing();
}

void LogView::clear() {
    m_lines.clear();
    m_widestLine = 0;
    m_widestPixels = 0;
    updateScrollBars();
    viewport()->update();
}

void LogView::appendLines(std::vector<std::string>&& lines) {
    if (lines.empty())
        return;
    QScrollBar* bar = verticalScrollBar();
    // Read before the range grows: after updateScrollBars the maximum is larger, and the old
    // position would no longer count as the end.
    const bool atEnd = bar->value() >= bar->maximum();
    std::size_t widest = m_widestLine;
    const std::string* widestLine = nullptr;
    // Only a line longer in bytes than the widest so far is measured, and only the longest of the
    // batch: with a widest of 80 bytes and new lines of 120 and 95, just the 120-byte line is
    // measured.
    for (const std::string& line : lines)
        if (line.size() > widest) {
            widest = line.size();
            widestLine = &line;
        }
    if (widestLine) {
        m_widestLine = widest;
        m_widestPixels = fontMetrics().horizontalAdvance(QString::fromStdString(*widestLine));
    }
    // Into an empty log the whole vector is moved in one step; otherwise each string is moved, not
    // copied.
    if (m_lines.empty())
        m_lines = std::move(lines);
    else
        m_lines.insert(m_lines.end(), std::make_move_iterator(lines.begin()),
                       std::make_move_iterator(lines.end()));
    updateScrollBars();
    if (atEnd)
        bar->setValue(bar->maximum());
    viewport()->update();
}

QString LogView::toPlainText() const {
    std::string text;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (i)
            text += '\n';
        text += m_lines[i];
    }
    return QString::fromStdString(text);
}

void LogView::updateScrollBars() {
    const int height = lineHeight();
    // Only full lines count: a 300-pixel viewport with 15-pixel lines shows 20, so 1000 lines give
    // a range of 0 to 980.
    const int visible = height > 0 ? viewport()->height() / height : 0;
    verticalScrollBar()->setRange(0, std::max(0, lineCount() - visible));
    verticalScrollBar()->setPageStep(std::max(1, visible));
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setRange(
        0, std::max(0, m_widestPixels + 2 * kMargin - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(fontMetrics().averageCharWidth());
}

void LogView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const int height = lineHeight();
    const int first = verticalScrollBar()->value();
    const int x = kMargin - horizontalScrollBar()->value();
    int y = 0;
    // The loop stops at the viewport's bottom, so only visible lines are converted and drawn; each
    // is placed on its baseline at y plus the ascent.
    for (int i = first; i < lineCount() && y < viewport()->height(); ++i, y += height)
        painter.drawText(x, y + fontMetrics().ascent(),
                         QString::fromStdString(m_lines[static_cast<std::size_t>(i)]));
}

void LogView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void LogView::keyPressEvent(QKeyEvent* event) {
    // With no selection, Select All and Copy both put the whole log on the clipboard.
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll)) {
        copyAll();
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_Up:
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        return;
    case Qt::Key_Down:
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        return;
    case Qt::Key_PageUp:
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        return;
    case Qt::Key_PageDown:
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        return;
    case Qt::Key_Home:
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        return;
    case Qt::Key_End:
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void LogView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("Копировать весь лог"));
    // With no lines the action is shown disabled.
    copy->setEnabled(!m_lines.empty());
    connect(copy, &QAction::triggered, this, &LogView::copyAll);
    menu.exec(event->globalPos());
}

void LogView::copyAll() const {
    if (!m_lines.empty())
        QApplication::clipboard()->setText(toPlainText());
}
