// The comparison from the main window: "Сверить с файлом ПФР…" in the import
// menu after an SZV-6 import, the dialog "Сверка с ПФР" with its filter and
// highlighted cells, both files saved from it; and the report's workbook from
// the arrow of "Сохранить отчет в html". The main window's tables and command
// states stay as the import left them.
#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>

#include "app/ComparisonDialog.h"
#include "app/ComparisonModel.h"
#include "app/ScriptedDialogs.h"
#include "app/UMain.h"
#include "tests/app/SampleFiles.h"

// Each test starts from a fresh window that has imported the sample SZV-6 folder. It also gets its
// own temporary folder for saved files and a scripted dialog seam whose expectations are checked
// in cleanup.
class TestComparisonDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<TForm1> m_form;

    // Looks the action up by object name among all descendants of the window.
    QAction* action(const char* name) {
        return m_form->findChild<QAction*>(QString::fromLatin1(name));
    }
    QToolButton* button(const char* name) {
        return m_form->findChild<QToolButton*>(QString::fromLatin1(name));
    }

    // Runs the menu item with the fund's file `file` and hands the dialog to `drive`;
    // the dialog is closed when `drive` returns, however it returns.
    void withDialog(const QString& file, const std::function<void(ComparisonDialog*)>& drive) {
        // The dialog is modal, so trigger returns only after it closes. The zero-delay timer
        // therefore fires inside the dialog's own event loop, where activeModalWidget is the
        // dialog.
        bool driven = false;
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<ComparisonDialog*>(QApplication::activeModalWidget());
            // The guard closes the dialog even when a check inside drive returns early, so trigger
            // comes back and the failure is reported instead of the test hanging.
            const auto closed = qScopeGuard([dialog] {
                if (dialog)
                    dialog->close();
            });
            QVERIFY(dialog);
            // A QVERIFY inside the lambda returns only from the lambda, so driven is what tells
            // the outer test whether a dialog was reached at all.
            driven = true;
            drive(dialog);
        });
        // The file chooser's answer is queued before the action runs, because the action asks for
        // the file before the dialog appears.
        m_dialogs->expectOpenFile(file);
        action("compare1")->trigger();
        QVERIFY(driven);
    }

private slots:
    // The comparison command must be off before any import and on after the sample folder is
    // imported through the scripted folder chooser.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_dialogs = std::make_unique<ScriptedDialogs>();
        m_form = std::make_unique<TForm1>(*m_dialogs, quarlex::NumberFormat{','});
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        QVERIFY(!action("compare1")->isEnabled());
        m_dialogs->expectSelectFolder(kSamples + QStringLiteral("/szv6"));
        m_form->xml1Click();
        QVERIFY(action("compare1")->isEnabled());
    }

    // The result of verify is taken before the window is destroyed and checked last, so every
    // object is released even when expectations were left unmet.
    void cleanup() {
        const QString problems = m_dialogs->verify();
        m_form.reset();
        m_dialogs.reset();
        m_dir.reset();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void comparesFromTheMenuAndSavesBothFiles() {
        // The row count before the comparison, kept to show afterwards that the comparison leaves
        // ImpTable unchanged.
        const int impRows = m_form->tables().ImpTable.RecordCount();
        const QString html = m_dir->filePath(QStringLiteral("сверка.html"));
        const QString xlsx = m_dir->filePath(QStringLiteral("сверка.xlsx"));
        withDialog(kSamples + QStringLiteral("/recon/sverka.txt"), [&](ComparisonDialog* dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Сверка с ПФР"));
            QVERIFY(dialog->isModal());
            const QString summary =
                dialog->findChild<QLabel*>(QStringLiteral("SummaryLbl"))->text();
            QVERIFY2(summary.contains(QStringLiteral("расхождение: 2")), qPrintable(summary));
            QVERIFY2(summary.contains(QStringLiteral("совпадает: 50")), qPrintable(summary));
            ComparisonModel* model = dialog->model();
            // The tester checks the model's consistency on every change made while it lives,
            // including the filter toggles below.
            QAbstractItemModelTester tester(model);
            auto* only = dialog->findChild<QCheckBox*>(QStringLiteral("OnlyDifferencesCB"));
            QCOMPARE(only->text(), QStringLiteral("только расхождения"));
            QVERIFY(only->isChecked());
            // The filter starts checked, so only the 2 differing rows are listed. Unticked, the
            // model lists 52 rows, the 2 differing plus the 50 matching ones from the summary.
            QCOMPARE(model->rowCount(), 2);
            // The two names differ; the amounts agree, shown with the window's separator.
            QCOMPARE(model->data(model->index(0, 2)).toString(),
                     QStringLiteral("Белова Анна Викторовна"));
            // A background colour marks the differing cells of the first row, columns 1 and 2,
            // while the agreeing column 6 has none.
            QVERIFY(model->data(model->index(0, 1), Qt::BackgroundRole).isValid());
            QVERIFY(model->data(model->index(0, 2), Qt::BackgroundRole).isValid());
            QVERIFY(!model->data(model->index(0, 6), Qt::BackgroundRole).isValid());
            QCOMPARE(model->data(model->index(0, 6)).toString(), QStringLiteral("6400,00"));
            only->setChecked(false);
            QCOMPARE(model->rowCount(), 52);
            only->setChecked(true);

            // Each save opens a file chooser, so its answer is queued just before the click.
            m_dialogs->expectSaveFile(html);
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("SaveHtmlButton")),
                              Qt::LeftButton);
            m_dialogs->expectSaveFile(xlsx);
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("SaveXlsxButton")),
                              Qt::LeftButton);
        });
        QVERIFY(m_form->findChildren<ComparisonDialog*>().isEmpty()); // discarded when closed
        const QByteArray page = fileBytes(html);
        // The page starts with the UTF-8 byte order mark. An xlsx workbook is a zip archive, whose
        // bytes start with "PK".
        QVERIFY(page.startsWith("\xEF\xBB\xBF"));
        QCOMPARE(page.count(QStringLiteral("Белова Анна Викторовна").toUtf8()), 2);
        QVERIFY(fileBytes(xlsx).startsWith("PK"));
        // Both save choosers open in the folder of the fund's file, not in the import folder.
        QCOMPARE(m_dialogs->saveFolders(), QStringList(2, kSamples + QStringLiteral("/recon")));

        // The window is as the import left it: no report, the same rows and states.
        QCOMPARE(m_form->tables().ImpTable.RecordCount(), impRows);
        QCOMPARE(m_form->tables().ResTable.RecordCount(), 0);
        QVERIFY(button("ReportButton")->isEnabled());
        QVERIFY(!button("SaveToHtmlButton")->isEnabled());
        QCOMPARE(m_form->currentDir(), kSamples + QStringLiteral("/szv6"));
    }

    // A workbook the comparison cannot read gives exactly one message and creates no dialog.
    void anUnsupportedWorkbookShowsItsMessageAndNoDialog() {
        m_dialogs->expectOpenFile(QStringLiteral(QUARLEX_WORKBOOKS) +
                                  QStringLiteral("/sums_other_title.xls"));
        action("compare1")->trigger();
        QCOMPARE(m_dialogs->takeMessages().size(), 1);
        QVERIFY(m_form->findChildren<ComparisonDialog*>().isEmpty());
    }

    // The HTML save button carries a menu on its arrow. Its xlsx entry saves the report workbook
    // with a chooser that starts in the import folder, and it opens nothing afterwards.
    void savesTheReportWorkbookFromTheArrow() {
        QCOMPARE(button("SaveToHtmlButton")->popupMode(), QToolButton::MenuButtonPopup);
        m_form->ReportButtonClick();
        const QString xlsx = m_dir->filePath(QStringLiteral("отчет.xlsx"));
        m_dialogs->expectSaveFile(xlsx);
        action("xlsx1")->trigger();
        QVERIFY(fileBytes(xlsx).startsWith("PK"));
        QCOMPARE(m_dialogs->saveFolders(), QStringList{kSamples + QStringLiteral("/szv6")});
        QVERIFY(m_dialogs->takeOpenedUrls().isEmpty());
    }
};

QTEST_MAIN(TestComparisonDialog)
#include "TestComparisonDialog.moc"
