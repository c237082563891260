/*
 * Each row message goes to the seam until one is answered SkipRest; from then on the run's row
 * messages are kept as text instead of shown, until beginRun clears that state. takeSkipped hands
 * the kept texts over and empties the list.
 */
#include "app/Dialogs.h"

void DialogPrompts::rowMessage(const std::string& caption, const std::string& text,
                               const std::string& reason) {
    const QString qCaption = QString::fromStdString(caption);
    const QString qText = QString::fromStdString(text);
    const QString qReason = QString::fromStdString(reason);
    if (m_skipping) {
        // A kept entry reads "caption: reason", or just the caption when the reason is empty, then
        // a new line and the text with its CRLF breaks made LF.
        QString kept = qCaption;
        if (!qReason.isEmpty())
            kept += QStringLiteral(": ") + qReason;
        kept += QLatin1Char('\n') +
                QString(qText).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        m_skipped << kept;
        return;
    }
    if (m_dialogs.rowMessage(qCaption, qText, qReason) == Dialogs::RowAnswer::SkipRest)
        m_skipping = true;
}

void DialogPrompts::beginRun() {
    m_skipping = false;
    m_skipped.clear();
}

QStringList DialogPrompts::takeSkipped() {
    QStringList taken;
    taken.swap(m_skipped);
    return taken;
}
