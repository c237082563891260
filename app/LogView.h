#pragma once
// The synchronisation log's memo: a read-only list of lines, kept as the run
// wrote them and painted only where they show. A text document costs about
// 2.5 us a line to take in (0.75 s for a large run's 300,000 lines, more than
// the run itself); this view costs a string move. The lines can be copied
// whole (Ctrl+C, Ctrl+A, the context menu) and scrolled as in a memo.
#include <QAbstractScrollArea>
#include <string>
#include <vector>

class LogView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit LogView(QWidget* parent = nullptr);

    void clear();
    // Adds lines at the end; the view follows them when it showed the end.
    void appendLines(std::vector<std::string>&& lines);
    int lineCount() const { return static_cast<int>(m_lines.size()); }
    // The lines joined by '\n', as a plain text memo gives them.
    QString toPlainText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void updateScrollBars();
    void copyAll() const;
    int lineHeight() const;

    std::vector<std::string> m_lines;
    std::size_t m_widestLine = 0; // in bytes: the widest is measured once
    int m_widestPixels = 0;
};
