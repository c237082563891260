// The grids' find at 400,000 rows (10,000 persons x 40 quarters in ImpTable),
// timed as the user meets it: from the Enter key in the find field to the
// grid repainted with the row found. Cases: a surname found only at the
// last person (forward from the first row), the same backward from the first
// row (round the start to the end), a surname that is nowhere, and a SNILS
// prefix of the last person. Goal: under 50 ms each. The floor, measured in
// the same process: the engine stepping once through the two columns the
// find reads, matching nothing. Ctrl+F, which reads those columns for the
// find, is timed too.
//
// usage: find_bench [RUNS]   (fresh processes, default 5)
#include <sqlite3.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "FillImpTable.h"
#include "FreshProcess.h"
#include "Measure.h"
#include "app/ScriptedDialogs.h"
#include "app/TableModel.h"
#include "app/UMain.h"

namespace {

constexpr int kPersons = 10000;
constexpr int kPeriods = 40;
constexpr int kRepeats = 3;

double msSince(bench::Clock::time_point start) {
    return bench::secondsSince(start) * 1000;
}

// The last person gets a surname of its own.
void renameLastPerson(quarlex::Table& imp, const std::string& snils) {
    for (int q = 0; q < kPeriods; ++q) {
        const int year = 2002 + q / 4, quarter = q % 4 + 1;
        if (!imp.Locate("SNILS;Period",
                        {quarlex::Value(snils), quarlex::Value(std::int64_t(year * 10 + quarter))}))
            throw std::runtime_error("row of the last person not found");
        imp.Edit();
        imp.setField("LName", "Петров");
        imp.Post();
    }
}

double floorScan(quarlex::Database& db) {
    const auto start = bench::Clock::now();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db.handle(),
                       "SELECT \"SNILS\",\"LName\" FROM \"ImpTable\" ORDER BY "
                       "\"SNILS\",\"Period\",\"Category\"",
                       -1, &st, nullptr);
    long bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
        bytes += sqlite3_column_bytes(st, 0) + sqlite3_column_bytes(st, 1);
    sqlite3_finalize(st);
    const double ms = msSince(start);
    return bytes > 0 ? ms : -1;
}

int single(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ScriptedDialogs dialogs;
    TForm1 form(dialogs, quarlex::NumberFormat{'.'});
    form.show();
    quarlex::WorkingTables& tables = form.tables();
    quarlex::bench::fillImpTable(tables, kPersons, kPeriods);
    const std::string last = quarlex::bench::benchSnils(100000 + (kPersons - 1) * 7);
    renameLastPerson(tables.ImpTable, last);
    tables.db.flush();
    form.findChild<TableModel*>(QStringLiteral("MDS"))->refresh();
    auto* grid = form.findChild<QTableView*>(QStringLiteral("DBGrid1"));
    auto* model = grid->model();
    const auto opening = bench::Clock::now();
    form.openFind(); // Ctrl+F: the table's two columns are read for the find here
    std::printf("open-ms %f\n", msSince(opening));
    auto* edit = form.findChild<QLineEdit*>(QStringLiteral("FindEdit"));

    struct Case {
        const char* name;
        QString text;
        bool forward;
        int expectedRow;
    };
    const int lastPersonFirstRow = (kPersons - 1) * kPeriods;
    const Case cases[] = {
        {"surname-forward", QStringLiteral("петров"), true, lastPersonFirstRow},
        {"surname-backward-wrap", QStringLiteral("ПЕТРОВ"), false,
         lastPersonFirstRow + kPeriods - 1},
        {"surname-absent", QStringLiteral("Сидоров"), true, 0},
        {"snils-prefix", QString::fromStdString(last.substr(0, 11)), true, lastPersonFirstRow},
    };
    std::vector<double> floors;
    for (int r = 0; r < kRepeats; ++r)
        floors.push_back(floorScan(tables.db));
    std::printf("floor-ms %f\n", bench::median(floors));
    for (const Case& c : cases) {
        std::vector<double> times;
        for (int r = 0; r < kRepeats; ++r) {
            grid->setCurrentIndex(model->index(0, 0));
            grid->scrollToTop();
            grid->viewport()->repaint();
            edit->setText(c.text);
            const auto start = bench::Clock::now();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return,
                            c.forward ? Qt::NoModifier : Qt::ShiftModifier);
            QApplication::sendEvent(edit, &press);
            grid->viewport()->repaint();
            times.push_back(msSince(start));
            if (grid->currentIndex().row() != c.expectedRow) {
                std::fprintf(stderr, "%s: row %d, expected %d\n", c.name,
                             grid->currentIndex().row(), c.expectedRow);
                return 1;
            }
        }
        std::printf("%s-ms %f\n", c.name, bench::median(times));
    }
    std::printf("rows %d\n", tables.ImpTable.RecordCount());
    const QString problems = dialogs.verify();
    if (!problems.isEmpty()) {
        std::fprintf(stderr, "%s\n", problems.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "--single")
        return single(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<std::map<std::string, double>> results;
    try {
        for (int i = 0; i < runs; ++i)
            results.push_back(bench::runFresh({"--single"}));
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    const double floor = bench::spreadOf(results, "floor-ms").median;
    std::printf("find_bench: %.0f rows, median of %d fresh processes (each case the median of "
                "%d); floor (the engine stepping once through SNILS and LName) %.1f ms\n",
                bench::spreadOf(results, "rows").median, runs, kRepeats, floor);
    const bench::Spread open = bench::spreadOf(results, "open-ms");
    std::printf("  %-22s %6.1f ms (%.1f..%.1f), %.2f x floor; once, when the field opens\n",
                "Ctrl+F", open.median, open.least, open.greatest, open.median / floor);
    for (const char* name :
         {"surname-forward", "surname-backward-wrap", "surname-absent", "snils-prefix"}) {
        const bench::Spread s = bench::spreadOf(results, std::string(name) + "-ms");
        std::printf("  %-22s %6.1f ms (%.1f..%.1f), %.2f x floor; goal < 50 ms\n", name, s.median,
                    s.least, s.greatest, s.median / floor);
    }
    return 0;
}
