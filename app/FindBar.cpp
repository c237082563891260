/*
 * A hidden bar with a label and a line edit; open names the searched grid in the label, shows the
 * bar and puts the focus in the field with its text selected. An event filter on the edit turns
 * Enter into findNext, Shift+Enter into findPrevious, and Escape into hiding plus closed. The
 * search itself and the return of the focus are left to whoever receives the signals.
 */
#include "app/FindBar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

FindBar::FindBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FindBar"));
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("FindLabel"));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("FindEdit"));
    m_edit->setPlaceholderText(QStringLiteral("СНИЛС или часть фамилии"));
    m_edit->setToolTip(QStringLiteral("Enter или F3 — следующий, Shift+F3 — предыдущий, "
                                      "Esc — закрыть"));
    m_edit->setClearButtonEnabled(true);
    // The bar filters the edit's keys, so Enter and Escape are consumed here and never reach the
    // line edit or a dialog's default button.
    m_edit->installEventFilter(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 6, 2);
    row->addWidget(m_label);
    row->addWidget(m_edit, 1);
    // Focusing the bar focuses the field.
    setFocusProxy(m_edit);
    hide();
}

QString FindBar::text() const {
    return m_edit->text();
}

void FindBar::open(const QString& gridName) {
    m_label->setText(QStringLiteral("Найти в таблице %1:").arg(gridName));
    show();
    m_edit->setFocus(Qt::ShortcutFocusReason);
    // Selecting the old text lets a new search replace it by typing.
    m_edit->selectAll();
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Both the main Return key and the keypad Enter key are handled.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier)
                emit findPrevious();
            else
                emit findNext();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            hide();
            emit closed();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
