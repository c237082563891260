// The grids' models over the working tables, and the lower grid's colouring.
#include <QAbstractItemModelTester>
#include <QTableView>
#include <QtTest>

#include "app/ResultCellDelegate.h"
#include "app/TableModel.h"
#include "tables/WorkingTables.h"
#include "tests/support/ImpRows.h"

using quarlex::Money;

namespace {

// SNILS numbered so that index order is numeric order.
std::string snilsOf(int n) {
    // The number is zero-padded to four digits: snilsOf(7) is "0007-000-000 0" and snilsOf(1299)
    // is "1299-000-000 0", so string order matches numeric order up to 9999.
    return QStringLiteral("%1-000-000 0").arg(n, 4, 10, QLatin1Char('0')).toStdString();
}

// Every row gets the same names and amounts; only the SNILS differs unless a first name is given.
void addImpRow(quarlex::Table& t, int n, const std::string& firstName = "Имя") {
    quarlex::test::ImpRowValues r;
    r.snils = snilsOf(n);
    r.fname = firstName;
    r.mname = "Отчество";
    r.lname = "Фамилия";
    // 1234567 units show as "123.46" in the checks below, so 10000 units make one displayed unit.
    r.strNach = Money::fromUnits(1234567);
    r.strDolg = Money::fromUnits(1234567);
    r.nakUpl = Money::fromUnits(500);
    // -500 units show as "-0.05".
    r.nakDolg = Money::fromUnits(-500);
    quarlex::test::addImpRow(t, r);
}

void fillImpTable(quarlex::WorkingTables& tables, int rows) {
    // Resetting first leaves the table with exactly `rows` rows, numbered from 0.
    quarlex::resetTable(tables.ImpTable);
    for (int n = 0; n < rows; ++n)
        addImpRow(tables.ImpTable, n);
}

void addResRow(quarlex::Table& t, int n, std::int64_t strItog, std::int64_t nakItog) {
    // Fields are set between Insert and Post; the row is stored at Post.
    t.Insert();
    t.setField("SNILS", snilsOf(n));
    t.setField("FIO", "Фамилия Имя Отчество");
    t.setField("Cat", "ОСН");
    t.setField("God", 2011);
    t.setField("Period", 1);
    t.setField("StrItog", Money::fromUnits(strItog));
    t.setField("NakItog", Money::fromUnits(nakItog));
    t.Post();
}

// Returns -1 when no header matches, so callers check the result before using it.
int columnTitled(const QAbstractItemModel& model, const QString& title) {
    for (int c = 0; c < model.columnCount(); ++c)
        if (model.headerData(c, Qt::Horizontal).toString() == title)
            return c;
    return -1;
}

QStringList titles(const QAbstractItemModel& model) {
    QStringList list;
    for (int c = 0; c < model.columnCount(); ++c)
        list << model.headerData(c, Qt::Horizontal).toString();
    return list;
}

// The share of a cell's pixels that are pure red.
double redShare(const QImage& image, const QRect& cell) {
    // Only exact pure red counts; pixels of text or of blended edges do not.
    int red = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            red += image.pixelColor(x, y) == QColor(255, 0, 0) ? 1 : 0;
    // QRect width and height include both edges, matching the inclusive loops above.
    return double(red) / double(cell.width() * cell.height());
}

} // namespace

class TestTableModel : public QObject {
    Q_OBJECT
private slots:
    void passesTheModelTester() {
        quarlex::WorkingTables tables;
        // The tester is attached before the table changes, so it checks the signals the model
        // emits on each refresh.
        TableModel model(tables.ImpTable, QLocale::c());
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        fillImpTable(tables, 300);
        // refresh makes the model take up the table's new contents: 300 rows after filling, and
        // none after Close.
        model.refresh();
        QCOMPARE(model.rowCount(), 300);
        tables.ImpTable.Close();
        model.refresh();
        QCOMPARE(model.rowCount(), 0);
    }

    void readsRowsOnDemandAcrossChunks() {
        quarlex::WorkingTables tables;
        fillImpTable(tables, 1300); // more rows than the cache holds
        TableModel model(tables.ImpTable, QLocale::c());
        const int snils = columnTitled(model, QStringLiteral("Стр.номер"));
        QVERIFY(snils >= 0);
        // The order jumps forward and back across the table and reads rows 0 and 1299 again after
        // other rows, so reads cannot depend on going in order.
        for (int row : {0, 127, 128, 1299, 640, 1, 1200, 0, 1299}) {
            QCOMPARE(model.index(row, snils).data().toString(),
                     QString::fromStdString(snilsOf(row)));
        }
        // Row 1300 is one past the last row and gives an invalid value.
        QVERIFY(!model.index(1300, snils).data().isValid());
    }

    void dropsCachedRowsWhenTheTableChanges() {
        quarlex::WorkingTables tables;
        fillImpTable(tables, 10);
        TableModel model(tables.ImpTable, QLocale::c());
        const int first = columnTitled(model, QStringLiteral("Имя"));
        QCOMPARE(model.index(5, first).data().toString(), QStringLiteral("Имя"));
        // Record number 6 is model row 5, so record numbers start at 1.
        tables.ImpTable.setRecNo(6);
        tables.ImpTable.Edit();
        tables.ImpTable.setField("FName", "Пётр");
        tables.ImpTable.Post();
        // No refresh is called, yet the edited name shows: the change to the table alone makes the
        // model drop the cached row.
        QCOMPARE(model.index(5, first).data().toString(), QStringLiteral("Пётр"));
    }

    // An engine error while the grid reads is reported once; the rows read
    // before still show.
    void reportsAnEngineErrorOnceAndShowsWhatItHas() {
        quarlex::WorkingTables tables;
        fillImpTable(tables, 300);
        TableModel model(tables.ImpTable, QLocale::c());
        QSignalSpy spy(&model, &TableModel::readFailed);
        const int snils = columnTitled(model, QStringLiteral("Стр.номер"));
        // Row 0 is read before the table is lost.
        QCOMPARE(model.index(0, snils).data().toString(), QString::fromStdString(snilsOf(0)));
        tables.db.exec("ALTER TABLE ImpTable RENAME TO Gone"); // the engine loses the table
        // Each of these four reads fails, yet the check below expects a single signal.
        for (int row : {200, 250, 299, 130})
            QVERIFY(!model.index(row, snils).data().isValid());
        QCOMPARE(spy.count(), 1);
        // The signal's first argument carries the engine's message.
        QVERIFY2(spy.at(0).at(0).toString().contains(QStringLiteral("no such table")),
                 qPrintable(spy.at(0).at(0).toString()));
        // Row 0 still comes from what was read before the failure.
        QCOMPARE(model.index(0, snils).data().toString(), QString::fromStdString(snilsOf(0)));
    }

    void closedTableShowsNothing() {
        quarlex::WorkingTables tables;
        // This model is built without a locale, over a table that was never opened: it has no rows
        // and no columns.
        TableModel unopened(tables.ImpTable);
        QCOMPARE(unopened.rowCount(), 0);
        QCOMPARE(unopened.columnCount(), 0);
        fillImpTable(tables, 3);
        tables.ImpTable.Close();
        TableModel closed(tables.ImpTable);
        QCOMPARE(closed.rowCount(), 0);
    }

    void showsVisibleColumnsWithTheirTitles_data() {
        QTest::addColumn<bool>("categoryShown");
        QTest::addColumn<QStringList>("expected");
        // The category column, when shown, sits between the quarter and the money columns.
        const QStringList before{"Стр.номер", "Имя", "Отчество", "Фамилия", "Год", "Квартал"};
        const QStringList money{"Стр.начисл", "Стр.упл", "Стр.долг",
                                "Нак.начисл", "Нак.упл", "Нак.долг"};
        QTest::newRow("category mode") << true << (before + QStringList{"Категория"} + money);
        QTest::newRow("one category") << false << (before + money);
    }

    void showsVisibleColumnsWithTheirTitles() {
        QFETCH(bool, categoryShown);
        QFETCH(QStringList, expected);
        quarlex::WorkingTables tables;
        fillImpTable(tables, 1);
        // The column's visibility is set before the model is built.
        tables.ImpTable.setVisible("Category", categoryShown);
        TableModel model(tables.ImpTable, QLocale::c());
        QCOMPARE(titles(model), expected);
    }

    void showsMoneyRightAlignedWithTwoDecimals() {
        quarlex::WorkingTables tables;
        fillImpTable(tables, 1);
        TableModel model(tables.ImpTable, QLocale::c());
        const QModelIndex accrued =
            model.index(0, columnTitled(model, QStringLiteral("Стр.начисл")));
        const QModelIndex funded = model.index(0, columnTitled(model, QStringLiteral("Нак.долг")));
        const QModelIndex year = model.index(0, columnTitled(model, QStringLiteral("Год")));
        // 1234567 units are 123.4567, which rounds to 123.46.
        QCOMPARE(accrued.data().toString(), QStringLiteral("123.46"));
        QCOMPARE(funded.data().toString(), QStringLiteral("-0.05"));
        QCOMPARE(year.data().toString(), QStringLiteral("2011"));
        // The mask drops the vertical alignment bits so that only the horizontal one is compared.
        QCOMPARE(accrued.data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
                 int(Qt::AlignRight));
        QCOMPARE(year.data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
                 int(Qt::AlignLeft));
    }

    void formatsMoneyInTheLocale_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<qint64>("units");
        QTest::addColumn<QString>("expected");
        const QLocale c = QLocale::c();
        const QLocale ru(QLocale::Russian, QLocale::Russia);
        QTest::newRow("whole") << c << qint64(12345600) << QStringLiteral("1234.56");
        // 50 units are 0.005, which rounds away from zero to 0.01; -50 likewise gives -0.01.
        QTest::newRow("half a cent up") << c << qint64(50) << QStringLiteral("0.01");
        QTest::newRow("half a cent down") << c << qint64(-50) << QStringLiteral("-0.01");
        // -49 units are -0.0049, which rounds to zero and is shown with no minus sign.
        QTest::newRow("rounds to zero, no sign") << c << qint64(-49) << QStringLiteral("0.00");
        // 9000000000000000 units divided by 10000 give 900000000000; the C locale adds no group
        // separators.
        QTest::newRow("large") << c << qint64(9000000000000000)
                               << QStringLiteral("900000000000.00");
        // The separator is taken from the locale; the Russian form also uses a decimal comma.
        const QString group = ru.groupSeparator();
        QTest::newRow("russian") << ru << qint64(-12345600)
                                 << QStringLiteral("-1") + group + QStringLiteral("234,56");
    }

    void formatsMoneyInTheLocale() {
        QFETCH(QLocale, locale);
        QFETCH(qint64, units);
        QFETCH(QString, expected);
        quarlex::WorkingTables tables;
        // The table is never filled or opened; displayText formats the given value by itself.
        TableModel model(tables.ResTable, locale);
        QCOMPARE(model.displayText(Money::fromUnits(units)), expected);
    }

    void paintsOverpaidRowsRed() {
        quarlex::WorkingTables tables;
        quarlex::resetTable(tables.ResTable);
        addResRow(tables.ResTable, 1, 0, -100); // funded part overpaid by 0.01
        addResRow(tables.ResTable, 2, 0, 0);
        // The red rows each have a negative total in one column; the row whose totals are both
        // zero stays uncoloured.
        addResRow(tables.ResTable, 3, -50000, 30000);
        TableModel model(tables.ResTable);
        QTableView view;
        view.setModel(&model);
        // The view is the delegate's parent, so the view deletes it.
        view.setItemDelegate(new TResultCellDelegate(&view));
        view.resize(700, 200);
        view.show();
        // Waiting until the window is exposed ensures the grab below has something painted.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.setFocus();
        view.setCurrentIndex(model.index(0, 1)); // the selected cell stays red too

        // visualRect gives viewport coordinates, so the cell rectangles index this image directly.
        const QImage image = view.viewport()->grab().toImage();
        const bool expectedRed[] = {true, false, true};
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < model.columnCount(); ++column) {
                const QRect cell = view.visualRect(model.index(row, column));
                // A threshold of 0.6 leaves room for the unpainted text pixels in red cells.
                const double red = redShare(image, cell);
                // Red rows are red but for the text; other rows have no red at all.
                QVERIFY2(
                    expectedRed[row] ? red > 0.6 : red == 0.0,
                    qPrintable(
                        QStringLiteral("row %1 column %2: %3 red").arg(row).arg(column).arg(red)));
            }
        }
    }
};

QTEST_MAIN(TestTableModel)
#include "TestTableModel.moc"
