#pragma once
// Every chooser, message box, error report and "open" of the window goes
// through this seam, so the window runs headless under a scripted answerer.
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

#include "base/Prompts.h"

// The caption of the error dialog.
inline const QString kErrorCaption = QStringLiteral("Ошибка");

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // The folder chooser: only file-system folders, typing allowed, no "new
    // folder" button. It opens at `currentFolder` (an existing folder).
    virtual std::optional<QString> selectFolder(const QString& title,
                                                const QString& currentFolder) = 0;
    // An existing file; `filter` in Qt's form "Label (*.ext)"; the chooser
    // opens in `startFolder`.
    virtual std::optional<QString> openFile(const QString& title, const QString& filter,
                                            const QString& defaultSuffix,
                                            const QString& startFolder) = 0;
    // `initialFolder`, when not empty, is where the dialog starts.
    virtual std::optional<QString> saveFile(const QString& title, const QString& filter,
                                            const QString& defaultSuffix,
                                            const QString& initialFolder = QString()) = 0;
    // Ownerless message box with an OK button and no icon.
    virtual void message(const QString& caption, const QString& text) = 0;
    // An error dialog with the text and a single Close button.
    virtual void errorMessage(const QString& text) = 0;
    // A message about one row of an import run: the caption and text of the
    // message box, with `reason` (when not empty) as a line above the text,
    // an OK button and "Пропустить остальные", which SkipRest answers.
    enum class RowAnswer { Ok, SkipRest };
    virtual RowAnswer rowMessage(const QString& caption, const QString& text,
                                 const QString& reason) = 0;
    // An information box with an OK button; `details`, when not empty, is a
    // scrollable text behind the box's details button.
    virtual void information(const QString& caption, const QString& text,
                             const QString& details = QString()) = 0;
    // A question with the buttons "Да" and "Нет", "Нет" the default; true for "Да".
    virtual bool question(const QString& caption, const QString& text) = 0;
    // The general error report of a command that ended on an error.
    virtual void errorReport(const QString& text) = 0;
    // The desktop's "open" of a web address, mail address or file; false when
    // the desktop could not open it.
    virtual bool openUrl(const QUrl& url) = 0;
};

// The core's message boxes shown through the seam. Once a row message was
// answered "Пропустить остальные", the rest of the run's row messages are
// kept instead of shown, for one summary at the end of the run.
class DialogPrompts : public quarlex::Prompts {
public:
    explicit DialogPrompts(Dialogs& dialogs) : m_dialogs(dialogs) {}
    void message(const std::string& caption, const std::string& text) override {
        m_dialogs.message(QString::fromStdString(caption), QString::fromStdString(text));
    }
    void errorMessage(const std::string& text) override {
        m_dialogs.errorMessage(QString::fromStdString(text));
    }
    void rowMessage(const std::string& caption, const std::string& text,
                    const std::string& reason) override;

    // A new run: its row messages are shown again.
    void beginRun();
    // The row messages of the run that were not shown, each with its caption
    // and reason; emptied.
    QStringList takeSkipped();

private:
    Dialogs& m_dialogs;
    bool m_skipping = false;
    QStringList m_skipped;
};
