// The synchronisation log's memo: the text it gives back, following the end
// while the user has not scrolled away from it, and copying the whole log.
#include <QClipboard>
#include <QScrollBar>
#include <QtTest>

#include "app/LogView.h"

class TestLogView : public QObject {
    Q_OBJECT

    static std::vector<std::string> numbered(int from, int count) {
        std::vector<std::string> lines;
        for (int i = from; i < from + count; ++i)
            lines.push_back("строка " + std::to_string(i));
        return lines;
    }

private slots:
    void followsTheEndUnlessScrolledAway() {
        LogView view;
        view.resize(300, 120);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.appendLines(numbered(0, 100));
        QScrollBar* bar = view.verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
        view.appendLines(numbered(100, 50));
        QCOMPARE(bar->value(), bar->maximum()); // still at the end

        bar->setValue(10);
        view.appendLines(numbered(150, 50));
        QCOMPARE(bar->value(), 10); // the user's place stays
        QCOMPARE(view.lineCount(), 200);

        view.clear();
        QCOMPARE(view.lineCount(), 0);
        QCOMPARE(bar->maximum(), 0);
        QCOMPARE(view.toPlainText(), QString());
    }

    void givesItsLinesBackAndCopiesThem() {
        LogView view;
        view.appendLines({"1. Проверка", "", "  - конец"});
        QCOMPARE(view.toPlainText(), QStringLiteral("1. Проверка\n\n  - конец"));
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), view.toPlainText());
    }
};

QTEST_MAIN(TestLogView)
#include "TestLogView.moc"
