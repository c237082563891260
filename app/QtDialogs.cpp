#include "app/QtDialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

#include "app/BusyCursor.h"

namespace {

// A chooser opens at the given folder when it exists, else in the user's
// home folder: the program's working folder means nothing to the user.
QString startFolderOr(const QString& folder) {
    return !folder.isEmpty() && QDir(folder).exists() ? folder : QDir::homePath();
}

// Room the title bar takes beside the caption: the window's icon and its
// buttons, as the common desktops draw them.
constexpr int kTitleBarExtra = 140;

} // namespace

void fitCaption(QMessageBox& box) {
    const QFontMetrics title(QFontDatabase::systemFont(QFontDatabase::TitleFont));
    const int width = title.horizontalAdvance(box.windowTitle()) + kTitleBarExtra;
    // QMessageBox keeps its own size; a spacer across its grid is what widens it.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

std::optional<QString> QtDialogs::selectFolder(const QString& title, const QString& currentFolder) {
    // The non-native dialog is the one whose "new folder" button can be removed;
    // its path line edit lets the user type a folder.
    QFileDialog dialog(m_owner, title);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDirectory(startFolderOr(currentFolder));
    if (auto* newFolder = dialog.findChild<QWidget*>(QStringLiteral("newFolderButton")))
        newFolder->hide();
    dialog.setWindowModality(Qt::ApplicationModal);
    const MessageCursor arrow; // not the busy cursor of a running command
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return std::nullopt;
    return QDir::cleanPath(chosen.first());
}

std::optional<QString> QtDialogs::openFile(const QString& title, const QString& filter,
                                           const QString& defaultSuffix,
                                           const QString& startFolder) {
    QFileDialog dialog(m_owner, title, startFolderOr(startFolder), filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix(defaultSuffix);
    const MessageCursor arrow; // not the busy cursor of a running command
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<QString> QtDialogs::saveFile(const QString& title, const QString& filter,
                                           const QString& defaultSuffix,
                                           const QString& initialFolder) {
    QFileDialog dialog(QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                         : m_owner,
                       title, startFolderOr(initialFolder), filter);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(defaultSuffix);
    const MessageCursor arrow; // not the busy cursor of a running command
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

void QtDialogs::message(const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok);
    fitCaption(box);
    const MessageCursor arrow; // not the busy cursor of a running command
    box.exec();
}

Dialogs::RowAnswer QtDialogs::rowMessage(const QString& caption, const QString& text,
                                         const QString& reason) {
    QMessageBox box(QMessageBox::NoIcon, caption,
                    reason.isEmpty() ? text : reason + QStringLiteral("\r\n\r\n") + text,
                    QMessageBox::Ok);
    QPushButton* skip =
        box.addButton(QStringLiteral("Пропустить остальные"), QMessageBox::ActionRole);
    // Enter and Escape answer this row alone; skipping is chosen on purpose.
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    fitCaption(box);
    const MessageCursor arrow; // not the busy cursor of a running command
    box.exec();
    return box.clickedButton() == skip ? RowAnswer::SkipRest : RowAnswer::Ok;
}

void QtDialogs::information(const QString& caption, const QString& text, const QString& details) {
    QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok, m_owner);
    if (!details.isEmpty())
        box.setDetailedText(details);
    fitCaption(box);
    const MessageCursor arrow; // not the busy cursor of a running command
    box.exec();
}

bool QtDialogs::question(const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton,
                    QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                      : m_owner);
    QPushButton* yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    fitCaption(box);
    const MessageCursor arrow; // not the busy cursor of a running command
    box.exec();
    return box.clickedButton() == yes;
}

void QtDialogs::errorMessage(const QString& text) {
    QMessageBox box(QMessageBox::Critical, kErrorCaption, text, QMessageBox::Close, m_owner);
    fitCaption(box);
    const MessageCursor arrow; // not the busy cursor of a running command
    box.exec();
}

void QtDialogs::errorReport(const QString& text) {
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), text,
                    QMessageBox::Ok, m_owner);
    fitCaption(box);
    const MessageCursor arrow; // not the busy cursor of a running command
    box.exec();
}

bool QtDialogs::openUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}
