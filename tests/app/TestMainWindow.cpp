// The main window driven as the user drives it, with every dialog answered by
// the scripted seam: the command states after each command, the import
// sources, errors and the maker's links.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>

#include "SzvFixture.h"
#include "app/ScriptedDialogs.h"
#include "app/TableModel.h"
#include "app/UMain.h"

namespace {

// Two persons over two quarters; the second person overpaid the funded part.
QList<SzvRecord> twoPersons() {
    // First person, first quarter, with strUpl set; a2 copies it, so both rows carry the same
    // person and amount.
    SzvRecord a1{QStringLiteral("112-233-445 95"), QStringLiteral("Иванов"),
                 QStringLiteral("Сергей"), QStringLiteral("Петрович")};
    a1.quarter = 1;
    a1.strUpl = QStringLiteral("60.00");
    // Copying a1 keeps number, name, kind and strUpl, so only the quarter differs; the report's
    // latest-period mode later keeps just this row of the first person.
    SzvRecord a2 = a1;
    a2.quarter = 2;
    // Second person, quarter 2 only, with nakUpl set instead of strUpl: three records, two
    // persons, two periods, so the upper grid expects three rows.
    SzvRecord b2{QStringLiteral("123-456-789 64"), QStringLiteral("Петрова"),
                 QStringLiteral("Анна"), QStringLiteral("Ивановна")};
    b2.quarter = 2;
    b2.nakUpl = QStringLiteral("80.00");
    // Tests that add rows append to this list, so the first three records always keep these
    // positions.
    return {a1, a2, b2};
}

// Records messages with the drawing state of the window at that moment.
using quarlex::ftNone;
using quarlex::ftTxt;
using quarlex::ftXls;

// Forwards every message to the scripted seam unchanged, but first runs a hook so a test can
// sample the window while a message is being shown, not after the import has ended.
class ObservingDialogs : public ScriptedDialogs {
public:
    // Left empty unless a test sets it; both overrides skip the call when it is empty.
    std::function<void()> onMessage;
    // Plain messages: the hook runs before the base class records the message, so it sees the
    // window exactly as the message found it.
    void message(const QString& caption, const QString& text) override {
        if (onMessage)
            onMessage();
        ScriptedDialogs::message(caption, text);
    }
    // Row messages carry a reason and return the user's answer; the answer still comes from the
    // base class, so scripted answers keep working under observation.
    RowAnswer rowMessage(const QString& caption, const QString& text,
                         const QString& reason) override {
        if (onMessage)
            onMessage();
        return ScriptedDialogs::rowMessage(caption, text, reason);
    }
};

// The exact reason attached to a duplicate row message; two tests compare it verbatim, and the
// skip summary counts it inside its details.
const QString kDuplicateReason =
    QStringLiteral("Запись уже загружена (повтор СНИЛС, периода и категории)");

// A corrective record for a person and period with no initial record.
SzvRecord orphanCorrection() {
    // Only the kind is set, so quarter and amounts keep their defaults; with no initial record for
    // this number in any file, the import raises one row message for it with an empty reason.
    SzvRecord r{QStringLiteral("555-555-555 55"), QStringLiteral("Сидоров"), QStringLiteral("Олег"),
                QStringLiteral("Ильич")};
    r.kind = QStringLiteral("КОРРЕКТИРУЮЩАЯ");
    // Returned by value, so a test can append it to a copy of twoPersons() without touching other
    // lists.
    return r;
}

// Spelled out so the state line reads as words, not as 1 and 0.
QString onOff(bool on) {
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

// The command states as one line, so that a failure shows them all.
QString stateLine(bool report, bool lastChecked, bool lastEnabled, bool categoryChecked,
                  bool categoryEnabled, bool html, bool gorvel) {
    // The order is report button, LastCB checked and enabled, CategoryCB checked and enabled, page
    // button, synchronisation button; states() reads the widgets in this same order, so the two
    // lines compare field by field.
    return QStringLiteral("Report:%1 Last:%2/%3 Category:%4/%5 Html:%6 Gorvel:%7")
        .arg(onOff(report), lastChecked ? QStringLiteral("checked") : QStringLiteral("unchecked"),
             onOff(lastEnabled),
             categoryChecked ? QStringLiteral("checked") : QStringLiteral("unchecked"),
             onOff(categoryEnabled), onOff(html), onOff(gorvel));
}

// Before any import: nothing to report or save; LastCB is checked but disabled, and CategoryCB is
// unchecked and still open to change.
const QString kStartStates = stateLine(false, true, false, false, true, false, false);
// After an SZV import: the report can run and LastCB opens, CategoryCB is fixed, and the page and
// synchronisation stay off until a report exists.
const QString kAfterSzvImport = stateLine(true, true, true, false, false, false, false);
// After a reconciliation import the report button is off but page and synchronisation are on: that
// import fills the report grid itself, as the text case checks with one row in DBGrid2.
const QString kAfterReconciliation = stateLine(false, true, false, false, false, true, true);

} // namespace

// init builds a new temporary folder, dialog seam and window for every test function, and cleanup
// checks the seam and tears them down, so no test sees another's files, answers or window state.
class TestMainWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Owns the seam that answers every chooser and records every message; the window holds only a
    // reference to it.
    std::unique_ptr<ObservingDialogs> m_dialogs;
    // Declared after m_dialogs, so even without cleanup the window, which refers to the seam, is
    // destroyed first.
    std::unique_ptr<TForm1> m_form;

    // Looks a widget up by object name and type; the result is null when none matches, and
    // startsWithItsLayoutAndStates checks for that before use.
    template <typename T> T* child(const char* name) const {
        return m_form->findChild<T*>(QString::fromLatin1(name));
    }
    QToolButton* button(const char* name) const { return child<QToolButton>(name); }
    QCheckBox* check(const char* name) const { return child<QCheckBox>(name); }
    // Goes through the view to its model, so counts and header titles are what the grid shows.
    QAbstractItemModel* grid(const char* name) const { return child<QTableView>(name)->model(); }

    // Reads the live widgets in stateLine's order, so a comparison against the constants above
    // shows all seven states on failure.
    QString states() const {
        return stateLine(button("ReportButton")->isEnabled(), check("LastCB")->isChecked(),
                         check("LastCB")->isEnabled(), check("CategoryCB")->isChecked(),
                         check("CategoryCB")->isEnabled(), button("SaveToHtmlButton")->isEnabled(),
                         button("SaveToGorvelButton")->isEnabled());
    }

    // One file in the folder; see makeFolderOf.
    QString makeFolder(const QString& name, const QList<SzvRecord>& records) {
        return makeFolderOf(name, {records});
    }

    // A folder with one file for each list of records.
    QString makeFolderOf(const QString& name, const QList<QList<SzvRecord>>& files) {
        // Every folder lives under the per-test temporary directory, so cleanup removes it with
        // the rest.
        const QString folder = m_dir->filePath(name);
        // mkpath also creates intermediate levels, which the twelve nested folders of
        // longSourcePathIsElidedInTheMiddle need.
        QDir().mkpath(folder);
        // Files are named szv0.xml, szv1.xml and so on, in the order of the lists.
        for (qsizetype i = 0; i < files.size(); ++i)
            if (!writeSzvFile(folder + QStringLiteral("/szv%1.xml").arg(i), files[i]))
                return {};
        // An empty string means a file could not be written; callers that check it fail there
        // instead of importing a half-built folder.
        return folder;
    }

    // Same lookup as grid(), but returns the view itself for focus, current index and scroll bars.
    QTableView* view(const char* name) const { return child<QTableView>(name); }

    // Makes the window the active one, as the keyboard needs it.
    bool activate() {
        // Key clicks reach the window's shortcuts only when it is the active window; callers
        // QVERIFY the result, since the wait returns false on timeout.
        m_form->activateWindow();
        return QTest::qWaitForWindowActive(m_form.get());
    }

    // A reconciliation text file with one person and one period, or only a
    // heading when `person` is false.
    QString makeReconciliationFile(const QString& name, bool person = false) {
        // The file is placed under the temporary directory; its name is the caller's, with or
        // without an extension.
        const QString path = m_dir->filePath(name);
        // Lines end with CRLF, and the whole text is encoded to cp1251 before writing.
        QString text = QStringLiteral("сверка\r\n");
        // The person block is an 80-dash separator, a line with the number and full name, one
        // period line of four amounts and a total line; without it only the heading remains and no
        // reconciliation record is found.
        if (person)
            text +=
                QString(80, QLatin1Char('-')) +
                QStringLiteral("\r\nРег.№ 087-101-000001 СНИЛС: 112-233-445 95 ФИО: Иванов "
                               "Сергей Петрович\r\n2011 г. 1 кв. 1000,00; 0,00; 400,00; 0,00\r\n"
                               "Итого: 1000,00; 0,00; 400,00; 0,00\r\n");
        // Empty on a write failure, so an expectOpenFile with it would choose no file.
        return writeBytes(path, toCp1251(text)) ? path : QString();
    }

    // Clicks ten pixels in from the left, on the button's face rather than its menu arrow, so the
    // face's own command runs and the import menu stays closed.
    void clickFace(QToolButton* b) {
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(10, b->height() / 2));
    }

    // Chooses `folder` through the import button and runs the import.
    void importFolder(const QString& folder) {
        // The answer is queued before the click because the chooser is asked, and answered by the
        // seam, while the click is still being handled.
        m_dialogs->expectSelectFolder(folder);
        clickFace(button("ImpButton"));
    }

    QString lastRequestArgument() const {
        return m_dialogs->requests().isEmpty() ? QStringLiteral("<none>")
                                               : m_dialogs->requests().last().argument;
    }

private slots:
    // QtTest runs this before each test function, and before each data row of a data-driven one.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        // A temporary directory that could not be created would make every path below point
        // nowhere.
        QVERIFY(m_dir->isValid());
        m_dialogs = std::make_unique<ObservingDialogs>();
        // The window takes the seam by reference and a number format built from '.'.
        m_form = std::make_unique<TForm1>(*m_dialogs, quarlex::NumberFormat{'.'});
        m_form->show();
        // Tests click and measure widgets, so they wait until the window is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }

    // The seam's problems are collected first, while it still exists; an expected answer that no
    // chooser consumed shows up here.
    void cleanup() {
        const QString problems = m_dialogs->verify();
        // The window goes first since it refers to the seam, and the temporary directory last,
        // after nothing uses its files.
        m_form.reset();
        m_dialogs.reset();
        m_dir.reset();
        // Checked only after the teardown: a failing QVERIFY2 returns from the function, and
        // placed earlier it would leave the objects for the next test.
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    // Fixed window size, font, bar height, button captions and widths, import menu, start states
    // and labels, all before any command.
    void startsWithItsLayoutAndStates() {
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Контроль сумм взносов ПФ"));
        QCOMPARE(m_form->size(), QSize(839, 414));
        QCOMPARE(m_form->font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(m_form->font().pixelSize(), 11);
        QCOMPARE(child<QToolBar>("MainTB")->height(), 30);
        // Object names paired with the captions the buttons must show.
        const std::pair<const char*, QString> buttons[] = {
            {"ImpButton", QStringLiteral("Импорт данных")},
            {"ReportButton", QStringLiteral("Сформировать отчет")},
            {"SaveToHtmlButton", QStringLiteral("Сохранить отчет в html")},
            {"SaveToGorvelButton", QStringLiteral("Синхронизировать с Gorvel")}};
        // QVERIFY2 comes before the two uses, so a missing button fails with its name instead of
        // dereferencing null.
        for (const auto& [name, caption] : buttons) {
            QVERIFY2(button(name), name);
            QCOMPARE(button(name)->text(), caption);
            QCOMPARE(button(name)->width(), 200);
        }
        // The import button carries this menu; its face still runs the folder import, as the next
        // test checks.
        auto* menu = child<QMenu>("ImportMenu");
        QVERIFY(menu);
        QCOMPARE(button("ImpButton")->menu(), menu);
        QStringList items;
        // The separator is an action with empty text, which is why the expected list holds an
        // empty string at that place.
        for (QAction* a : menu->actions())
            items << a->text();
        // The comparison comes after a separator, beside the Part's three imports.
        QCOMPARE(items, (QStringList{"Файлы СЗВ (xml)", "Файл сверки (txt)", "Файл сверки (xls)",
                                     "", "Сверить с файлом ПФР…"}));
        // The folder import is the default action and drawn bold, marking what the button's face
        // does.
        QCOMPARE(menu->defaultAction(), menu->actions().first());
        QVERIFY(menu->actions().first()->font().bold());

        // Import stays enabled at the start; the other commands wait for data.
        QCOMPARE(states(), kStartStates);
        QVERIFY(button("ImpButton")->isEnabled());
        QCOMPARE(child<QLabel>("MainLbl")->text(), QStringLiteral("ООО \"Вестролин\""));
        QVERIFY(child<QLabel>("MailLbl")->text().contains(
            QStringLiteral("Отправить e-mail: <a href=\"mailto:support@vestrolin.ru\">")));
        // The upper grid's starting height, as fixed by the window layout.
        QCOMPARE(child<QTableView>("DBGrid1")->height(), 109);
        // Panel 1 names the current source, so it stays empty until an import.
        QCOMPARE(m_form->statusPanelText(1), QString());
    }

    // A click on the face opens the folder chooser once and imports the chosen folder.
    void importButtonFaceRunsTheFolderImport() {
        const QString folder = makeFolder(QStringLiteral("szv"), twoPersons());
        QVERIFY(!folder.isEmpty());
        importFolder(folder);

        // A popup would mean the click hit the menu arrow instead of the face.
        QVERIFY(!QApplication::activePopupWidget()); // the menu stayed closed
        // Only the folder chooser is asked; a clean import shows no message.
        QCOMPARE(m_dialogs->requests().size(), 1);
        QCOMPARE(m_dialogs->requests().first().title,
                 QStringLiteral("Выберите папку со сведениями СЗВ6"));
        QCOMPARE(states(), kAfterSzvImport);
        // The folder becomes the current source and panel 1 names it.
        QCOMPARE(m_form->currentDir(), folder);
        QCOMPARE(m_form->statusPanelText(1), folder);
        // twoPersons gives three records, one row each.
        QCOMPARE(grid("DBGrid1")->rowCount(), 3);
        QCOMPARE(grid("DBGrid2")->rowCount(), 0); // no report until it is built
        // Drawing is suspended during an import and must be back on after it.
        QVERIFY(m_form->updatesEnabled());
    }

    // A duplicate record raises one row message while the window neither draws nor takes input,
    // and both return once the import ends.
    void rowMessagesGoThroughTheSeamWhileDrawingIsSuspended() {
        QList<SzvRecord> records = twoPersons();
        // Appending a copy of the first record repeats number, period and category, so the import
        // refuses it and the grid keeps three rows.
        records << records.first(); // the same person, period and category again
        const QString folder = makeFolder(QStringLiteral("dup"), records);
        // Both start at the opposite of the expected value, so a hook that never ran fails the
        // checks below.
        bool drawingDuringMessage = true;
        bool busyDuringMessage = false;
        // Captured by reference and run from inside the message, when the import is still in
        // progress.
        m_dialogs->onMessage = [&] {
            drawingDuringMessage = m_form->updatesEnabled();
            // A wait cursor is the busy sign; the null check covers the case of no override cursor
            // at all.
            busyDuringMessage = QApplication::overrideCursor() &&
                                QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        };
        importFolder(folder);

        // takeMessages drains the seam, so later checks and cleanup do not see these messages
        // again.
        const auto messages = m_dialogs->takeMessages();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().caption, QStringLiteral("Ошибка в данных"));
        QVERIFY(messages.first().text.contains(QStringLiteral("112-233-445 95")));
        // The row flag marks a message sent through rowMessage, which carries a reason and asks
        // for an answer.
        QVERIFY(messages.first().row);
        QCOMPARE(messages.first().reason, kDuplicateReason);
        // Drawing was off while the message was up, and on again after; the cursor override is
        // gone too.
        QVERIFY(!drawingDuringMessage);
        QVERIFY(m_form->updatesEnabled());
        QVERIFY(busyDuringMessage);
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(grid("DBGrid1")->rowCount(), 3);
    }

    // Cancelling a chooser imports again from the other source, if one is set.
    void cancellingRepeatsTheImportOfTheOtherSource() {
        // A cancelled chooser does not leave the grid empty: the import reruns from the other
        // source, if one is set.
        const QString folder = makeFolder(QStringLiteral("szv"), twoPersons());
        importFolder(folder);
        // The generation changes on every reload of ImpTable, so comparing it shows whether an
        // import ran, even when the row count stays the same.
        const std::uint64_t afterFolder = m_form->tables().ImpTable.generation();

        // Cancelling the file chooser while the folder is the source reimports the folder: a new
        // generation, the same three rows, and still no file type.
        m_dialogs->expectOpenFile(std::nullopt);
        child<QAction>("txt1")->trigger();
        QVERIFY(m_form->tables().ImpTable.generation() != afterFolder);
        QCOMPARE(grid("DBGrid1")->rowCount(), 3);
        QCOMPARE(m_form->currentFileType(), ftNone);
        QCOMPARE(states(), kAfterSzvImport);

        // A real file now becomes the source, so the folder chooser's cancel below has a file to
        // fall back on.
        const QString file = makeReconciliationFile(QStringLiteral("sverka.txt"), true);
        m_dialogs->expectOpenFile(file);
        child<QAction>("txt1")->trigger();
        const std::uint64_t afterFile = m_form->tables().ImpTable.generation();

        // The cancelled folder chooser forgets the folder and reimports the file, leaving the
        // reconciliation states.
        m_dialogs->expectSelectFolder(std::nullopt);
        clickFace(button("ImpButton"));
        QVERIFY(m_form->tables().ImpTable.generation() != afterFile);
        QCOMPARE(m_form->currentDir(), QString());
        QCOMPARE(m_form->currentFile(), file);
        QCOMPARE(m_form->currentFileType(), ftTxt);
        QCOMPARE(m_form->statusPanelText(1), file);
        QCOMPARE(states(), kAfterReconciliation);
    }

    // With neither folder nor file chosen before, both cancels leave the table untouched and
    // inactive.
    void cancellingWithNoSourceChangesNothing() {
        const std::uint64_t before = m_form->tables().ImpTable.generation();
        m_dialogs->expectSelectFolder(std::nullopt);
        clickFace(button("ImpButton"));
        m_dialogs->expectOpenFile(std::nullopt);
        child<QAction>("xls1")->trigger();
        QCOMPARE(m_form->tables().ImpTable.generation(), before);
        QVERIFY(!m_form->tables().ImpTable.Active());
        QCOMPARE(states(), kStartStates);
        QCOMPARE(m_form->currentDir(), QString());
        QCOMPARE(m_form->currentFile(), QString());
    }

    // One row keeps the folder, the other deletes it before the chooser opens again.
    void preselectsOnlyAnExistingFolder_data() {
        QTest::addColumn<bool>("removed");
        QTest::newRow("still there") << false;
        QTest::newRow("removed since") << true;
    }

    // The folder chooser preselects the last folder only while it still exists on disk.
    void preselectsOnlyAnExistingFolder() {
        QFETCH(bool, removed);
        const QString folder = makeFolder(QStringLiteral("szv"), twoPersons());
        importFolder(folder);
        // Removed after a successful import, so only the preselection can change between the two
        // rows.
        if (removed)
            QVERIFY(QDir(folder).removeRecursively());
        m_dialogs->expectSelectFolder(std::nullopt);
        clickFace(button("ImpButton"));
        // The chooser's argument is the folder to start in: the previous folder, or empty once it
        // is gone.
        QCOMPARE(lastRequestArgument(), removed ? QString() : folder);
        // Whether or not the folder is still there, cancelling clears it as the source.
        QCOMPARE(m_form->currentDir(), QString()); // a cancelled choice forgets the folder
    }

    // Each row gives the menu action's object name, the filter its chooser must pass and the file
    // type it sets.
    void reconciliationFileChoice_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("fileType");
        QTest::newRow("text") << "txt1" << QStringLiteral("Текстовые файлы (*.txt)") << int(ftTxt);
        QTest::newRow("workbook") << "xls1" << QStringLiteral("Файлы Exel (*.xls)") << int(ftXls);
    }

    // Choosing a file names it as the source, unchecks the category mode and
    // runs the import: a text file fills both grids; a file that is no
    // workbook ends in the error report, and the report of the rows left is
    // disabled as after any failed import.
    void reconciliationFileChoice() {
        // The same file is chosen in both rows; only the action, and with it the file type,
        // differs.
        QFETCH(QString, action);
        QFETCH(QString, filter);
        QFETCH(int, fileType);
        // Checked beforehand so the test can show that choosing a file clears the mode.
        check("CategoryCB")->setChecked(true);
        importFolder(makeFolder(QStringLiteral("szv"), twoPersons()));
        QVERIFY(grid("DBGrid1")->rowCount() > 0);

        // No extension, so the same bytes serve as a text file in one row and as a non-workbook in
        // the other.
        const QString file = makeReconciliationFile(QStringLiteral("sverka"), true);
        m_dialogs->expectOpenFile(file);
        child<QAction>(action.toLatin1().constData())->trigger();

        // The last request is the file chooser, whose title and filter the action sets.
        const auto& request = m_dialogs->requests().last();
        QCOMPARE(request.title, QStringLiteral("Выберите файл со сверкой ПФ"));
        QCOMPARE(request.argument, filter);
        QCOMPARE(m_form->currentFile(), file);
        QCOMPARE(int(m_form->currentFileType()), fileType);
        QCOMPARE(m_form->currentDir(), QString());
        QCOMPARE(m_form->statusPanelText(1), file);
        // Text: the file is read, one record into each grid, with reconciliation states.
        if (fileType == ftTxt) {
            QCOMPARE(states(), kAfterReconciliation);
            QCOMPARE(grid("DBGrid1")->rowCount(), 1);
            QCOMPARE(grid("DBGrid2")->rowCount(), 1);
            // The category columns stay hidden: the choice unchecked the mode.
            QVERIFY(!m_form->tables().ImpTable.isVisible("Category"));
        } else {
            // Workbook: the text file is no workbook, so one error report names the file and the
            // run is marked incomplete.
            const QStringList errors = m_dialogs->takeErrorReports();
            QCOMPARE(errors.size(), 1);
            QVERIFY2(errors.first().contains(file), qPrintable(errors.first()));
            // Report off, LastCB left checked and enabled by the folder import, CategoryCB
            // unchecked and fixed, page and synchronisation off.
            QCOMPARE(states(), stateLine(false, true, true, false, false, false, false));
            QCOMPARE(m_form->statusSummaryText(),
                     QStringLiteral("Импорт прерван, данные неполные"));
        }
    }

    // Checked means several regimes, so the category column is shown; unchecked means one regime.
    void categoryModeIsFixedByTheFirstImport_data() {
        QTest::addColumn<bool>("categoryMode");
        QTest::newRow("several regimes") << true;
        QTest::newRow("one regime") << false;
    }

    // The choice made before the first import holds: afterwards the box is disabled and clicks do
    // not change it.
    void categoryModeIsFixedByTheFirstImport() {
        QFETCH(bool, categoryMode);
        QCheckBox* category = check("CategoryCB");
        // Clicked five pixels in, on the box's indicator, as a user would.
        if (categoryMode)
            QTest::mouseClick(category, Qt::LeftButton, {}, QPoint(5, category->height() / 2));
        QCOMPARE(category->isChecked(), categoryMode);
        importFolder(makeFolder(QStringLiteral("szv"), twoPersons()));

        QVERIFY(!category->isEnabled());
        // The box is disabled, so this click must leave its state unchanged.
        QTest::mouseClick(category, Qt::LeftButton, {}, QPoint(5, category->height() / 2));
        QCOMPARE(category->isChecked(), categoryMode);
        QStringList titles;
        // Titles are read from the model's horizontal header, as the grid shows them.
        for (int c = 0; c < grid("DBGrid1")->columnCount(); ++c)
            titles << grid("DBGrid1")->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles.contains(QStringLiteral("Категория")), categoryMode);
    }

    // The failure is checked with and without an earlier successful report.
    void failedImportDisablesWhatWouldPassPartialData_data() {
        QTest::addColumn<bool>("reportBefore");
        QTest::newRow("first import") << false;
        QTest::newRow("after a report") << true;
    }

    // The rows read before the error stay, uncorrected: no report, page or
    // synchronisation is made of them until an import run succeeds.
    void failedImportDisablesWhatWouldPassPartialData() {
        // A failed import must switch off report, page and synchronisation, whatever an earlier
        // run enabled.
        QFETCH(bool, reportBefore);
        const QString good = makeFolder(QStringLiteral("good"), twoPersons());
        // Builds a report first, so page and synchronisation start enabled and must be switched
        // off by the failure.
        if (reportBefore) {
            importFolder(good);
            QTest::mouseClick(button("ReportButton"), Qt::LeftButton);
        }
        // Captured now, since a failed run leaves LastCB and CategoryCB's enabling as they were.
        const bool lastChecked = check("LastCB")->isChecked();
        const bool lastEnabled = check("LastCB")->isEnabled();
        const bool categoryEnabled = check("CategoryCB")->isEnabled();
        const QString broken = m_dir->filePath(QStringLiteral("broken"));
        QDir().mkpath(broken);
        // A valid file beside a truncated one: the valid file gives the three rows that stay, the
        // truncated one stops the run.
        QVERIFY(writeSzvFile(broken + QStringLiteral("/a.xml"), twoPersons()));
        QVERIFY(writeBytes(broken + QStringLiteral("/broken.xml"),
                           toCp1251(QStringLiteral("<ФайлПФР><СВЕДЕНИЯ"))));
        importFolder(broken);

        const QStringList errors = m_dialogs->takeErrorReports();
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(QStringLiteral("broken.xml")), qPrintable(errors.first()));
        // Report, category mode, page and synchronisation are off; the captured states are
        // unchanged.
        QCOMPARE(states(),
                 stateLine(false, lastChecked, lastEnabled, false, categoryEnabled, false, false));
        QCOMPARE(m_form->statusSummaryText(), QStringLiteral("Импорт прерван, данные неполные"));
        // The broken folder is still named as the source.
        QCOMPARE(m_form->statusPanelText(1), broken);
        QCOMPARE(grid("DBGrid1")->rowCount(), 3); // the rows read so far stay
        QVERIFY(m_form->updatesEnabled());
        QVERIFY(!QApplication::overrideCursor());
        // Only on a first import is the report grid still empty, so a blocked Ctrl+R shows as zero
        // rows.
        if (!reportBefore) {
            QVERIFY(activate());
            QTest::keyClick(m_form.get(), Qt::Key_R, Qt::ControlModifier);
            // The shortcut's click lands after a delay, so without this wait an empty grid would
            // prove nothing.
            QTest::qWait(200); // a shortcut clicks its button after a short delay
            QCOMPARE(grid("DBGrid2")->rowCount(), 0);
        }

        // A successful rerun restores the normal states and a fresh summary.
        importFolder(good);
        QCOMPARE(states(), kAfterSzvImport);
        QVERIFY(m_form->statusSummaryText().startsWith(QStringLiteral("Файлов: 1,")));
    }

    // With LastCB checked every period gets a row, three in all; unchecked, only each person's
    // latest period, one row for each of the two.
    void reportRunStates_data() {
        QTest::addColumn<bool>("perPeriod");
        QTest::addColumn<int>("rows");
        QTest::newRow("every period") << true << 3;
        QTest::newRow("latest period") << false << 2;
    }

    // The report fills the lower grid and enables the page either way, but synchronisation only in
    // per-period mode.
    void reportRunStates() {
        QFETCH(bool, perPeriod);
        QFETCH(int, rows);
        importFolder(makeFolder(QStringLiteral("szv"), twoPersons()));
        // LastCB starts checked after an import, so one click unchecks it.
        if (!perPeriod)
            QTest::mouseClick(check("LastCB"), Qt::LeftButton, {},
                              QPoint(5, check("LastCB")->height() / 2));
        QCOMPARE(check("LastCB")->isChecked(), perPeriod);
        QTest::mouseClick(button("ReportButton"), Qt::LeftButton);

        QCOMPARE(states(), stateLine(true, perPeriod, true, false, false, true, perPeriod));
        QCOMPARE(grid("DBGrid2")->rowCount(), rows);
        QVERIFY(m_form->updatesEnabled());
    }

    // The page lands in the folder the rows came from, also after a cancelled chooser cleared the
    // current folder.
    void savesTheHtmlPageNextToTheImportAndOpensIt_data() {
        QTest::addColumn<bool>("chooserCancelled");
        QTest::newRow("right after the report") << false;
        // The cancelled chooser forgets the folder, not where the rows came from.
        QTest::newRow("after a cancelled chooser") << true;
    }

    // The page is written into the import folder and opened through the seam.
    void savesTheHtmlPageNextToTheImportAndOpensIt() {
        QFETCH(bool, chooserCancelled);
        const QString folder = makeFolder(QStringLiteral("szv"), twoPersons());
        importFolder(folder);
        QTest::mouseClick(button("ReportButton"), Qt::LeftButton);
        // The cancel reruns the import; the page is saved afterwards without a new report.
        if (chooserCancelled) {
            m_dialogs->expectSelectFolder(std::nullopt);
            clickFace(button("ImpButton"));
            QCOMPARE(m_form->currentDir(), QString());
        }
        QTest::mouseClick(button("SaveToHtmlButton"), Qt::LeftButton);

        // The page's fixed name in the import folder.
        const QString page = folder + QStringLiteral("/pf_report.html");
        QVERIFY(QFileInfo(page).isFile());
        // Exactly one opening, the local file's URL.
        QCOMPARE(m_dialogs->takeOpenedUrls(), QList<QUrl>{QUrl::fromLocalFile(page)});
    }

    // Without a browser the user is told where the page is.
    void pageThatCannotBeOpenedIsNamed() {
        const QString folder = makeFolder(QStringLiteral("szv"), twoPersons());
        importFolder(folder);
        QTest::mouseClick(button("ReportButton"), Qt::LeftButton);
        // From here the seam reports that no URL could be opened.
        m_dialogs->setOpenUrlResult(false);
        QTest::mouseClick(button("SaveToHtmlButton"), Qt::LeftButton);

        const QString page = folder + QStringLiteral("/pf_report.html");
        // The page was still offered for opening, once.
        QCOMPARE(m_dialogs->takeOpenedUrls(), QList<QUrl>{QUrl::fromLocalFile(page)});
        const auto messages = m_dialogs->takeMessages();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().text.contains(page), qPrintable(messages.first().text));
        // The busy cursor is gone after the message too.
        QVERIFY(!QApplication::overrideCursor());
    }

    // In category mode the category title is as wide as its field; the
    // column must still show it whole, in both grids.
    void columnsAreAtLeastAsWideAsTheirTitles() {
        // Set before the import, while the box is still enabled.
        check("CategoryCB")->setChecked(true);
        importFolder(makeFolder(QStringLiteral("szv"), twoPersons()));
        QTest::mouseClick(button("ReportButton"), Qt::LeftButton);
        for (const char* name : {"DBGrid1", "DBGrid2"}) {
            auto* view = child<QTableView>(name);
            // The header's own font, since titles are drawn in it.
            const QFontMetrics metrics(view->horizontalHeader()->font());
            for (int c = 0; c < view->model()->columnCount(); ++c) {
                const QString title = view->model()->headerData(c, Qt::Horizontal).toString();
                // Strictly wider than the title text; the message names the grid and title that
                // fail.
                QVERIFY2(view->columnWidth(c) > metrics.horizontalAdvance(title),
                         qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(name), title)));
            }
        }
    }

    // The file chooser starts at home, then where the previous file was
    // chosen, also after a folder import in between.
    void fileChooserStartsWhereTheLastFileWas() {
        // With no file chosen yet, home is the start.
        m_dialogs->expectOpenFile(std::nullopt);
        child<QAction>("txt1")->trigger();
        QCOMPARE(m_dialogs->requests().last().startFolder, QDir::homePath());

        const QString file = makeReconciliationFile(QStringLiteral("sverka.txt"), true);
        m_dialogs->expectOpenFile(file);
        child<QAction>("txt1")->trigger();
        // A folder import in between must not move where the file chooser starts.
        importFolder(makeFolder(QStringLiteral("szv"), twoPersons()));
        m_dialogs->expectOpenFile(std::nullopt);
        child<QAction>("xls1")->trigger();
        // The previous file lies directly in the temporary directory, so that is the start, not
        // the SZV folder.
        QCOMPARE(m_dialogs->requests().last().startFolder, m_dir->path());
    }

    // A long path is elided in the middle, whole in the tool tip.
    void longSourcePathIsElidedInTheMiddle() {
        QString name;
        // Twelve levels of long names make the path far wider than the panel.
        for (int i = 0; i < 12; ++i)
            name += QStringLiteral("очень_длинное_имя_папки_%1/").arg(i);
        const QString folder = makeFolder(name + QStringLiteral("szv"), twoPersons());
        QVERIFY(!folder.isEmpty());
        importFolder(folder);

        // The label behind panel 1; statusPanelText gives the full text, the label the elided one.
        auto* panel = child<QLabel>("SBPanel1");
        QCOMPARE(m_form->statusPanelText(1), folder);
        QCOMPARE(panel->toolTip(), folder);
        // U+2026 is the ellipsis placed where the middle was cut.
        QVERIFY(panel->text().contains(QChar(0x2026)));
        // Both ends remain: the last folder and the start of the path.
        QVERIFY(panel->text().endsWith(QStringLiteral("/szv")));
        QVERIFY(panel->text().startsWith(folder.left(5)));
        // The shortened text fits within the label's width.
        QVERIFY(panel->fontMetrics().horizontalAdvance(panel->text()) <= panel->width());
    }

    // A page that cannot be written gives one error report and is not opened.
    void unwritablePageIsReportedAndNotOpened() {
        const QString folder = makeFolder(QStringLiteral("szv"), twoPersons());
        // A directory with the page's name makes writing the page file fail.
        QVERIFY(QDir(folder).mkdir(QStringLiteral("pf_report.html"))); // in the file's way
        importFolder(folder);
        QTest::mouseClick(button("ReportButton"), Qt::LeftButton);
        QTest::mouseClick(button("SaveToHtmlButton"), Qt::LeftButton);

        // One error report, and no URL offered for opening.
        QCOMPARE(m_dialogs->takeErrorReports().size(), 1);
        QCOMPARE(m_dialogs->takeOpenedUrls(), QList<QUrl>());
        // Drawing resumes after the failure too.
        QVERIFY(m_form->updatesEnabled());
    }

    // The maker's name opens the website and the mail label opens a mail with a subject.
    void makerLinksOpenTheirAddresses() {
        auto* mainLbl = child<QLabel>("MainLbl");
        // The name looks like a link: pointing hand and underline.
        QCOMPARE(mainLbl->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(mainLbl->font().underline());
        QTest::mouseClick(mainLbl, Qt::LeftButton);
        // The click opens its own mailbox, whatever the link shows.
        emit child<QLabel>("MailLbl")->linkActivated(QStringLiteral("mailto:support@vestrolin.ru"));
        // Both opens go through the seam, in click order.
        QCOMPARE(
            m_dialogs->takeOpenedUrls(),
            (QList<QUrl>{QUrl(QStringLiteral("https://vestrolin.ru")),
                         QUrl(QStringLiteral("mailto:quarlex@vestrolin.ru?subject=Quarlex"))}));
    }

    // An engine error while a grid reads reaches the general error report
    // once, after the paint that met it, not from inside it.
    void gridReadErrorIsReportedOnce() {
        importFolder(makeFolder(QStringLiteral("szv"), twoPersons()));
        // Renaming the table under the model makes every later read of ImpTable fail.
        m_form->tables().db.exec("ALTER TABLE ImpTable RENAME TO Gone");
        auto* model = m_form->findChild<TableModel*>(QStringLiteral("MDS"));
        QVERIFY(model);
        // refresh rereads the model, so the next paint meets the missing table.
        model->refresh();
        // Nothing comes straight from refresh; the report is queued for later.
        QVERIFY(m_dialogs->takeErrorReports().isEmpty()); // queued, not shown from inside
        QStringList errors;
        // QTRY_VERIFY runs the event loop until the comma expression has collected at least one
        // report.
        QTRY_VERIFY((errors += m_dialogs->takeErrorReports(), !errors.isEmpty()));
        // Further repaints meet the same error but must not report it again.
        QTest::qWait(20); // the grid repaints; nothing more is reported
        errors += m_dialogs->takeErrorReports();
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(QStringLiteral("no such table")),
                 qPrintable(errors.first()));
    }

    // Each row gives the user's answers, in order, and how many row messages are shown; an empty
    // list answers every message OK.
    void skippingTheRestOfTheRowMessages_data() {
        QTest::addColumn<QList<Dialogs::RowAnswer>>("answers");
        QTest::addColumn<int>("shown");
        using A = Dialogs::RowAnswer;
        QTest::newRow("every message answered OK") << QList<A>{} << 4;
        QTest::newRow("skipped at the first") << QList<A>{A::SkipRest} << 1;
        QTest::newRow("skipped at the third") << QList<A>{A::Ok, A::Ok, A::SkipRest} << 3;
        QTest::newRow("skipped at the last") << QList<A>{A::Ok, A::Ok, A::Ok, A::SkipRest} << 4;
    }

    // A file read twice and a correction without its initial record: four
    // row messages, the rest of which the user may skip; one summary names
    // how many were not shown and holds them all.
    void skippingTheRestOfTheRowMessages() {
        QFETCH(QList<Dialogs::RowAnswer>, answers);
        QFETCH(int, shown);
        // The second file repeats the three records of the first and adds the correction, giving
        // three duplicates and one orphan.
        const QString folder = makeFolderOf(QStringLiteral("copy"),
                                            {twoPersons(), twoPersons() << orphanCorrection()});
        // Two runs with the same answers: a skip covers only the run it was given in.
        for (int run = 0; run < 2; ++run) { // the next run shows its messages again
            // Answers are queued before each run, since each run uses up its own.
            m_dialogs->answerRowMessages(answers);
            importFolder(folder);
            auto messages = m_dialogs->takeMessages();
            // The row messages shown, plus one summary whenever some were skipped.
            QCOMPARE(messages.size(), shown + (shown < 4 ? 1 : 0));
            for (int i = 0; i < shown; ++i) {
                QVERIFY(messages[i].row);
                // Duplicates come first, then the correction, whose reason is empty.
                QCOMPARE(messages[i].caption, i < 3 ? QStringLiteral("Ошибка в данных")
                                                    : QStringLiteral("Внесение корректировок"));
                QCOMPARE(messages[i].reason, i < 3 ? kDuplicateReason : QString());
            }
            // With shown 1, three messages were skipped: two duplicates and the correction.
            if (shown < 4) {
                const auto& summary = messages.last();
                QVERIFY(summary.information);
                QCOMPARE(summary.caption, QStringLiteral("Импорт данных"));
                QVERIFY2(summary.text.startsWith(
                             QStringLiteral("Не показано сообщений о записях: %1.").arg(4 - shown)),
                         qPrintable(summary.text));
                // Details list only the skipped duplicates: 3 - shown of them, and none when all
                // three were shown.
                QCOMPARE(
                    summary.details.count(QStringLiteral("Ошибка в данных: ") + kDuplicateReason),
                    qMax(0, 3 - shown));
                // The correction is the last message, so it is in the details whenever any was
                // skipped.
                QCOMPARE(summary.details.count(QStringLiteral("Внесение корректировок\n")), 1);
                QVERIFY(summary.details.contains(QStringLiteral("555-555-555 55")));
            }
            // Neither duplicates nor the orphan correction add rows, so three remain each run.
            QCOMPARE(grid("DBGrid1")->rowCount(), 3);
        }
    }

    // The status bar summarises each import and counts rows in both grids.
    void importSummaryInTheStatusBar() {
        // One file with two persons and one with only the correction: 2 files, 4 records, 1
        // corrective, 2 persons, 2 periods.
        importFolder(makeFolderOf(QStringLiteral("szv"), {twoPersons(), {orphanCorrection()}}));
        // The orphan correction raises its row message.
        QCOMPARE(m_dialogs->takeMessages().size(), 1); // the correction has no initial row
        QCOMPARE(m_form->statusSummaryText(),
                 QStringLiteral("Файлов: 2, записей: 4 (корректирующих: 1), лиц: 2, периодов: 2"));
        // Rows in the upper grid, then the lower, which stays at 0 until a report.
        QCOMPARE(m_form->statusRowCountText(), QStringLiteral("Строк: 3 / 0"));
        QTest::mouseClick(button("ReportButton"), Qt::LeftButton);
        QCOMPARE(m_form->statusRowCountText(), QStringLiteral("Строк: 3 / 3"));
        // The long summary must not widen the window beyond its starting width.
        QCOMPARE(m_form->width(), 839); // the summary never widens the window

        // A reconciliation import shows its own, shorter summary with rows and persons.
        m_dialogs->expectOpenFile(makeReconciliationFile(QStringLiteral("sverka.txt"), true));
        child<QAction>("txt1")->trigger();
        QCOMPARE(m_form->statusSummaryText(), QStringLiteral("Строк: 1, лиц: 1"));
    }

    // Nothing to import is said, and the run completes as any other.
    void anEmptySourceIsSaid() {
        const QString empty = m_dir->filePath(QStringLiteral("empty"));
        QVERIFY(QDir().mkpath(empty));
        // A text file only, so no XML file is found.
        QVERIFY(writeBytes(empty + QStringLiteral("/readme.txt"), "not a report"));
        importFolder(empty);
        auto messages = m_dialogs->takeMessages();
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages.first().information);
        // The path in the message uses native separators.
        QCOMPARE(messages.first().text, QStringLiteral("В папке %1 нет файлов СЗВ-6 (*.xml)")
                                            .arg(QDir::toNativeSeparators(empty)));
        // An empty import still enables the report.
        QCOMPARE(states(), kAfterSzvImport);

        // Heading only, with no person block: no reconciliation record.
        const QString file = makeReconciliationFile(QStringLiteral("heading.txt"));
        m_dialogs->expectOpenFile(file);
        child<QAction>("txt1")->trigger();
        messages = m_dialogs->takeMessages();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().text,
                 QStringLiteral("В файле %1 не найдено ни одной записи сверки")
                     .arg(QDir::toNativeSeparators(file)));
        // An empty reconciliation import still ends in the reconciliation states.
        QCOMPARE(states(), kAfterReconciliation);
    }

    // A wrong check number is named once per run, however many rows the
    // person has; an unchecked early number is not.
    void wrongSnilsCheckNumbersAreListedOnce() {
        QList<SzvRecord> records = twoPersons();
        // A valid number with its last two digits swapped, so the check number fails.
        SzvRecord wrong{QStringLiteral("112-233-445 59"), QStringLiteral("Сидоров"),
                        QStringLiteral("Олег"), QStringLiteral("Ильич")};
        records << wrong;
        // A second row for the same person, in quarter 2, must not list them twice.
        wrong.quarter = 2;
        records << wrong;
        // A number in the unchecked early range, which must not be listed.
        SzvRecord early{QStringLiteral("001-001-998 77"), QStringLiteral("Ранний"),
                        QStringLiteral("Петр"), QStringLiteral("Петрович")};
        records << early;
        importFolder(makeFolder(QStringLiteral("snils"), records));
        const auto messages = m_dialogs->takeMessages();
        // All wrong numbers are gathered into a single message per run.
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().caption, QStringLiteral("Неверное контрольное число СНИЛС"));
        QVERIFY2(
            messages.first().text.contains(QStringLiteral("112-233-445 59  Сидоров Олег Ильич")),
            qPrintable(messages.first().text));
        QVERIFY(!messages.first().text.contains(QStringLiteral("001-001-998")));
        // Four persons counted: the two valid, the wrong one and the early one; one wrong number.
        QVERIFY(m_form->statusSummaryText().endsWith(QStringLiteral(", лиц: 4, периодов: 2, "
                                                                    "неверных СНИЛС: 1")));
    }

    // Ctrl+F in the lower grid, then Enter, F3 and Shift+F3 through the matches.
    void findNextPreviousAndWrap() {
        QList<SzvRecord> records = twoPersons();
        // A surname with ё, so a search typed with е must still find it.
        SzvRecord semin{QStringLiteral("111-111-111 45"), QStringLiteral("Сёмин"),
                        QStringLiteral("Олег"), QStringLiteral("Ильич")};
        records << semin;
        importFolder(makeFolder(QStringLiteral("szv"), records));
        QTest::mouseClick(button("ReportButton"), Qt::LeftButton);
        // The report rows with a cell whose first word (the surname of a full
        // name) holds a text, as the grid shows them.
        auto rowsNamed = [&](const QString& part) {
            QList<int> rows;
            QAbstractItemModel* report = grid("DBGrid2");
            for (int r = 0; r < report->rowCount(); ++r)
                for (int c = 0; c < report->columnCount(); ++c)
                    if (report->index(r, c)
                            .data()
                            .toString()
                            .section(QLatin1Char(' '), 0, 0)
                            .contains(part, Qt::CaseInsensitive))
                        rows << r;
            return rows;
        };
        // Two rows for the first person, one per period, since the report runs per period.
        const QList<int> ivanov = rowsNamed(QStringLiteral("Иванов"));
        QCOMPARE(ivanov.size(), 2);
        QVERIFY(rowsNamed(QStringLiteral("Сёмин")).size() >= 1);
        QVERIFY(activate());
        view("DBGrid2")->setFocus();
        // The search starts from the grid's current row.
        view("DBGrid2")->setCurrentIndex(grid("DBGrid2")->index(0, 0));
        QTest::keyClick(m_form.get(), Qt::Key_F, Qt::ControlModifier);
        auto* edit = child<QLineEdit>("FindEdit");
        QVERIFY(edit->isVisible());
        // Ctrl+F moved the focus into the field.
        QVERIFY(edit->hasFocus());
        // Upper case, so a match shows the search ignores case.
        edit->setText(QStringLiteral("ИВАНОВ"));
        auto row = [&] { return view("DBGrid2")->currentIndex().row(); };
        QTest::keyClick(edit, Qt::Key_Return);
        // Enter finds the first match with no note.
        QCOMPARE(row(), ivanov[0]);
        QCOMPARE(m_form->statusFindNote(), QString());
        QTest::keyClick(edit, Qt::Key_F3);
        QCOMPARE(row(), ivanov[1]);
        // Past the last match, F3 wraps to the first and the note says the search restarted from
        // the top.
        QTest::keyClick(edit, Qt::Key_F3);
        QCOMPARE(row(), ivanov[0]);
        QCOMPARE(m_form->statusFindNote(), QStringLiteral("Поиск продолжен с начала таблицы"));
        // Shift+F3 before the first match wraps to the last, with the note for the end.
        QTest::keyClick(edit, Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(row(), ivanov[1]);
        QCOMPARE(m_form->statusFindNote(), QStringLiteral("Поиск продолжен с конца таблицы"));

        // Typed with е; the row holds ё.
        edit->setText(QStringLiteral("семин")); // "ё" in the row
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(row(), rowsNamed(QStringLiteral("Сёмин")).first());
        const QList<int> petrova = rowsNamed(QStringLiteral("123-456-789"));
        // Spaces where the number has hyphens still find it.
        edit->setText(QStringLiteral("123 456"));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(row(), petrova.first());
        // No match: the current row stays and the note names the text.
        edit->setText(QStringLiteral("Кузнецов"));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(row(), petrova.first());
        QCOMPARE(m_form->statusFindNote(), QStringLiteral("Не найдено: Кузнецов"));

        // Escape hides the field and gives focus back to the grid.
        QTest::keyClick(edit, Qt::Key_Escape);
        QVERIFY(!edit->isVisible());
        QVERIFY(view("DBGrid2")->hasFocus());
        // The upper grid searches its own rows.
        view("DBGrid1")->setFocus();
        // The upper grid is focused, so Ctrl+F searches its rows, not the report's.
        QTest::keyClick(m_form.get(), Qt::Key_F, Qt::ControlModifier);
        edit->setText(QStringLiteral("петрова"));
        QTest::keyClick(edit, Qt::Key_Return);
        // Row 3 of the upper grid holds the second person's record.
        QCOMPARE(view("DBGrid1")->currentIndex().row(), 3);
    }

    // Each command has its shortcut in its tool tip, the window has an icon, and Tab moves between
    // the grids.
    void keyboardAndIcon() {
        const std::pair<const char*, const char*> keys[] = {{"ImpButton", "Ctrl+O"},
                                                            {"ReportButton", "Ctrl+R"},
                                                            {"SaveToHtmlButton", "Ctrl+S"},
                                                            {"SaveToGorvelButton", "Ctrl+G"}};
        for (const auto& [name, key] : keys) {
            // The shortcut is set on the button itself.
            QCOMPARE(button(name)->shortcut(), QKeySequence(QString::fromLatin1(key)));
            // The tool tip ends with the shortcut in the platform's native text, in parentheses.
            QVERIFY2(
                button(name)->toolTip().endsWith(QStringLiteral("(%1)").arg(
                    QKeySequence(QString::fromLatin1(key)).toString(QKeySequence::NativeText))),
                qPrintable(button(name)->toolTip()));
        }
        QVERIFY(!m_form->windowIcon().isNull());

        importFolder(makeFolder(QStringLiteral("szv"), twoPersons()));
        QVERIFY(activate());
        QTest::keyClick(m_form.get(), Qt::Key_R, Qt::ControlModifier);
        // QTRY_COMPARE waits out the delayed click behind the shortcut.
        QTRY_COMPARE(grid("DBGrid2")->rowCount(), 3); // the report ran
        // Tab leaves a grid instead of walking its cells.
        view("DBGrid1")->setFocus();
        // Tab leaves DBGrid1 for DBGrid2 instead of walking its cells.
        QTest::keyClick(view("DBGrid1"), Qt::Key_Tab);
        QVERIFY(view("DBGrid2")->hasFocus());
        check("LastCB")->setFocus();
        // From LastCB, Tab goes to the upper grid.
        QTest::keyClick(check("LastCB"), Qt::Key_Tab);
        QVERIFY(view("DBGrid1")->hasFocus());
    }

    // After every import and report run both grids show their first row and column.
    void gridsStartAtTheirFirstRowAndColumn() {
        QList<SzvRecord> records;
        // Sixty persons, enough rows to scroll; numbers are zero-padded, e.g. p=7 gives
        // 200-000-007 00.
        for (int p = 0; p < 60; ++p) {
            SzvRecord r{QStringLiteral("200-000-%1 00").arg(p, 3, 10, QLatin1Char('0')),
                        QStringLiteral("Фамилия"), QStringLiteral("Имя"),
                        QStringLiteral("Отчество")};
            records << r;
        }
        const QString folder = makeFolder(QStringLiteral("many"), records);
        importFolder(folder);
        // The made-up numbers fail their check and raise one message, which is drained here.
        m_dialogs->takeMessages(); // the made-up numbers fail their check
        QTest::mouseClick(button("ReportButton"), Qt::LeftButton);
        for (const char* name : {"DBGrid1", "DBGrid2"}) {
            // Both bars are sent to their ends, so a reset can be seen.
            view(name)->verticalScrollBar()->setValue(view(name)->verticalScrollBar()->maximum());
            view(name)->horizontalScrollBar()->setValue(
                view(name)->horizontalScrollBar()->maximum());
            // The grid really scrolled, so the zero after the next run is not trivial.
            QVERIFY(view(name)->verticalScrollBar()->value() > 0);
        }
        // A second report run resets both grids.
        QTest::mouseClick(button("ReportButton"), Qt::LeftButton);
        for (const char* name : {"DBGrid1", "DBGrid2"}) {
            QCOMPARE(view(name)->verticalScrollBar()->value(), 0);
            QCOMPARE(view(name)->horizontalScrollBar()->value(), 0);
        }
        view("DBGrid1")->verticalScrollBar()->setValue(
            view("DBGrid1")->verticalScrollBar()->maximum());
        // A reimport resets the upper grid.
        importFolder(folder);
        m_dialogs->takeMessages();
        QCOMPARE(view("DBGrid1")->verticalScrollBar()->value(), 0);
    }

    // The engine's "closed dataset" never reaches the user from the page command.
    void pageOfAClosedReportIsRefusedInRussian() {
        importFolder(makeFolder(QStringLiteral("szv"), twoPersons()));
        QTest::mouseClick(button("ReportButton"), Qt::LeftButton);
        // Closing ResTable directly stands for a report that is no longer open.
        m_form->tables().ResTable.Close();
        QTest::mouseClick(button("SaveToHtmlButton"), Qt::LeftButton);
        const auto messages = m_dialogs->takeMessages();
        QCOMPARE(messages.size(), 1);
        // The message starts with the window's own text, not the engine's.
        QVERIFY(messages.first().text.startsWith(QStringLiteral("Отчет не сформирован.")));
        QCOMPARE(m_dialogs->takeOpenedUrls(), QList<QUrl>());
    }
};

// QTEST_MAIN makes the application object and runs every private slot, with init and cleanup
// around each.
QTEST_MAIN(TestMainWindow)
#include "TestMainWindow.moc"
