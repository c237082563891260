// The real answerer's dialogs, looked at while they are open and then closed
// as the user would close them.
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "app/BusyCursor.h"
#include "app/QtDialogs.h"
#include "app/Translation.h"

namespace {

// Runs `look` on the modal dialog once it is open; `look` closes it.
void whenOpen(std::function<void(QWidget*)> look) {
    // singleShot with a zero delay only queues the lambda, so it runs once an event loop turns;
    // the dialog call made right after whenOpen blocks in the dialog's own loop, and that loop
    // runs the lambda while the dialog is open.
    QTimer::singleShot(0, [look] {
        // QVERIFY inside the lambda returns from the lambda only, so with no modal widget `look`
        // is skipped and the test fails when the dialog call returns.
        QWidget* dialog = QApplication::activeModalWidget();
        QVERIFY(dialog);
        look(dialog);
    });
}

} // namespace

class TestQtDialogs : public QObject {
    Q_OBJECT
private slots:
    // Two rows cover both outcomes at once: an existing folder that is chosen and a missing folder
    // that is cancelled.
    void folderChooser_data() {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("confirm");
        QTest::newRow("existing folder confirmed") << true << true;
        QTest::newRow("missing folder cancelled") << false << false;
    }

    void folderChooser() {
        QFETCH(bool, exists);
        QFETCH(bool, confirm);
        QTemporaryDir dir;
        // "gone" is never created inside the temporary folder, so this path does not exist.
        const QString folder = exists ? dir.path() : dir.filePath(QStringLiteral("gone"));
        QString shownFolder;
        // Both flags start at the opposite of what the test expects, so if the lambda never runs,
        // the checks below fail.
        bool newFolderShown = true;
        bool directoriesOnly = false;
        whenOpen([&](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            QVERIFY(dialog);
            shownFolder = dialog->directory().absolutePath();
            auto* newFolder = dialog->findChild<QWidget*>(QStringLiteral("newFolderButton"));
            // A missing child counts as shown, so the check below passes only when the named
            // button exists and is hidden.
            newFolderShown = !newFolder || !newFolder->isHidden(); // Qt names the button so
            directoriesOnly = dialog->fileMode() == QFileDialog::Directory &&
                              dialog->testOption(QFileDialog::ShowDirsOnly);
            if (confirm)
                QMetaObject::invokeMethod(dialog, "accept"); // as the Choose button does
            else
                dialog->reject();
        });
        // selectFolder blocks until the lambda accepts or rejects the dialog.
        QtDialogs dialogs;
        const auto chosen = dialogs.selectFolder(QStringLiteral("Папка"), folder);

        QVERIFY(!newFolderShown);
        QVERIFY(directoriesOnly);
        // A folder that is gone gives way to the user's home folder.
        QCOMPARE(shownFolder, exists ? QDir(folder).absolutePath() : QDir::homePath());
        // A cancelled dialog yields an empty optional; an accepted one yields the absolute path of
        // the folder it was opened at.
        QCOMPARE(chosen.has_value(), confirm);
        if (confirm)
            QCOMPARE(*chosen, QDir(folder).absolutePath());
    }

    // Whatever the locale, Qt's own buttons speak Russian.
    void standardButtonsAreRussian() {
        // The box is built after the translation is installed, so its standard button texts come
        // from that translation.
        QVERIFY(installRussianTranslation(*QCoreApplication::instance()));
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
    }

    void fileChooserOpensAtItsStartFolderOrAtHome_data() {
        QTest::addColumn<bool>("given");
        QTest::newRow("start folder given") << true;
        QTest::newRow("none") << false;
    }

    void fileChooserOpensAtItsStartFolderOrAtHome() {
        QFETCH(bool, given);
        QTemporaryDir dir;
        QString shownFolder;
        whenOpen([&](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            QVERIFY(dialog);
            shownFolder = dialog->directory().absolutePath();
            dialog->reject();
        });
        QtDialogs dialogs;
        // An empty fourth argument means no start folder is given, and the check below then
        // expects the home folder.
        const auto chosen =
            dialogs.openFile(QStringLiteral("Файл"), QStringLiteral("Текстовые файлы (*.txt)"),
                             QStringLiteral("txt"), given ? dir.path() : QString());
        // The lambda rejects the dialog, so no file comes back.
        QVERIFY(!chosen);
        QCOMPARE(shownFolder, given ? QDir(dir.path()).absolutePath() : QDir::homePath());
    }

    // The layout error: an error icon and a single Close button.
    void errorMessageHasOneCloseButton() {
        // The icon starts as NoIcon, so Critical can only come from the box.
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        QString text;
        whenOpen([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            QVERIFY(box);
            icon = box->icon();
            buttons = box->standardButtons();
            text = box->text();
            box->button(QMessageBox::Close)->click();
        });
        QtDialogs dialogs;
        dialogs.errorMessage(QStringLiteral("Неподдерживаемый формат данных xls файла"));
        QCOMPARE(icon, QMessageBox::Critical);
        // Comparing the whole flag set shows that Close is the only standard button.
        QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Close));
        QCOMPARE(text, QStringLiteral("Неподдерживаемый формат данных xls файла"));
    }

    // A message that comes up while a command is busy shows the ordinary
    // cursor; the busy one is back when it closes.
    void messageDuringABusyCommandShowsTheOrdinaryCursor() {
        // `busy` stays alive for the whole test, so the last check reads the override cursor while
        // the busy command is still running.
        const BusyCursor busy;
        // The shape starts as the wait cursor, so the arrow can only be read from inside the open
        // box.
        Qt::CursorShape shape = Qt::WaitCursor;
        whenOpen([&](QWidget* w) {
            // The override cursor is read while the box is open; it must not be null here.
            shape = QApplication::overrideCursor()->shape();
            qobject_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click();
        });
        QtDialogs dialogs;
        dialogs.message(QStringLiteral("Ошибка в данных"), QStringLiteral("Стр.Номер: 1"));
        QCOMPARE(shape, Qt::ArrowCursor);
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }

    void messageHasNoIconAndOneOkButton() {
        // The icon starts as Critical, so NoIcon must come from the box.
        QMessageBox::Icon icon = QMessageBox::Critical;
        QMessageBox::StandardButtons buttons;
        QString caption;
        QString text;
        whenOpen([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            QVERIFY(box);
            icon = box->icon();
            buttons = box->standardButtons();
            caption = box->windowTitle();
            text = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        QtDialogs dialogs;
        // The first argument becomes the window title and the second the text, as the checks below
        // show.
        dialogs.message(QStringLiteral("Ошибка в данных"), QStringLiteral("Стр.Номер: 1"));
        QCOMPARE(icon, QMessageBox::NoIcon);
        QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(caption, QStringLiteral("Ошибка в данных"));
        QCOMPARE(text, QStringLiteral("Стр.Номер: 1"));
    }

    // Each row is named after the button it presses.
    void rowMessage_data() {
        QTest::addColumn<bool>("skip");
        QTest::newRow("OK") << false;
        QTest::newRow("Пропустить остальные") << true;
    }

    // The reason above the text, OK as the default and the second button;
    // the box wide enough for its caption.
    void rowMessage() {
        QFETCH(bool, skip);
        QString text;
        QStringList buttons;
        bool okIsDefault = false;
        int width = 0;
        int captionWidth = 0;
        whenOpen([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            QVERIFY(box);
            text = box->text();
            for (QAbstractButton* b : box->buttons())
                buttons << b->text();
            okIsDefault = box->defaultButton() == box->button(QMessageBox::Ok);
            width = box->width();
            // The caption is measured in the system title font, since the window title is drawn in
            // that font.
            captionWidth = QFontMetrics(QFontDatabase::systemFont(QFontDatabase::TitleFont))
                               .horizontalAdvance(box->windowTitle());
            // When skip is false, the test holds for each button not titled "Пропустить
            // остальные"; with the two buttons checked below, that is the OK button.
            for (QAbstractButton* b : box->buttons())
                if ((b->text() == QStringLiteral("Пропустить остальные")) == skip)
                    b->click();
        });
        QtDialogs dialogs;
        const auto answer = dialogs.rowMessage(QStringLiteral("Ошибка в корректирующих данных"),
                                               QStringLiteral("Стр.Номер: 1"),
                                               QStringLiteral("Запись уже загружена"));
        QCOMPARE(answer, skip ? Dialogs::RowAnswer::SkipRest : Dialogs::RowAnswer::Ok);
        // The reason comes first, then an empty line of CRLF pairs, then the row text.
        QCOMPARE(text, QStringLiteral("Запись уже загружена\r\n\r\nСтр.Номер: 1"));
        QCOMPARE(buttons.size(), 2);
        QVERIFY(buttons.contains(QStringLiteral("Пропустить остальные")));
        QVERIFY(okIsDefault);
        // On failure, the message shows both widths.
        QVERIFY2(width > captionWidth,
                 qPrintable(QStringLiteral("%1 <= %2").arg(width).arg(captionWidth)));
    }

    void questionDefaultsToNo() {
        QString defaultText;
        whenOpen([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            QVERIFY(box);
            defaultText = box->defaultButton()->text();
            // Return activates the default button, so the false answer below confirms that the
            // default is No.
            QTest::keyClick(box, Qt::Key_Return);
        });
        QtDialogs dialogs;
        QVERIFY(!dialogs.question(QStringLiteral("Синхронизация с Gorvel"),
                                  QStringLiteral("Продолжить?")));
        QCOMPARE(defaultText, QStringLiteral("Нет"));
    }

    void informationKeepsItsDetails() {
        QString details;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        whenOpen([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            QVERIFY(box);
            details = box->detailedText();
            icon = box->icon();
            box->button(QMessageBox::Ok)->click();
        });
        QtDialogs dialogs;
        dialogs.information(QStringLiteral("Импорт данных"), QStringLiteral("Не показано: 2"),
                            QStringLiteral("a\n\nb"));
        QCOMPARE(details, QStringLiteral("a\n\nb"));
        QCOMPARE(icon, QMessageBox::Information);
    }
};

QTEST_MAIN(TestQtDialogs)
#include "TestQtDialogs.moc"
