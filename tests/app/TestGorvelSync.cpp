// The synchronisation dialog opened from the main window over the sample
// report, as the user drives it: the folder, a run in overwrite mode against
// a copy of the sample DATA folder, the saved log; and what a new dialog
// starts with.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/LogView.h"
#include "app/ScriptedDialogs.h"
#include "app/UGorvelSync.h"
#include "app/UMain.h"
#include "sync/DbfTable.h"
#include "tests/app/SampleFiles.h"

// Each test starts from a window holding the report of every period, built from the sample SZV-6
// folder. It also gets a copy of the sample DATA folder in a fresh temporary folder, so a run that
// writes changes only the copy.
class TestGorvelSync : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<TForm1> m_form;
    // The path of the DATA copy, without a trailing slash.
    QString m_data;

    // Finds a named child of the dialog by type, giving nullptr when it is absent or of another
    // type.
    template <typename T> static T* part(TGorvelSyncForm* form, const char* name) {
        return form->findChild<T*>(QString::fromLatin1(name));
    }

    // Opens the dialog with the main window's command and hands it to `drive`;
    // the dialog is closed when `drive` returns, however it returns.
    void withDialog(const std::function<void(TGorvelSyncForm*)>& drive) {
        bool driven = false;
        // The dialog is modal, so the click below returns only after the dialog closes. The
        // zero-delay timer fires inside its event loop and finds it as the active modal widget.
        QTimer::singleShot(0, this, [&] {
            auto* form = qobject_cast<TGorvelSyncForm*>(QApplication::activeModalWidget());
            // Closing the dialog in a guard lets a failing check inside drive return without
            // leaving the modal loop running.
            const auto closed = qScopeGuard([form] {
                if (form)
                    form->close();
            });
            QVERIFY(form);
            driven = true;
            drive(form);
        });
        auto* command = m_form->findChild<QToolButton*>(QStringLiteral("SaveToGorvelButton"));
        // A click on a disabled button opens nothing, which would leave driven false, so the
        // command's state is checked first.
        QVERIFY(command->isEnabled());
        QTest::mouseClick(command, Qt::LeftButton);
        QVERIFY(driven);
        QVERIFY(m_form->findChildren<TGorvelSyncForm*>().isEmpty()); // discarded when closed
    }

    // The line under the memo agrees with the log it counts.
    static void verifyCounts(TGorvelSyncForm* form, const QString& memo, bool overwrite) {
        // Counts the memo lines that start with the given text. The leading spaces are part of
        // each prefix and must match exactly.
        const auto lines = [&](const char* start) {
            int n = 0;
            for (const QString& line : memo.split(QLatin1Char('\n')))
                n += line.startsWith(QString::fromUtf8(start)) ? 1 : 0;
            return n;
        };
        const int compared = lines("    Обрабатывается период:");
        const int found = lines("     запись обнаружена");
        const int equal = lines("      + данные идентичны.");
        const int missing = lines("     ! запись не обнаружена");
        // Rows found but not equal are the differing ones. With overwrite, each missing row is
        // added and each differing row rewritten; without it both counts are 0. For example, found
        // 10 and equal 7 gives 3 differing rows and, with overwrite, 3 rewritten.
        QVERIFY(compared > 0 && equal > 0 && found > equal && missing > 0);
        QCOMPARE(form->countsText(),
                 QStringLiteral("Сравнено строк: %1, совпадают: %2, расходятся: %3, не найдено: "
                                "%4, добавлено: %5, переписано: %6; лиц без таб. номера: %7")
                     .arg(compared)
                     .arg(equal)
                     .arg(found - equal)
                     .arg(missing)
                     .arg(overwrite ? missing : 0)
                     .arg(overwrite ? found - equal : 0)
                     .arg(lines("   ! таб.номер не найден")));
    }

    // A fresh dialog has no folder, an empty log, overwrite unticked and '.' as its separator.
    // Only the folder button and the log are enabled until a folder is chosen.
    static void verifyFreshDialog(TGorvelSyncForm* form) {
        QCOMPARE(form->windowTitle(), QStringLiteral("Синхронизация с Gorvel"));
        QVERIFY(form->dataDir().isEmpty());
        QVERIFY(part<QLabel>(form, "GorvelPathLabel")->text().isEmpty());
        QVERIFY(part<QPushButton>(form, "GorvelPathButton")->isEnabled());
        QVERIFY(part<LogView>(form, "LogMemo")->isEnabled());
        QVERIFY(part<LogView>(form, "LogMemo")->toPlainText().isEmpty());
        QVERIFY(!part<QCheckBox>(form, "OverwriteCB")->isChecked());
        QCOMPARE(part<QComboBox>(form, "SeparatorCB")->currentText(), QStringLiteral("."));
        for (const char* name :
             {"OverwriteCB", "StartButton", "SaveLogButton", "SeparatorCB", "SepLbl"})
            QVERIFY2(!form->findChild<QWidget*>(QString::fromLatin1(name))->isEnabled(), name);
    }

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // Copies the whole sample tree recursively, so writing runs change only this copy.
        m_data = m_dir->filePath(QStringLiteral("DATA"));
        std::filesystem::copy((kSamples + QStringLiteral("/gorvel/DATA")).toStdString(),
                              m_data.toStdString(), std::filesystem::copy_options::recursive);
        m_dialogs = std::make_unique<ScriptedDialogs>();
        m_form = std::make_unique<TForm1>(*m_dialogs, quarlex::NumberFormat{','});
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        // The sample report of every period.
        m_dialogs->expectSelectFolder(kSamples + QStringLiteral("/szv6"));
        // The folder chooser's answer is queued first; the import and the report are then called
        // directly rather than through clicks.
        m_form->xml1Click();
        m_form->ReportButtonClick();
    }

    void cleanup() {
        const QString problems = m_dialogs->verify();
        m_form.reset();
        m_dialogs.reset();
        m_dir.reset();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void runsInOverwriteModeAndSavesTheLog() {
        const QString logName = m_dir->filePath(QStringLiteral("журнал"));
        QString memoText;
        withDialog([&](TGorvelSyncForm* form) {
            verifyFreshDialog(form);
            m_dialogs->expectSelectFolder(m_data);
            QTest::mouseClick(part<QPushButton>(form, "GorvelPathButton"), Qt::LeftButton);
            // dataDir gains a trailing slash, while the label shows the path as it was chosen.
            QCOMPARE(form->dataDir(), m_data + QLatin1Char('/'));
            QCOMPARE(part<QLabel>(form, "GorvelPathLabel")->text(), m_data);
            QVERIFY(part<QPushButton>(form, "StartButton")->isEnabled());

            part<QCheckBox>(form, "OverwriteCB")->setChecked(true);
            // In overwrite mode the run asks before writing. The scripted answer is yes, and the
            // question names the sums file under ZP/ZP_OPER.
            m_dialogs->expectQuestion(true);
            QTest::mouseClick(part<QPushButton>(form, "StartButton"), Qt::LeftButton);
            QCOMPARE(m_dialogs->requests().last().argument,
                     QStringLiteral("Изменения будут записаны в %1/ZP/ZP_OPER/zp_sumPF.dbf. "
                                    "Продолжить?")
                         .arg(m_data));
            memoText = part<LogView>(form, "LogMemo")->toPlainText();
            verifyCounts(form, memoText, true);
            QVERIFY(memoText.startsWith(QStringLiteral("1. Проверка наличия БД в папке:\n")));
            QVERIFY(memoText.contains(QStringLiteral(
                "\n     ! расхождение стр. часть задолженность: 4500.00 по отчету, 0.00 по "
                "данным Gorvel\n")));
            QCOMPARE(memoText.count(QStringLiteral("! запись не обнаружена, добавляем.")), 3);
            QCOMPARE(memoText.count(QStringLiteral("   ! таб.номер не найден")), 1);
            QCOMPARE(m_form->numberFormat().decimalSeparator, ','); // the run's '.' given back

            m_dialogs->expectSaveFile(logName);
            QTest::mouseClick(part<QPushButton>(form, "SaveLogButton"), Qt::LeftButton);
        });
        // The log's chooser opens in the import folder.
        QCOMPARE(m_dialogs->saveFolders(), QStringList{kSamples + QStringLiteral("/szv6")});
        // The saved log starts with a UTF-8 byte order mark, followed by each memo line ended with
        // CR LF. The chosen name gains ".txt".
        QByteArray expected("\xEF\xBB\xBF");
        for (const QString& line : memoText.split(QLatin1Char('\n')))
            expected += line.toUtf8() + "\r\n";
        QCOMPARE(fileBytes(logName + QStringLiteral(".txt")), expected);

        // The three missing rows were appended; a new run finds nothing to write.
        quarlex::DbfTable sums((m_data + QStringLiteral("/ZP/ZP_OPER/zp_sumPF.dbf")).toStdString(),
                               quarlex::DbfTable::Access::ReadOnly, '.');
        QCOMPARE(sums.RecordCount(), 50);
    }

    // "Нет", the default, leaves the sums table and the memo as they were.
    void overwriteAnsweredNoWritesNothing() {
        const QString sums = m_data + QStringLiteral("/ZP/ZP_OPER/zp_sumPF.dbf");
        // The file's bytes before the run, compared whole afterwards.
        const QByteArray before = fileBytes(sums);
        withDialog([&](TGorvelSyncForm* form) {
            m_dialogs->expectSelectFolder(m_data);
            QTest::mouseClick(part<QPushButton>(form, "GorvelPathButton"), Qt::LeftButton);
            part<QCheckBox>(form, "OverwriteCB")->setChecked(true);
            // Answering no stops the run before anything is logged or counted.
            m_dialogs->expectQuestion(false);
            QTest::mouseClick(part<QPushButton>(form, "StartButton"), Qt::LeftButton);
            QVERIFY(part<LogView>(form, "LogMemo")->toPlainText().isEmpty());
            QVERIFY(form->countsText().isEmpty());

            // Without overwriting, no question: the run compares and counts.
            part<QCheckBox>(form, "OverwriteCB")->setChecked(false);
            QTest::mouseClick(part<QPushButton>(form, "StartButton"), Qt::LeftButton);
            verifyCounts(form, part<LogView>(form, "LogMemo")->toPlainText(), false);
        });
        QCOMPARE(fileBytes(sums), before);
    }

    void aNewDialogStartsAfreshAndACancelledChoiceDisablesTheRun() {
        withDialog([&](TGorvelSyncForm* form) {
            m_dialogs->expectSelectFolder(m_data);
            QTest::mouseClick(part<QPushButton>(form, "GorvelPathButton"), Qt::LeftButton);
            // Index 1 selects ',' as separator, and the dialog keeps that choice after the folder
            // choice is cancelled below.
            part<QComboBox>(form, "SeparatorCB")->setCurrentIndex(1);
            // Saving before any run writes the byte order mark alone.
            m_dialogs->expectSaveFile(m_dir->filePath(QStringLiteral("empty.log")));
            QTest::mouseClick(part<QPushButton>(form, "SaveLogButton"), Qt::LeftButton);
            QCOMPARE(fileBytes(m_dir->filePath(QStringLiteral("empty.log"))),
                     QByteArray("\xEF\xBB\xBF"));
            // A cancelled folder choice clears dataDir and disables both the run and log saving,
            // while the label keeps showing the previous folder.
            m_dialogs->expectSelectFolder(std::nullopt);
            QTest::mouseClick(part<QPushButton>(form, "GorvelPathButton"), Qt::LeftButton);
            QVERIFY(form->dataDir().isEmpty());
            QCOMPARE(part<QLabel>(form, "GorvelPathLabel")->text(), m_data);
            QVERIFY(!part<QPushButton>(form, "StartButton")->isEnabled());
            QVERIFY(!part<QPushButton>(form, "SaveLogButton")->isEnabled());
            QCOMPARE(part<QComboBox>(form, "SeparatorCB")->currentText(), QStringLiteral(","));
        });
        // A second dialog, opened afterwards, shows none of the first dialog's choices.
        withDialog(verifyFreshDialog);
    }

    void theRootStaysWithOneSlashAndARemovedFolderIsNotPreselected() {
        withDialog([&](TGorvelSyncForm* form) {
            auto* pathButton = part<QPushButton>(form, "GorvelPathButton");
            // The root keeps its single slash instead of gaining a second one the way other
            // folders do.
            m_dialogs->expectSelectFolder(QStringLiteral("/"));
            QTest::mouseClick(pathButton, Qt::LeftButton);
            QCOMPARE(form->dataDir(), QStringLiteral("/"));
            QCOMPARE(part<QLabel>(form, "GorvelPathLabel")->text(), QStringLiteral("/"));

            const QString gone = m_dir->filePath(QStringLiteral("gone"));
            QVERIFY(QDir().mkpath(gone));
            m_dialogs->expectSelectFolder(gone);
            QTest::mouseClick(pathButton, Qt::LeftButton);
            // The chooser is offered the current folder, here the root, as its starting point.
            QCOMPARE(m_dialogs->requests().last().argument, QStringLiteral("/"));
            QVERIFY(QDir(gone).removeRecursively());
            m_dialogs->expectSelectFolder(std::nullopt);
            // After the chosen folder has been removed, the next chooser gets no starting folder,
            // and the cancelled choice leaves dataDir empty.
            QTest::mouseClick(pathButton, Qt::LeftButton);
            QCOMPARE(m_dialogs->requests().last().argument, QString());
            QVERIFY(form->dataDir().isEmpty());
        });
    }
};

QTEST_MAIN(TestGorvelSync)
#include "TestGorvelSync.moc"
