/*
 * A scripted answerer for the Dialogs seam, for headless runs. Choosers and questions take the
 * next entry from a queue of expected kinds and answers, and every such request is recorded.
 * Message boxes, error reports and opened URLs are recorded for the test to take; row messages
 * take answers from a preset list, Ok when it is empty. verify gathers the failures, the
 * expectations never met and anything recorded but not taken into one text and resets the state
 * for the next script; an empty text means everything matched.
 */
#include "app/ScriptedDialogs.h"

namespace {

QString kindName(ScriptedDialogs::Kind kind) {
    switch (kind) {
    case ScriptedDialogs::Kind::SelectFolder:
        return QStringLiteral("folder chooser");
    case ScriptedDialogs::Kind::OpenFile:
        return QStringLiteral("open-file dialog");
    case ScriptedDialogs::Kind::SaveFile:
        return QStringLiteral("save-file dialog");
    case ScriptedDialogs::Kind::Question:
        return QStringLiteral("question");
    }
    return {};
}

ScriptedDialogs::Shown shownOf(const QString& caption, const QString& text) {
    ScriptedDialogs::Shown shown;
    shown.caption = caption;
    shown.text = text;
    return shown;
}

// The swap empties the member and returns what it held.
template <typename T> QList<T> takeAll(QList<T>& list) {
    QList<T> taken;
    taken.swap(list);
    return taken;
}

} // namespace

// Expectations are met in the order they are added; a nullopt answer acts as a cancel, and for a
// question as "No".
void ScriptedDialogs::expect(Kind kind, std::optional<QString> answer) {
    m_expected.push_back({kind, std::move(answer)});
}

std::optional<QString> ScriptedDialogs::answer(Kind kind, const QString& title,
                                               const QString& argument) {
    // The request is logged before any check, so unexpected requests are in m_requests too.
    m_requests.append({kind, title, argument, QString()});
    if (m_expected.empty()) {
        m_failures << QStringLiteral("unexpected %1 \"%2\"").arg(kindName(kind), title);
        return std::nullopt;
    }
    // A kind that does not match is a failure and leaves the expectation queued, so verify also
    // reports it as never shown; the caller gets nullopt, as on a cancel.
    Expected next = m_expected.front();
    if (next.kind != kind) {
        m_failures << QStringLiteral("%1 \"%2\" shown where a %3 was expected")
                          .arg(kindName(kind), title, kindName(next.kind));
        return std::nullopt;
    }
    m_expected.pop_front();
    return next.answer;
}

std::optional<QString> ScriptedDialogs::selectFolder(const QString& title,
                                                     const QString& currentFolder) {
    return answer(Kind::SelectFolder, title, currentFolder);
}

std::optional<QString> ScriptedDialogs::openFile(const QString& title, const QString& filter,
                                                 const QString&, const QString& startFolder) {
    const std::optional<QString> chosen = answer(Kind::OpenFile, title, filter);
    // last() is the entry that answer has just appended.
    m_requests.last().startFolder = startFolder;
    return chosen;
}

std::optional<QString> ScriptedDialogs::saveFile(const QString& title, const QString& filter,
                                                 const QString&, const QString& initialFolder) {
    // The start folder is recorded before the check, so it is kept even for an unexpected save
    // dialog.
    m_saveFolders << initialFolder;
    return answer(Kind::SaveFile, title, filter);
}

void ScriptedDialogs::message(const QString& caption, const QString& text) {
    m_messages.append(shownOf(caption, text));
}

void ScriptedDialogs::errorMessage(const QString& text) {
    m_messages.append(shownOf(kErrorCaption, text));
}

Dialogs::RowAnswer ScriptedDialogs::rowMessage(const QString& caption, const QString& text,
                                               const QString& reason) {
    Shown shown = shownOf(caption, text);
    shown.reason = reason;
    shown.row = true;
    m_messages.append(shown);
    // Once the preset answers run out, every further row message is answered Ok.
    return m_rowAnswers.isEmpty() ? RowAnswer::Ok : m_rowAnswers.takeFirst();
}

void ScriptedDialogs::information(const QString& caption, const QString& text,
                                  const QString& details) {
    Shown shown = shownOf(caption, text);
    shown.details = details;
    shown.information = true;
    m_messages.append(shown);
}

bool ScriptedDialogs::question(const QString& caption, const QString& text) {
    // "Yes" exactly when the expected answer has a value; the string itself is ignored, so
    // expect(Kind::Question, QString()) answers "Yes".
    return answer(Kind::Question, caption, text).has_value();
}

void ScriptedDialogs::errorReport(const QString& text) {
    m_errorReports << text;
}

bool ScriptedDialogs::openUrl(const QUrl& url) {
    m_openedUrls << url;
    // The same preset result is returned for every URL.
    return m_openUrlResult;
}

QList<ScriptedDialogs::Shown> ScriptedDialogs::takeMessages() {
    return takeAll(m_messages);
}

QStringList ScriptedDialogs::takeErrorReports() {
    return takeAll(m_errorReports);
}

QList<QUrl> ScriptedDialogs::takeOpenedUrls() {
    return takeAll(m_openedUrls);
}

QString ScriptedDialogs::verify() {
    QStringList problems = takeAll(m_failures);
    for (const Expected& e : m_expected)
        problems << QStringLiteral("expected %1 was never shown").arg(kindName(e.kind));
    m_expected.clear();
    // Preset row answers left unused are dropped without being reported.
    m_rowAnswers.clear();
    for (const Shown& m : takeAll(m_messages))
        problems << QStringLiteral("unchecked message \"%1\": %2").arg(m.caption, m.text);
    for (const QString& e : takeAll(m_errorReports))
        problems << QStringLiteral("unchecked error report: %1").arg(e);
    for (const QUrl& u : takeAll(m_openedUrls))
        problems << QStringLiteral("unchecked open of %1").arg(u.toString());
    // The request logs are cleared without checks; a test reads them before calling verify.
    m_requests.clear();
    m_saveFolders.clear();
    return problems.join(QLatin1Char('\n'));
}
