#pragma once
// The find field under the grids: Ctrl+F shows it for the grid that had the
// focus; Enter finds the next match, Shift+Enter the previous one, Escape
// hides it and gives the focus back to the grid.
#include <QWidget>

class QLabel;
class QLineEdit;

class FindBar : public QWidget {
    Q_OBJECT
public:
    explicit FindBar(QWidget* parent = nullptr);

    QString text() const;
    // Shows the bar with the text selected, the focus in the field, and what
    // it searches named.
    void open(const QString& gridName);

signals:
    void findNext();
    void findPrevious();
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* m_label = nullptr;
    QLineEdit* m_edit = nullptr;
};
