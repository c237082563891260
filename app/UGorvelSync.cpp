/*
 * Runs one synchronisation of the main window's working tables against a chosen DATA folder and
 * shows its log live. FDDir is the state the slots share: it stays empty until a folder is chosen,
 * enables every other control through updateEnabledState, and feeds both the run and the log save.
 * StartButtonClick may ask an overwrite question first, then sends quarlex::runGorvelSync's lines
 * through MemoLog into the memo. It keeps the run's error in m_runError so that SaveLogButtonClick
 * can repeat it if saving the log also fails.
 */
#include "app/UGorvelSync.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <exception>

#include "app/BusyCursor.h"
#include "app/LogView.h"
#include "app/UMain.h"
#include "sync/GorvelPaths.h"
#include "sync/GorvelSync.h"
#include "sync/SyncLogFile.h"

namespace {

// The starting client size, given to resize at the end of the constructor.
constexpr int kClientWidth = 444;
constexpr int kClientHeight = 279;
// The smallest window, 450 x 250, is measured over the frame: borders of 8
// pixels and a caption of 23.
constexpr int kMinClientWidth = 450 - 2 * 8;
// Worked: 450 - 16 = 434 wide and 250 - 16 - 23 = 211 high. Both are below the starting 444 x 279,
// so the first resize is not clamped.
constexpr int kMinClientHeight = 250 - 2 * 8 - 23;
constexpr int kPathButtonWidth = 122;
constexpr int kSaveButtonWidth = 172;
constexpr int kSeparatorWidth = 29;

// The memo as the run's log. Lines are gathered and added in batches; the
// memo is repainted after each batch, 0.05 s after the last, so that the
// run is seen going on. Repainting takes no input: the run stays modal.
// flush() adds what is left.
class MemoLog : public quarlex::SyncLog {
public:
    // Example: when a line arrives every 10 ms, about every fifth line triggers a flush and a
    // repaint.
    static constexpr qint64 kBatchMs = 50;

    // The timer starts here, so the first append could find little time elapsed; m_shownAny makes
    // that line show at once anyway.
    explicit MemoLog(LogView* memo) : m_memo(memo) { m_sinceShown.start(); }
    // The destructor runs when StartButtonClick's log scope closes, whether runGorvelSync returned
    // or threw, so the lines still pending reach the memo either way.
    ~MemoLog() override { flush(); }
    // Resetting m_shownAny makes the first line after a clear show at once, just like the first
    // line of a run.
    void clear() override {
        m_pending.clear();
        m_memo->clear();
        m_shownAny = false;
    }
    void append(const std::string& line) override {
        m_pending.push_back(line);
        // The first line at once: the run is seen starting.
        if (!m_shownAny || m_sinceShown.elapsed() >= kBatchMs)
            flush();
    }
    // repaint paints the viewport at once rather than scheduling it. Scheduling would not help:
    // the run holds the event loop inside the click handler until it ends.
    void flush() {
        if (!m_pending.empty()) {
            m_memo->appendLines(std::move(m_pending));
            // After the move the vector's contents are unspecified; clear returns it to a known
            // empty state for the next batch.
            m_pending.clear();
            m_memo->viewport()->repaint();
            m_shownAny = true;
        }
        // The timer restarts even when nothing was pending, so the next batch waits a full
        // interval from this call.
        m_sinceShown.restart();
    }

private:
    LogView* m_memo;
    std::vector<std::string> m_pending;
    QElapsedTimer m_sinceShown;
    bool m_shownAny = false;
};

// Converts to the 8-bit file-name encoding that the std::string core functions take; FDDir and
// file names pass through here.
std::string toPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

} // namespace

TGorvelSyncForm::TGorvelSyncForm(TForm1& mainForm) : QDialog(&mainForm), m_mainForm(mainForm) {
    setObjectName(QStringLiteral("GorvelSyncForm"));
    setWindowTitle(QStringLiteral("Синхронизация с Gorvel"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    setSizeGripEnabled(true);

    GorvelPathButton = new QPushButton(QStringLiteral("Путь к папке DATA"), this);
    GorvelPathButton->setObjectName(QStringLiteral("GorvelPathButton"));
    GorvelPathButton->setFixedWidth(kPathButtonWidth);
    // Not auto-default, so focus on this button does not make it the dialog's default for the
    // Enter key. The same holds for StartButton and SaveLogButton.
    GorvelPathButton->setAutoDefault(false);
    GorvelPathLabel = new QLabel(this);
    GorvelPathLabel->setObjectName(QStringLiteral("GorvelPathLabel"));
    OverwriteCB = new QCheckBox(QStringLiteral("Заменять значения в базе"), this);
    OverwriteCB->setObjectName(QStringLiteral("OverwriteCB"));
    StartButton = new QPushButton(QStringLiteral("Начать"), this);
    StartButton->setObjectName(QStringLiteral("StartButton"));
    StartButton->setAutoDefault(false);
    SaveLogButton = new QPushButton(QStringLiteral("Сохранить лог в файл"), this);
    SaveLogButton->setObjectName(QStringLiteral("SaveLogButton"));
    SaveLogButton->setFixedWidth(kSaveButtonWidth);
    SaveLogButton->setAutoDefault(false);
    SepLbl = new QLabel(QStringLiteral("BDE Date separator"), this);
    SepLbl->setObjectName(QStringLiteral("SepLbl"));
    SeparatorCB = new QComboBox(this);
    SeparatorCB->setObjectName(QStringLiteral("SeparatorCB"));
    // The three accepted date separators. Index 0, '.', is also the fallback in StartButtonClick.
    SeparatorCB->addItems({QStringLiteral("."), QStringLiteral(","), QStringLiteral("/")});
    SeparatorCB->setCurrentIndex(0);
    // Not editable, so currentText is always one of the three items.
    SeparatorCB->setEditable(false);
    SeparatorCB->setFixedWidth(kSeparatorWidth);
    LogMemo = new LogView(this);
    LogMemo->setObjectName(QStringLiteral("LogMemo"));
    LogMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    LogMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* layout = new QVBoxLayout(this);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(GorvelPathButton);
    // The label takes the spare width, so a long native path has room beside the fixed-width
    // button.
    pathRow->addWidget(GorvelPathLabel, 1);
    layout->addLayout(pathRow);
    layout->addWidget(OverwriteCB);
    auto* commandRow = new QHBoxLayout;
    commandRow->addWidget(StartButton);
    commandRow->addWidget(SaveLogButton);
    commandRow->addStretch(1);
    commandRow->addWidget(SepLbl);
    commandRow->addWidget(SeparatorCB);
    layout->addLayout(commandRow);
    layout->addWidget(LogMemo, 1);
    CountsLabel = new QLabel(this);
    CountsLabel->setObjectName(QStringLiteral("CountsLabel"));
    CountsLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    CountsLabel->setWordWrap(true); // the dialog is narrow: the counts take two lines
    layout->addWidget(CountsLabel);

    connect(GorvelPathButton, &QPushButton::clicked, this, &TGorvelSyncForm::GorvelPathButtonClick);
    connect(StartButton, &QPushButton::clicked, this, &TGorvelSyncForm::StartButtonClick);
    connect(SaveLogButton, &QPushButton::clicked, this, &TGorvelSyncForm::SaveLogButtonClick);

    // The minimum applies to the client area: 434 x 211, the frame subtracted.
    setMinimumSize(kMinClientWidth, kMinClientHeight);
    resize(kClientWidth, kClientHeight);
    // At the top left corner of the screen, not centred over the main window.
    if (const QScreen* screen =
            mainForm.screen() ? mainForm.screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().topLeft());
    // FDDir is still empty here, so only the path button starts enabled.
    updateEnabledState();
}

void TGorvelSyncForm::updateEnabledState() {
    // Every run option and the log save need a DATA folder; an empty FDDir disables all five at
    // once.
    const bool chosen = !FDDir.isEmpty();
    for (QWidget* w : std::initializer_list<QWidget*>{OverwriteCB, StartButton, SaveLogButton,
                                                      SeparatorCB, SepLbl})
        w->setEnabled(chosen);
}

void TGorvelSyncForm::GorvelPathButtonClick() {
    // FDDir is passed as the current folder. SelectFolder clears it if it is no longer a directory
    // and on success returns a cleaned path with no trailing '/'.
    if (m_mainForm.SelectFolder(QStringLiteral("Укажите путь к папке DATA"), FDDir)) {
        GorvelPathLabel->setText(QDir::toNativeSeparators(FDDir));
        // The core joins relative names straight onto the folder, as in folder +
        // "ZP/ZP_OPER/zp_sumPF.dbf" below. The slash keeps "…/DATA" from becoming "…/DATAZP/…".
        // The label above still shows the path without it.
        if (!FDDir.endsWith(QLatin1Char('/')))
            FDDir += QLatin1Char('/');
    } else {
        // Cancelling leaves no folder, which disables the run controls at once.
        FDDir.clear(); // the label keeps what it showed
    }
    updateEnabledState();
}

QString TGorvelSyncForm::countsText() const {
    return CountsLabel->text();
}

bool TGorvelSyncForm::overwriteConfirmed() {
    // findPath looks for the relative file name under the folder as a file. If it finds nothing,
    // the question still names the plain joined path, so the user always sees where the changes
    // go.
    const std::string folder = toPath(FDDir);
    const std::optional<std::string> found =
        quarlex::findPath(folder, "ZP/ZP_OPER/zp_sumPF.dbf", quarlex::EntryKind::File);
    const QString sums = QFile::decodeName(
        QByteArray::fromStdString(found ? *found : folder + "ZP/ZP_OPER/zp_sumPF.dbf"));
    // Returns the user's answer; false makes StartButtonClick stop before any option is read.
    return m_mainForm.dialogs().question(
        windowTitle(), QStringLiteral("Изменения будут записаны в %1. Продолжить?")
                           .arg(QDir::toNativeSeparators(QDir::cleanPath(sums))));
}

void TGorvelSyncForm::StartButtonClick() {
    // The question is asked only in overwrite mode; a run that only compares starts straight away.
    if (OverwriteCB->isChecked() && !overwriteConfirmed())
        return;
    quarlex::GorvelSyncOptions options;
    options.dataDir = toPath(FDDir);
    options.categoryMode = m_mainForm.categoryMode();
    options.overwrite = OverwriteCB->isChecked();
    const QString separator = SeparatorCB->currentText();
    // Only the first character is used, converted to Latin-1; an empty text falls back to '.'.
    // Example: "," gives ','.
    options.separator = separator.isEmpty() ? '.' : separator.front().toLatin1();
    // Cleared before the run; the try below then writes either the new counts or the interruption
    // notice.
    CountsLabel->clear();
    QString error;
    {
        // The log lives in its own scope so that its destructor flushes every pending line before
        // an error report is shown.
        MemoLog log(LogMemo);
        try {
            // busy is local to the try, so it is destroyed during unwinding, before the catch sets
            // the label.
            BusyCursor busy;
            const quarlex::GorvelSyncCounts c =
                quarlex::runGorvelSync(m_mainForm.tables(), options, log);
            CountsLabel->setText(
                QStringLiteral("Сравнено строк: %1, совпадают: %2, расходятся: %3, не найдено: "
                               "%4, добавлено: %5, переписано: %6; лиц без таб. номера: %7")
                    .arg(c.compared)
                    .arg(c.equal)
                    .arg(c.differing)
                    .arg(c.missing)
                    .arg(c.appended)
                    .arg(c.rewritten)
                    .arg(c.withoutTabNumber));
        } catch (const std::exception& e) {
            // The exception text is taken as UTF-8 and held until the log scope closes.
            error = QString::fromUtf8(e.what());
            CountsLabel->setText(QStringLiteral("Синхронизация прервана ошибкой"));
        }
    } // the memo holds every line before the error is reported
    // Every run overwrites the stored error; a run that succeeds leaves it empty.
    m_runError = error;
    if (!error.isEmpty())
        m_mainForm.dialogs().errorReport(error);
}

void TGorvelSyncForm::SaveLogButtonClick() {
    // Status panel 1 names the folder or file of the last import choice; the
    // dialog starts in that folder, or in the file's.
    QString start = m_mainForm.statusPanelText(1);
    // A panel that names a file gives its containing folder; an existing folder is kept; an empty
    // text stays empty.
    if (!start.isEmpty() && !QFileInfo(start).isDir())
        start = QFileInfo(start).absolutePath();
    const std::optional<QString> chosen = m_mainForm.dialogs().saveFile(
        QStringLiteral("Укажите имя файла"), QStringLiteral("Текстовые файлы (*.txt *.TXT)"),
        QStringLiteral("txt"), start);
    // Cancel, or an empty answer, saves nothing.
    if (!chosen || chosen->isEmpty())
        return;
    QString name = *chosen;
    // A name with no suffix gets ".txt": "log" becomes "log.txt", while "log.csv" is kept as
    // typed.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".txt");
    std::vector<std::string> lines;
    const QString text = LogMemo->toPlainText();
    // Splitting an empty text would still give one empty line; the check saves an empty memo as no
    // lines at all.
    if (!text.isEmpty())
        for (const QString& line : text.split(QLatin1Char('\n')))
            lines.push_back(line.toStdString());
    // The files written alongside the log are the folder's table files plus the import source
    // shown in status panel 1.
    std::vector<std::string> runFiles = quarlex::gorvelTableFiles(toPath(FDDir));
    runFiles.push_back(toPath(m_mainForm.statusPanelText(1))); // the run's source
    try {
        quarlex::saveSyncLog(toPath(name), lines, runFiles);
    } catch (const std::exception& e) {
        const QString saveError = QString::fromUtf8(e.what());
        // A failed save repeats the last run's error above its own, separated by a blank line.
        // Example: "run error", blank line, "save error".
        m_mainForm.dialogs().errorReport(
            m_runError.isEmpty() ? saveError : m_runError + QStringLiteral("\n\n") + saveError);
    }
}
