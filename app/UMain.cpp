/*
 * The main window, which imports either a folder of SZV-6 XML files or one reconciliation file
 * into m_tables, shows ImpTable and ResTable in two grids, and exports the results. After a choice
 * only one of FDir and FFile is set. LoadData records what it loaded in m_loadedDir or
 * m_loadedFile and, from the import's road, enables the next commands. The report must be built
 * from a folder import before the html, xlsx or synchronisation commands have a ResTable to use; a
 * reconciliation import fills ResTable directly. Every command body goes through runCommand, so a
 * std::exception becomes an error report instead of leaving the handler.
 */
#include "app/UMain.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QScopeGuard>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <optional>

#include "app/BusyCursor.h"
#include "app/ClickLabel.h"
#include "app/ComparisonDialog.h"
#include "app/FileVersion.h"
#include "app/FindBar.h"
#include "app/ResultCellDelegate.h"
#include "app/TableModel.h"
#include "app/UGorvelSync.h"
#include "app/UpdatesSuspender.h"
#include "app/WindowIcon.h"
#include "commands/CompareRun.h"
#include "commands/ImportRun.h"
#include "commands/ReportRun.h"
#include "report/HtmlExport.h"
#include "report/ReportWorkbook.h"
#include "tables/FindRow.h"

using quarlex::ftNone;
using quarlex::ftTxt;
using quarlex::ftXls;
using quarlex::TFileType;

namespace {

// The starting client size; its width equals the minimum client width, so the window starts at its
// narrowest.
constexpr int kClientWidth = 839;
constexpr int kClientHeight = 414;
// The narrowest window, 855 pixels, is measured over the frame; the
// toolkit's minimum applies to the client area inside a frame of 8 pixels
// on either side.
constexpr int kMinFrameWidth = 855;
// Worked: 855 - 2 * 8 = 839, the minimum client width set in the constructor.
constexpr int kFrameBorder = 8;
constexpr int kToolbarHeight = 30;
constexpr int kButtonWidth = 200;
constexpr int kUpperGridHeight = 109;
constexpr int kVersionPanelWidth = 60;
constexpr int kSourcePanelWidth = 450;

const QString kMailToAddress = QStringLiteral("mailto:quarlex@vestrolin.ru?subject=Quarlex");
const QString kMakerCityAndPhone = QStringLiteral("г. Екатеринбург, тел. (343) 000-00-00");

// Converts to the 8-bit file-name encoding the core takes; fromPath is its inverse for paths the
// core returns.
std::string toPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QString fromPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// Every command button has the same fixed width and a tool tip of its caption plus the shortcut in
// the platform's notation, such as "Импорт данных (Ctrl+O)".
QToolButton* commandButton(QToolBar* bar, const QString& name, const QString& caption,
                           const QKeySequence& shortcut) {
    auto* button = new QToolButton(bar);
    button->setObjectName(name);
    button->setText(caption);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFixedWidth(kButtonWidth);
    button->setShortcut(shortcut);
    button->setToolTip(
        QStringLiteral("%1 (%2)").arg(caption, shortcut.toString(QKeySequence::NativeText)));
    return button;
}

// 109500 as "109 500".
QString grouped(qint64 n) {
    // Works on the absolute value and inserts a space every three digits from the right. The loop
    // stops at a position of 0, so no leading space appears. Example: -1234 becomes "1 234", then
    // "-1 234".
    QString digits = QString::number(n < 0 ? -n : n);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(' '));
    return n < 0 ? QLatin1Char('-') + digits : digits;
}

const QString kImportCaption = QStringLiteral("Импорт данных");
const QString kWrongSnilsCaption = QStringLiteral("Неверное контрольное число СНИЛС");
// How many persons with a wrong check number the message itself names; all
// of them are in its details.
constexpr int kWrongSnilsShown = 10;

} // namespace

// Build order matters. The toolbar and grids create the widgets that the status bar's row counts
// and the tab order read, and FormCreate writes into SBPanel0, so it comes last.
TForm1::TForm1(Dialogs& dialogs, quarlex::NumberFormat format, QWidget* parent)
    : QMainWindow(parent), m_dialogs(dialogs), m_prompts(dialogs), m_format(format) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Контроль сумм взносов ПФ"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);

    buildToolbar();
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(buildTopBlock());
    buildGrids();
    layout->addWidget(Splitter1, 1);
    setCentralWidget(central);
    buildStatusBar();
    buildFindAndKeys();
    layout->addWidget(m_findBar);
    setWindowIcon(quarlexIcon());

    // The toolkit's minimum width is the client width inside the frame, 839 pixels.
    setMinimumWidth(kMinFrameWidth - 2 * kFrameBorder);
    resize(kClientWidth, kClientHeight);
    FormCreate();
}

// The views are detached before the models are deleted, so they never hold a pointer to a deleted
// model. The models are deleted here rather than left to the parent's later cleanup.
TForm1::~TForm1() {
    // The models read the working tables, which go before the widgets do.
    DBGrid1->setModel(nullptr);
    DBGrid2->setModel(nullptr);
    delete MDS;
    delete FDS;
}

// Only a one-character ASCII decimal point is adopted: a locale using ',' gives ','. Any other
// point leaves the format's default separator.
quarlex::NumberFormat TForm1::numberFormatOf(const QLocale& locale) {
    quarlex::NumberFormat format;
    const QString point = locale.decimalPoint();
    if (point.size() == 1 && point.front().unicode() < 0x80)
        format.decimalSeparator = static_cast<char>(point.front().unicode());
    return format;
}

void TForm1::buildToolbar() {
    MainTB = new QToolBar(this);
    MainTB->setObjectName(QStringLiteral("MainTB"));
    MainTB->setMovable(false);
    MainTB->setFloatable(false);
    MainTB->setFixedHeight(kToolbarHeight);
    // Hiding the toggle action keeps the context menu from offering to hide the only toolbar.
    MainTB->toggleViewAction()->setVisible(false);
    addToolBar(Qt::TopToolBarArea, MainTB);

    ImportMenu = new QMenu(this);
    ImportMenu->setObjectName(QStringLiteral("ImportMenu"));
    xml1 = ImportMenu->addAction(QStringLiteral("Файлы СЗВ (xml)"), this, &TForm1::xml1Click);
    xml1->setObjectName(QStringLiteral("xml1"));
    QFont bold = xml1->font();
    bold.setBold(true);
    xml1->setFont(bold);
    // The default action is also the one the button's face runs, and it is shown bold.
    ImportMenu->setDefaultAction(xml1);
    txt1 = ImportMenu->addAction(QStringLiteral("Файл сверки (txt)"), this, &TForm1::txt1Click);
    txt1->setObjectName(QStringLiteral("txt1"));
    xls1 = ImportMenu->addAction(QStringLiteral("Файл сверки (xls)"), this, &TForm1::xls1Click);
    xls1->setObjectName(QStringLiteral("xls1"));
    ImportMenu->addSeparator();
    compare1 = ImportMenu->addAction(QStringLiteral("Сверить с файлом ПФР…"), this,
                                     &TForm1::compare1Click);
    compare1->setObjectName(QStringLiteral("compare1"));
    // Comparison needs a loaded folder; only a folder import enables it.
    compare1->setEnabled(false);

    // The face runs the SZV-6 import; only the arrow opens the menu.
    ImpButton = commandButton(MainTB, QStringLiteral("ImpButton"), kImportCaption,
                              QKeySequence(Qt::CTRL | Qt::Key_O));
    ImpButton->setPopupMode(QToolButton::MenuButtonPopup);
    ImpButton->setMenu(ImportMenu);
    // The face and the menu item call the same slot, so Ctrl+O and a click start the folder
    // import.
    connect(ImpButton, &QToolButton::clicked, this, &TForm1::xml1Click);
    ReportButton =
        commandButton(MainTB, QStringLiteral("ReportButton"), QStringLiteral("Сформировать отчет"),
                      QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(ReportButton, &QToolButton::clicked, this, &TForm1::ReportButtonClick);
    SaveToHtmlButton =
        commandButton(MainTB, QStringLiteral("SaveToHtmlButton"),
                      QStringLiteral("Сохранить отчет в html"), QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(SaveToHtmlButton, &QToolButton::clicked, this, &TForm1::SaveToHtmlButtonClick);
    // The face still saves the page; the arrow offers the workbook.
    auto* saveMenu = new QMenu(this);
    saveMenu->setObjectName(QStringLiteral("SaveMenu"));
    xlsx1 = saveMenu->addAction(QStringLiteral("Сохранить отчет в Excel (xlsx)…"), this,
                                &TForm1::SaveToXlsxClick);
    xlsx1->setObjectName(QStringLiteral("xlsx1"));
    SaveToHtmlButton->setPopupMode(QToolButton::MenuButtonPopup);
    SaveToHtmlButton->setMenu(saveMenu);
    SaveToGorvelButton = commandButton(MainTB, QStringLiteral("SaveToGorvelButton"),
                                       QStringLiteral("Синхронизировать с Gorvel"),
                                       QKeySequence(Qt::CTRL | Qt::Key_G));
    connect(SaveToGorvelButton, &QToolButton::clicked, this, &TForm1::SaveToGorvelButtonClick);

    QToolButton* buttons[] = {ImpButton, ReportButton, SaveToHtmlButton, SaveToGorvelButton};
    // A separator goes before every button except the first.
    for (QToolButton* button : buttons) {
        if (button != ImpButton)
            MainTB->addSeparator();
        MainTB->addWidget(button);
    }
    // Report, html and synchronisation stay disabled until an import or a report enables them.
    ReportButton->setEnabled(false);
    SaveToHtmlButton->setEnabled(false);
    SaveToGorvelButton->setEnabled(false);
}

QWidget* TForm1::buildTopBlock() {
    auto* block = new QWidget(this);
    auto* row = new QHBoxLayout(block);
    row->setContentsMargins(6, 4, 6, 4);

    auto* options = new QVBoxLayout;
    CategoryCB = new QCheckBox(
        QStringLiteral("В организации применяются несколько налоговых режимов (ЕНВД+ОРН или УСН)"),
        block);
    CategoryCB->setObjectName(QStringLiteral("CategoryCB"));
    CategoryCB->setChecked(false);
    LastCB = new QCheckBox(QStringLiteral("Формировать итоги по каждому отчетному периоду"), block);
    LastCB->setObjectName(QStringLiteral("LastCB"));
    LastCB->setChecked(true);
    // The per-period option is fixed until a folder import enables it; a reconciliation import
    // sets it from the file.
    LastCB->setEnabled(false);
    options->addWidget(CategoryCB);
    options->addWidget(LastCB);
    options->addStretch();
    row->addLayout(options, 1);

    auto* maker = new QVBoxLayout;
    MainLbl = new TClickLabel(QStringLiteral("ООО \"Вестролин\""), block);
    MainLbl->setObjectName(QStringLiteral("MainLbl"));
    QFont underlined = MainLbl->font();
    underlined.setUnderline(true);
    MainLbl->setFont(underlined);
    MainLbl->setCursor(Qt::PointingHandCursor);
    connect(MainLbl, &TClickLabel::clicked, this, &TForm1::MainLblClick);
    LinkLabel3 = new QLabel(kMakerCityAndPhone, block);
    LinkLabel3->setObjectName(QStringLiteral("LinkLabel3"));
    MailLbl = new QLabel(
        QStringLiteral("Отправить e-mail: <a href=\"mailto:%1\">%1</a>").arg(kShownMailAddress),
        block);
    MailLbl->setObjectName(QStringLiteral("MailLbl"));
    MailLbl->setTextFormat(Qt::RichText);
    // With external links off, a click only emits linkActivated, and the slot decides what opens.
    MailLbl->setOpenExternalLinks(false);
    MailLbl->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // The click opens a mailbox of its own, not the one the link shows.
    connect(MailLbl, &QLabel::linkActivated, this, &TForm1::MailLblLinkClick);
    for (QLabel* label : {static_cast<QLabel*>(MainLbl), LinkLabel3, MailLbl}) {
        label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        maker->addWidget(label, 0, Qt::AlignRight);
    }
    maker->addStretch();
    row->addLayout(maker);
    return block;
}

void TForm1::buildGrids() {
    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);

    // Each model reads one working table directly and formats with the default locale.
    MDS = new TableModel(m_tables.ImpTable, QLocale(), this);
    MDS->setObjectName(QStringLiteral("MDS"));
    FDS = new TableModel(m_tables.ResTable, QLocale(), this);
    FDS->setObjectName(QStringLiteral("FDS"));
    // Queued, so the error dialog appears from the event loop after the model's failing read has
    // returned, not in the middle of it.
    for (TableModel* model : {MDS, FDS})
        connect(
            model, &TableModel::readFailed, this,
            [this](const QString& text) { m_dialogs.errorReport(text); }, Qt::QueuedConnection);

    DBGrid1 = new QTableView(Splitter1);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(MDS);
    DBGrid2 = new QTableView(Splitter1);
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    DBGrid2->setModel(FDS);
    // Only the result grid draws its cells through the result delegate.
    DBGrid2->setItemDelegate(new TResultCellDelegate(DBGrid2));
    for (QTableView* grid : {DBGrid1, DBGrid2}) {
        // Tab leaves the grid for the next control; the arrows move in it.
        grid->setTabKeyNavigation(false);
        grid->setSelectionBehavior(QAbstractItemView::SelectItems);
        // Both grids are read-only; the tables change only through the commands.
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Each row is a fixed font height plus 6 pixels, and the user cannot resize rows.
        grid->verticalHeader()->setDefaultSectionSize(QFontMetrics(font()).height() + 6);
        grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    }
    Splitter1->addWidget(DBGrid1);
    Splitter1->addWidget(DBGrid2);
    // Height the splitter gains goes to the lower grid; the upper one keeps its size.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
}

// Runs only on the first show. Example: a splitter 300 high with a 5-pixel handle gets sizes 109
// and 186. std::max keeps the lower grid at least 1 pixel high in a very short window.
void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The splitter shares its height only once it has one.
    if (!m_gridsPlaced) {
        m_gridsPlaced = true;
        const int rest = Splitter1->height() - Splitter1->handleWidth() - kUpperGridHeight;
        Splitter1->setSizes({kUpperGridHeight, std::max(rest, 1)});
    }
}

void TForm1::buildStatusBar() {
    SB = new QStatusBar(this);
    SB->setObjectName(QStringLiteral("SB"));
    SB->setSizeGripEnabled(true);
    SBPanel0 = new QLabel(SB);
    SBPanel0->setObjectName(QStringLiteral("SBPanel0"));
    SBPanel0->setFixedWidth(kVersionPanelWidth);
    SBPanel0->setAlignment(Qt::AlignCenter);
    SBPanel1 = new QLabel(SB);
    SBPanel1->setObjectName(QStringLiteral("SBPanel1"));
    SBPanel1->setFixedWidth(kSourcePanelWidth);
    SBSummary = new QLabel(SB);
    SBSummary->setObjectName(QStringLiteral("SBSummary"));
    // It takes the room left and never widens the window; the tool tip
    // holds the whole text.
    SBSummary->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    SBFindNote = new QLabel(SB);
    SBFindNote->setObjectName(QStringLiteral("SBFindNote"));
    SBRows = new QLabel(SB);
    SBRows->setObjectName(QStringLiteral("SBRows"));
    HelpLbl = new QLabel(QStringLiteral("<a href=\"help\">Справка</a>"), SB);
    HelpLbl->setObjectName(QStringLiteral("HelpLbl"));
    HelpLbl->setToolTip(QStringLiteral("Руководство бухгалтера (F1)"));
    connect(HelpLbl, &QLabel::linkActivated, this, &TForm1::HelpClick);
    SB->addWidget(SBPanel0);
    SB->addWidget(SBPanel1);
    SB->addWidget(SBSummary, 1);
    SB->addPermanentWidget(SBFindNote);
    SB->addPermanentWidget(SBRows);
    SB->addPermanentWidget(HelpLbl);
    setStatusBar(SB);
    // The grids and models already exist here, so the first counts read "0 / 0" or whatever the
    // tables hold.
    showRowCounts();
}

void TForm1::buildFindAndKeys() {
    m_findBar = new FindBar(this);
    // The upper grid is the find target until a grid has focus when find opens.
    m_findGrid = DBGrid1;
    // One find index per working table; openFind updates the target's index before searching.
    m_findImp = std::make_unique<quarlex::FindIndex>(m_tables.ImpTable);
    m_findRes = std::make_unique<quarlex::FindIndex>(m_tables.ResTable);
    connect(m_findBar, &FindBar::findNext, this, [this] { findInGrid(true); });
    connect(m_findBar, &FindBar::findPrevious, this, [this] { findInGrid(false); });
    connect(m_findBar, &FindBar::closed, this, [this] { m_findGrid->setFocus(); });
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, &TForm1::openFind);
    auto* next = new QShortcut(QKeySequence(Qt::Key_F3), this);
    connect(next, &QShortcut::activated, this, [this] { findInGrid(true); });
    auto* previous = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this);
    connect(previous, &QShortcut::activated, this, [this] { findInGrid(false); });
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, &TForm1::HelpClick);

    // The commands, the options, the grids, the find field.
    QWidget* order[] = {ImpButton, ReportButton, SaveToHtmlButton, SaveToGorvelButton, CategoryCB,
                        LastCB,    DBGrid1,      DBGrid2,          m_findBar};
    // Chains each widget to the next, so tabbing goes from the commands to the options, the grids
    // and the find field.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
}

QString TForm1::statusPanelText(int panel) const {
    // Panel 1 returns the full source path, not the elided label text; any panel other than 0 or 1
    // gives an empty string.
    return panel == 0 ? SBPanel0->text() : panel == 1 ? m_sourceText : QString();
}

QString TForm1::statusSummaryText() const {
    return SBSummary->text();
}

QString TForm1::statusRowCountText() const {
    return SBRows->text();
}

QString TForm1::statusFindNote() const {
    return SBFindNote->text();
}

void TForm1::showRowCounts() {
    // Example: 1200 imported rows and 35 result rows read "Строк: 1 200 / 35".
    SBRows->setText(
        QStringLiteral("Строк: %1 / %2").arg(grouped(MDS->rowCount()), grouped(FDS->rowCount())));
    SBRows->setToolTip(QStringLiteral("Строк в верхней таблице: %1, в нижней: %2")
                           .arg(grouped(MDS->rowCount()), grouped(FDS->rowCount())));
}

void TForm1::setSourcePanel(const QString& path) {
    // A long path keeps its start and its file name; the whole is a tool tip.
    m_sourceText = path;
    // The room is the label's fixed width less its contents margins and twice its margin. A path
    // wider than that loses its middle.
    const int room = SBPanel1->width() - SBPanel1->contentsMargins().left() -
                     SBPanel1->contentsMargins().right() - 2 * SBPanel1->margin();
    SBPanel1->setText(SBPanel1->fontMetrics().elidedText(path, Qt::ElideMiddle, room));
    SBPanel1->setToolTip(path);
}

void TForm1::FormCreate() {
    // Shows the running executable's file version in panel 0.
    SBPanel0->setText(QString::fromStdString(
        quarlex::ReadFileVersion(toPath(QCoreApplication::applicationFilePath()))));
}

// Any std::exception from body is caught, and the error is shown only after the body's locals,
// such as busy cursors and suspenders, are gone.
template <typename Body> void TForm1::runCommand(Body&& body) {
    QString error;
    try {
        body();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (!error.isEmpty())
        m_dialogs.errorReport(error);
}

void TForm1::refreshGrids() {
    // Both grids are refreshed in the same way after each import or report.
    for (auto [grid, model] : {std::pair{DBGrid1, MDS}, std::pair{DBGrid2, FDS}}) {
        model->refresh();
        // New rows are read from their start, not where the old ones were left.
        grid->scrollToTop();
        grid->horizontalScrollBar()->setValue(0);
        for (int c = 0; c < model->columnCount(); ++c) {
            const int width = model->columnWidth(c, grid->font());
            // Never narrower than the title: "Категория" must read whole.
            grid->setColumnWidth(
                c, std::max(width > 0 ? width : grid->horizontalHeader()->defaultSectionSize(),
                            grid->horizontalHeader()->sectionSizeHint(c)));
        }
    }
    showRowCounts();
    // The find note described the old rows, so it is cleared.
    SBFindNote->clear();
}

bool TForm1::SelectFolder(const QString& title, QString& folder) {
    // Only an existing folder is offered as the start; otherwise the chooser opens with no current
    // folder.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder.clear();
    const std::optional<QString> chosen = m_dialogs.selectFolder(title, folder);
    if (!chosen || chosen->isEmpty())
        return false;
    // cleanPath drops any trailing separator: "C:/DATA/" becomes "C:/DATA".
    folder = QDir::cleanPath(*chosen);
    return true;
}

void TForm1::xml1Click() {
    if (SelectFolder(QStringLiteral("Выберите папку со сведениями СЗВ6"), FDir)) {
        setSourcePanel(FDir);
        // Clearing the file makes LoadData import the folder.
        FFile.clear();
        FFileType = ftNone;
    } else {
        // On cancel the folder is dropped, but a reconciliation file chosen earlier is still set
        // and is loaded again below.
        FDir.clear();
    }
    if (!FDir.isEmpty() || !FFile.isEmpty())
        LoadData();
}

void TForm1::txt1Click() {
    ChooseReconciliationFile(ftTxt);
}

void TForm1::xls1Click() {
    ChooseReconciliationFile(ftXls);
}

void TForm1::ChooseReconciliationFile(TFileType kind) {
    const bool text = kind == ftTxt;
    const std::optional<QString> chosen = m_dialogs.openFile(
        QStringLiteral("Выберите файл со сверкой ПФ"),
        text ? QStringLiteral("Текстовые файлы (*.txt)") : QStringLiteral("Файлы Exel (*.xls)"),
        text ? QStringLiteral("txt") : QStringLiteral("xls"),
        m_fileFolder.isEmpty() ? QDir::homePath() : m_fileFolder);
    if (chosen && !chosen->isEmpty()) {
        FFile = *chosen;
        m_fileFolder = QFileInfo(FFile).absolutePath();
        setSourcePanel(FFile);
        FFileType = kind;
        FDir.clear();
        // Tax-regime categories apply only to folder imports, so the option is switched off and
        // locked.
        CategoryCB->setChecked(false);
        CategoryCB->setEnabled(false);
    } else {
        // On cancel only the file is dropped; a folder loaded earlier stays in FDir and is
        // imported again below.
        FFile.clear();
        FFileType = ftNone;
    }
    if (!FDir.isEmpty() || !FFile.isEmpty())
        LoadData();
}

void TForm1::LoadData() {
    // The prompts start a new run before the import, so skipped messages are counted for this run
    // only.
    m_prompts.beginRun();
    std::optional<quarlex::ImportRunResult> result;
    runCommand([this, &result] {
        const BusyCursor busy;
        UpdatesSuspender suspended(this);
        // The grids show whatever the run left in the tables, also after an error.
        const auto refreshed = qScopeGuard([this] { refreshGrids(); });
        m_loadedDir = FDir;
        // Exactly one of the two is set: the folder when there is one, otherwise the file.
        m_loadedFile = FDir.isEmpty() ? FFile : QString();
        // Disabled for the length of the run; only the folder road enables it again.
        compare1->setEnabled(false);
        const quarlex::ImportSource source{toPath(FDir), FDir.isEmpty() ? toPath(FFile) : "",
                                           FFileType};
        const quarlex::ImportRunResult r = quarlex::runImport(
            m_tables, source, {CategoryCB->isChecked(), LastCB->isChecked()}, m_prompts);
        switch (r.road) {
        case quarlex::ImportRunResult::Road::Folder:
            ReportButton->setEnabled(true);
            LastCB->setEnabled(true);
            CategoryCB->setEnabled(false);
            SaveToHtmlButton->setEnabled(false);
            SaveToGorvelButton->setEnabled(false);
            compare1->setEnabled(true);
            break;
        case quarlex::ImportRunResult::Road::Reconciliation:
            ReportButton->setEnabled(false);
            LastCB->setChecked(r.perPeriod);
            LastCB->setEnabled(false);
            CategoryCB->setEnabled(false);
            // A reconciliation file already holds results, so it enables html and synchronisation
            // directly, if rows were imported.
            SaveToHtmlButton->setEnabled(r.imported);
            SaveToGorvelButton->setEnabled(r.imported);
            break;
        case quarlex::ImportRunResult::Road::None:
            break;
        }
        // result is set only when runImport returned, so an empty result below means the import
        // threw.
        result = r;
    });
    if (!result) {
        // The tables keep the rows read so far, uncorrected: nothing may be
        // built from them or passed on until an import run succeeds.
        ReportButton->setEnabled(false);
        SaveToHtmlButton->setEnabled(false);
        SaveToGorvelButton->setEnabled(false);
        SBSummary->setText(QStringLiteral("Импорт прерван, данные неполные"));
        SBSummary->setToolTip(SBSummary->text());
    }
    const QStringList skipped = m_prompts.takeSkipped();
    if (!skipped.isEmpty())
        m_dialogs.information(
            kImportCaption,
            QStringLiteral("Не показано сообщений о записях: %1.\nВсе они перечислены в "
                           "подробностях.")
                .arg(grouped(skipped.size())),
            skipped.join(QStringLiteral("\n\n")));
    // Shown after the notice about skipped messages, and only for an import that finished.
    if (result)
        showImportResult(*result);
}

void TForm1::showImportResult(const quarlex::ImportRunResult& r) {
    const quarlex::ImportCounts& c = r.counts;
    QString summary;
    if (r.road == quarlex::ImportRunResult::Road::Folder)
        summary = QStringLiteral("Файлов: %1, записей: %2 (корректирующих: %3), лиц: %4, "
                                 "периодов: %5")
                      .arg(grouped(c.files), grouped(c.records), grouped(c.corrective),
                           grouped(c.persons), grouped(c.periods));
    else if (r.road == quarlex::ImportRunResult::Road::Reconciliation && r.imported)
        summary = QStringLiteral("Строк: %1, лиц: %2").arg(grouped(c.rows), grouped(c.persons));
    // The wrong-SNILS count is appended only to a summary that exists.
    if (!summary.isEmpty() && !c.wrongSnils.empty())
        summary += QStringLiteral(", неверных СНИЛС: %1").arg(grouped(qint64(c.wrongSnils.size())));
    SBSummary->setText(summary);
    SBSummary->setToolTip(summary);

    // A folder with no XML files gets a notice naming the loaded folder in native form.
    if (r.road == quarlex::ImportRunResult::Road::Folder && c.files == 0)
        m_dialogs.information(kImportCaption, QStringLiteral("В папке %1 нет файлов СЗВ-6 (*.xml)")
                                                  .arg(QDir::toNativeSeparators(m_loadedDir)));
    if (r.road == quarlex::ImportRunResult::Road::Reconciliation && r.imported && c.rows == 0 &&
        m_tables.ResTable.RecordCount() == 0)
        m_dialogs.information(kImportCaption,
                              QStringLiteral("В файле %1 не найдено ни одной записи сверки")
                                  .arg(QDir::toNativeSeparators(m_loadedFile)));
    if (!c.wrongSnils.empty()) {
        QStringList all;
        for (const quarlex::WrongSnils& w : c.wrongSnils)
            all << QString::fromStdString(w.snils + "  " + w.name);
        // Example: 13 persons list the first 10 in the text, then "… и еще 3", and all 13 in the
        // details. With 10 or fewer the details stay empty.
        QString text = QStringLiteral("У %1 лиц контрольное число СНИЛС не сходится с номером; "
                                      "взносы по такому СНИЛС фонд не зачислит никому. "
                                      "Проверьте номера:\n\n")
                           .arg(grouped(all.size()));
        text += all.mid(0, kWrongSnilsShown).join(QLatin1Char('\n'));
        if (all.size() > kWrongSnilsShown)
            text += QStringLiteral("\n… и еще %1 (в подробностях)")
                        .arg(grouped(all.size() - kWrongSnilsShown));
        m_dialogs.information(kWrongSnilsCaption, text,
                              all.size() > kWrongSnilsShown ? all.join(QLatin1Char('\n'))
                                                            : QString());
    }
}

void TForm1::openFind() {
    QWidget* focused = focusWidget();
    if (focused == DBGrid1 || focused == DBGrid2)
        m_findGrid = static_cast<QTableView*>(focused);
    m_findBar->open(m_findGrid == DBGrid1 ? QStringLiteral("сведений") : QStringLiteral("итогов"));
    // The table is read for the find while the user types.
    runCommand([this] {
        const BusyCursor busy;
        (m_findGrid == DBGrid1 ? m_findImp : m_findRes)->update();
    });
}

void TForm1::findInGrid(bool forward) {
    // A hidden find bar or a blank query opens the find bar instead of searching.
    if (!m_findBar->isVisible() || m_findBar->text().trimmed().isEmpty()) {
        openFind();
        return;
    }
    TableModel* model = m_findGrid == DBGrid1 ? MDS : FDS;
    const quarlex::FindQuery query = quarlex::FindQuery::parse(m_findBar->text().toStdString());
    const QModelIndex current = m_findGrid->currentIndex();
    quarlex::FindIndex& searched = m_findGrid == DBGrid1 ? *m_findImp : *m_findRes;
    quarlex::FindResult found;
    // The search starts after the current row, or from -1 when no cell is current.
    runCommand(
        [&] { found = searched.find(query, current.isValid() ? current.row() : -1, forward); });
    // A row outside the model, including a negative row, counts as not found.
    if (found.row < 0 || found.row >= model->rowCount()) {
        SBFindNote->setText(QStringLiteral("Не найдено: %1").arg(m_findBar->text().trimmed()));
        return;
    }
    // The current column is kept, so the cursor moves only vertically; with no current cell it
    // goes to column 0.
    const QModelIndex index = model->index(found.row, current.isValid() ? current.column() : 0);
    m_findGrid->setCurrentIndex(index);
    m_findGrid->scrollTo(index);
    SBFindNote->setText(!found.wrapped ? QString()
                        : forward ? QStringLiteral("Поиск продолжен с начала таблицы")
                                  : QStringLiteral("Поиск продолжен с конца таблицы"));
}

void TForm1::ReportButtonClick() {
    runCommand([this] {
        {
            const BusyCursor busy;
            UpdatesSuspender suspended(this);
            const auto refreshed = qScopeGuard([this] { refreshGrids(); });
            quarlex::buildReport(m_tables, {LastCB->isChecked()});
        }
        SaveToHtmlButton->setEnabled(true);
        // Synchronisation needs totals for each reporting period.
        SaveToGorvelButton->setEnabled(LastCB->isChecked());
    });
}

void TForm1::SaveToHtmlButtonClick() {
    // The command is enabled only over a built report; should the table be
    // closed all the same, the user is told what to do, not the engine's text.
    if (!m_tables.ResTable.Active()) {
        m_dialogs.message(QStringLiteral("Сохранить отчет в html"),
                          QStringLiteral("Отчет не сформирован. Импортируйте данные и нажмите "
                                         "«Сформировать отчет»."));
        return;
    }
    runCommand([this] {
        QString page;
        {
            const BusyCursor busy;
            UpdatesSuspender suspended(this);
            const auto lines = quarlex::buildHtmlReport(
                m_tables.ResTable, {LastCB->isChecked(), CategoryCB->isChecked()}, m_format);
            // The page's path comes from whatever was loaded last, a folder or a file.
            const std::string path =
                quarlex::htmlReportPath(toPath(m_loadedDir), toPath(m_loadedFile));
            quarlex::writeHtmlFile(path, lines);
            page = fromPath(path);
        }
        // Without a browser the page is still there: say where.
        if (!m_dialogs.openUrl(QUrl::fromLocalFile(page)))
            m_dialogs.message(QStringLiteral("Сохранить отчет в html"),
                              QStringLiteral("Не удалось открыть отчет в браузере.\r\n"
                                             "Отчет сохранен в файле:\r\n%1")
                                  .arg(QDir::toNativeSeparators(page)));
    });
}

void TForm1::SaveToGorvelButtonClick() {
    // The dialog lives on the stack only for this modal run, so each use gets a fresh form.
    TGorvelSyncForm form(*this);
    form.exec();
}

namespace {

// The folder's messages were shown when the window imported it.
class SilentPrompts : public quarlex::Prompts {
public:
    // Drops every message, so re-reading the folder for a comparison does not repeat them.
    void message(const std::string&, const std::string&) override {}
};

} // namespace

void TForm1::compare1Click() {
    const std::optional<QString> chosen = m_dialogs.openFile(
        QStringLiteral("Выберите файл со сверкой ПФ"), QStringLiteral("Файлы сверки (*.txt *.xls)"),
        QStringLiteral("txt"), m_fileFolder.isEmpty() ? QDir::homePath() : m_fileFolder);
    if (!chosen || chosen->isEmpty())
        return;
    // The suffix is checked without regard to case: "A.XLS" counts as xls, and every other name is
    // read as text.
    const TFileType kind =
        chosen->endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive) ? ftXls : ftTxt;
    std::optional<quarlex::CompareRunResult> result;
    runCommand([&] {
        const BusyCursor busy;
        SilentPrompts folderPrompts;
        // The folder is re-read silently, while the chosen file's prompts still reach the user.
        result = quarlex::runComparison(
            {toPath(m_loadedDir), toPath(*chosen), kind, CategoryCB->isChecked()}, folderPrompts,
            m_prompts);
    });
    if (!result || !result->imported)
        return; // an error was reported, or the workbook's layout refused
    // The comparison dialog's saves start in the folder of the chosen file.
    ComparisonDialog dialog(result->comparison, m_dialogs, m_format,
                            QFileInfo(*chosen).absolutePath(), this);
    dialog.exec();
}

void TForm1::SaveToXlsxClick() {
    const QString folder =
        m_loadedDir.isEmpty() ? QFileInfo(m_loadedFile).absolutePath() : m_loadedDir;
    const std::optional<QString> chosen =
        m_dialogs.saveFile(QStringLiteral("Сохранить отчет в Excel (xlsx)"),
                           QStringLiteral("Книги Excel (*.xlsx)"), QStringLiteral("xlsx"), folder);
    if (!chosen || chosen->isEmpty())
        return;
    runCommand([&] {
        const BusyCursor busy;
        quarlex::writeReportWorkbook(toPath(*chosen), m_tables.ResTable, CategoryCB->isChecked());
    });
}

bool TForm1::categoryMode() const {
    return CategoryCB->isChecked();
}

QString TForm1::guidePath() {
    // Installed beside the program's other documents, or in a build tree
    // beside the window's own folder.
    const QDir programDir(QCoreApplication::applicationDirPath());
    // The first candidate that exists as a file wins; the installed location is checked before the
    // build tree's.
    for (const QString& candidate : {QStringLiteral("../share/doc/quarlex/guide.html"),
                                     QStringLiteral("../docs/guide.html")}) {
        const QString path = QDir::cleanPath(programDir.filePath(candidate));
        if (QFileInfo(path).isFile())
            return path;
    }
    // An empty path makes HelpClick show where the guide is expected.
    return QString();
}

void TForm1::HelpClick() {
    const QString guide = guidePath();
    if (guide.isEmpty()) {
        m_dialogs.message(QStringLiteral("Справка"),
                          QStringLiteral("Руководство не найдено рядом с программой "
                                         "(share/doc/quarlex/guide.html). Переустановите "
                                         "программу."));
        return;
    }
    // When no browser opens, the message still gives the guide's native path.
    if (!m_dialogs.openUrl(QUrl::fromLocalFile(guide)))
        m_dialogs.message(QStringLiteral("Справка"),
                          QStringLiteral("Не удалось открыть руководство в браузере.\r\n"
                                         "Оно находится в файле:\r\n%1")
                              .arg(QDir::toNativeSeparators(guide)));
}

void TForm1::MainLblClick() {
    // The result of openUrl is ignored; a failure shows nothing here.
    m_dialogs.openUrl(QUrl(kWebAddress));
}

void TForm1::MailLblLinkClick() {
    m_dialogs.openUrl(QUrl(kMailToAddress));
}
