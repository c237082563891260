// Draws the user guide's pictures from the real window: TForm1 and its dialogs
// driven over the samples on Qt's offscreen platform, each state saved with
// QWidget::grab() as PNG. Choosers are answered from a script; message boxes
// are Qt's own, photographed and then closed, so a picture always shows the
// box the user meets.
//
//   quarlex-screenshots OUT_DIR [SAMPLES_DIR]
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <deque>
#include <functional>
#include <iostream>

#include "app/QtDialogs.h"
#include "app/Translation.h"
#include "app/UMain.h"

#ifndef QUARLEX_SAMPLES
#define QUARLEX_SAMPLES "samples"
#endif

namespace {

QString g_out;
QStringList g_written;

void save(QWidget* widget, const QString& name) {
    const QString path = QDir(g_out).filePath(name + QStringLiteral(".png"));
    if (!widget->grab().save(path, "PNG")) {
        std::cerr << "cannot write " << path.toStdString() << '\n';
        std::exit(1);
    }
    g_written << name;
}

// The next modal window that comes up is photographed as `name`, then `act`
// runs on it (by default it is closed as its default button would).
void photographNextModal(const QString& name, std::function<void(QWidget*)> act = {}) {
    QTimer::singleShot(300, [name, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            std::cerr << "no window came up for " << name.toStdString() << '\n';
            std::exit(1);
        }
        if (act) {
            act(modal); // it photographs what it wants to show
            return;
        }
        save(modal, name);
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            box->defaultButton() ? box->defaultButton()->click() : box->accept();
        else
            modal->close();
    });
}

// Qt's own message boxes; the choosers answered from a script.
class PictureDialogs : public QtDialogs {
public:
    std::deque<QString> answers;
    std::deque<QString> boxNames; // the pictures of the next message boxes, in order

    std::optional<QString> selectFolder(const QString&, const QString&) override { return next(); }
    std::optional<QString> openFile(const QString&, const QString&, const QString&,
                                    const QString&) override {
        return next();
    }
    std::optional<QString> saveFile(const QString&, const QString&, const QString&,
                                    const QString&) override {
        return next();
    }
    void message(const QString& caption, const QString& text) override {
        arm();
        QtDialogs::message(caption, text);
    }
    void errorMessage(const QString& text) override {
        arm();
        QtDialogs::errorMessage(text);
    }
    void errorReport(const QString& text) override {
        arm();
        QtDialogs::errorReport(text);
    }
    RowAnswer rowMessage(const QString& caption, const QString& text,
                         const QString& reason) override {
        arm();
        return QtDialogs::rowMessage(caption, text, reason);
    }
    void information(const QString& caption, const QString& text, const QString& details) override {
        arm();
        QtDialogs::information(caption, text, details);
    }
    // Answered with its default button, "Нет".
    bool question(const QString& caption, const QString& text) override {
        arm();
        return QtDialogs::question(caption, text);
    }
    bool openUrl(const QUrl&) override { return true; }

private:
    std::optional<QString> next() {
        if (answers.empty())
            return std::nullopt;
        QString a = answers.front();
        answers.pop_front();
        return a;
    }
    // A box with no picture asked for is closed unseen.
    void arm() {
        QString name;
        if (!boxNames.empty()) {
            name = boxNames.front();
            boxNames.pop_front();
        }
        QTimer::singleShot(300, [name] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            if (!name.isEmpty())
                save(modal, name);
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                box->defaultButton() ? box->defaultButton()->click() : box->accept();
        });
    }
};

void copyFolder(const QString& from, const QString& to) {
    QDir().mkpath(to);
    const QDir source(from);
    for (const QFileInfo& entry :
         source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = QDir(to).filePath(entry.fileName());
        if (entry.isDir())
            copyFolder(entry.filePath(), target);
        else
            QFile::copy(entry.filePath(), target);
    }
}

template <class T> T* child(QWidget* parent, const char* name) {
    T* widget = parent->findChild<T*>(QString::fromLatin1(name));
    if (!widget) {
        std::cerr << "no widget " << name << '\n';
        std::exit(1);
    }
    return widget;
}

void settle() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quarlex"));
    installRussianTranslation(app);
    if (argc < 2) {
        std::cerr << "usage: quarlex-screenshots OUT_DIR [SAMPLES_DIR]\n";
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    const QString samples =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(QUARLEX_SAMPLES);
    QDir().mkpath(g_out);
    QTemporaryDir work;
    const QString szv = work.filePath(QStringLiteral("СЗВ-6"));
    copyFolder(samples + QStringLiteral("/szv6"), szv);
    const QString data = work.filePath(QStringLiteral("DATA"));
    copyFolder(samples + QStringLiteral("/gorvel/DATA"), data);

    PictureDialogs dialogs;
    TForm1 form(dialogs, quarlex::NumberFormat{','});
    dialogs.setOwner(&form);
    form.resize(1100, 640);
    form.show();
    settle();
    save(&form, QStringLiteral("01-start"));

    auto* importButton = child<QToolButton>(&form, "ImpButton");
    dialogs.answers.push_back(szv);
    form.xml1Click();
    settle();
    save(&form, QStringLiteral("02-import-szv"));

    form.ReportButtonClick();
    settle();
    save(&form, QStringLiteral("03-report"));

    // The synchronisation dialog: the DATA folder chosen, one comparing run.
    photographNextModal(QStringLiteral("05-sync"), [&](QWidget* dialog) {
        dialogs.answers.push_back(data);
        child<QAbstractButton>(dialog, "GorvelPathButton")->click();
        child<QAbstractButton>(dialog, "StartButton")->click();
        settle();
        save(dialog, QStringLiteral("05-sync"));
        dialog->close();
    });
    form.SaveToGorvelButtonClick();

    // The import menu opened over the window.
    QMenu* menu = importButton->menu();
    if (menu) {
        menu->popup(importButton->mapToGlobal(QPoint(0, importButton->height())));
        settle();
        save(menu, QStringLiteral("04-import-menu"));
        menu->close();
    }

    // The comparison with the fund's file, after the folder import.
    photographNextModal(QStringLiteral("07-compare"), [](QWidget* dialog) {
        dialog->resize(1100, 560);
        settle();
        save(dialog, QStringLiteral("07-compare"));
        dialog->close();
    });
    dialogs.answers.push_back(samples + QStringLiteral("/recon/sverka.txt"));
    form.compare1Click();
    settle();

    // The arrow of the page's button: the report as an Excel workbook.
    auto* htmlButton = child<QToolButton>(&form, "SaveToHtmlButton");
    if (QMenu* saveMenu = htmlButton->menu()) {
        saveMenu->popup(htmlButton->mapToGlobal(QPoint(0, htmlButton->height())));
        settle();
        save(saveMenu, QStringLiteral("08-save-menu"));
        saveMenu->close();
    }

    // Ctrl+F over the report: a surname typed, the first match shown.
    child<QTableView>(&form, "DBGrid2")->setFocus();
    form.openFind();
    settle();
    if (auto* edit = form.findChild<QLineEdit*>(QStringLiteral("FindEdit"))) {
        edit->setText(QStringLiteral("Кузнец"));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(edit, &enter);
    }
    settle();
    save(&form, QStringLiteral("09-find"));

    dialogs.answers.push_back(samples + QStringLiteral("/recon/sverka.txt"));
    form.txt1Click();
    settle();
    save(&form, QStringLiteral("06-recon-txt"));

    // A file downloaded twice: every record of the copy is refused.
    QFile::copy(QDir(szv).filePath(QDir(szv).entryList({QStringLiteral("*.XML")}).first()),
                QDir(szv).filePath(QStringLiteral("копия.XML")));
    dialogs.answers.push_back(szv);
    dialogs.boxNames.push_back(QStringLiteral("10-msg-duplicate"));
    form.xml1Click();
    settle();

    std::cout << "wrote " << g_written.size() << " pictures to " << g_out.toStdString() << '\n';
    return 0;
}
