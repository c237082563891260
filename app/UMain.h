#pragma once
// The main window: the working tables, the two grids, the commands and their
// states. Every command's work is done by the core; the window chooses the
// source, suspends drawing, mirrors the results in the command states and
// hands errors to the general error report.
#include <QMainWindow>
#include <memory>

#include "app/Dialogs.h"
#include "base/NumberFormat.h"
#include "commands/ImportRun.h"
#include "import/ReconEntry.h"
#include "tables/WorkingTables.h"

class FindBar;
namespace quarlex {
class FindIndex;
}
class QAction;
class QCheckBox;
class QLabel;
class QLocale;
class QMenu;
class QSplitter;
class QStatusBar;
class QTableView;
class QToolBar;
class QToolButton;
class TableModel;
class TClickLabel;

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    static inline const QString kWebAddress = QStringLiteral("https://vestrolin.ru");
    static inline const QString kShownMailAddress = QStringLiteral("support@vestrolin.ru");

    TForm1(Dialogs& dialogs, quarlex::NumberFormat format, QWidget* parent = nullptr);
    ~TForm1() override;

    // The number format of a locale: its decimal separator when it is one
    // ASCII character, '.' otherwise.
    static quarlex::NumberFormat numberFormatOf(const QLocale& locale);
    // The user guide installed with the program; empty when it is not there.
    static QString guidePath();

    // The folder chooser: an inexistent `folder` is emptied first; on a choice
    // it is replaced by the chosen path and true is returned.
    bool SelectFolder(const QString& title, QString& folder);

    // The import run.
    void LoadData();

    // For the tests and the synchronisation dialog.
    const QString& currentDir() const { return FDir; }
    const QString& currentFile() const { return FFile; }
    quarlex::TFileType currentFileType() const { return FFileType; }
    quarlex::WorkingTables& tables() { return m_tables; }
    QString statusPanelText(int panel) const;
    // The import summary (or "Импорт прерван, данные неполные"), the grids'
    // row counts and the find's last note, as the status bar shows them.
    QString statusSummaryText() const;
    QString statusRowCountText() const;
    QString statusFindNote() const;
    bool categoryMode() const;
    const quarlex::NumberFormat& numberFormat() const { return m_format; }
    Dialogs& dialogs() { return m_dialogs; }

public slots:
    void xml1Click();
    void txt1Click();
    void xls1Click();
    void ReportButtonClick();
    void SaveToHtmlButtonClick();
    void SaveToGorvelButtonClick();
    // "Сверить с файлом ПФР…": the folder of the last SZV-6 import against a
    // fund's file, in the dialog "Сверка с ПФР"; the window's tables stay.
    void compare1Click();
    // "Сохранить отчет в Excel (xlsx)…" under the arrow of SaveToHtmlButton.
    void SaveToXlsxClick();
    void MainLblClick();
    void MailLblLinkClick();
    // Ctrl+F: the find field for the grid that has the focus (the upper one
    // when neither has it).
    void openFind();
    // F1 and "Справка" in the status bar: the user guide in the browser.
    void HelpClick();
    // Enter, F3 (forward) and Shift+F3: the next or previous match of the
    // find field's text in its grid.
    void findInGrid(bool forward);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void buildToolbar();
    QWidget* buildTopBlock();
    void buildGrids();
    void buildStatusBar();
    void buildFindAndKeys();
    // What an import run brought, after the run: the summary in the status
    // bar and the messages that follow the run.
    void showImportResult(const quarlex::ImportRunResult& r);
    void showRowCounts();
    void ChooseReconciliationFile(quarlex::TFileType kind);
    void refreshGrids();
    // Shows the chosen folder or file in status panel 1.
    void setSourcePanel(const QString& path);
    // Runs one command's body; an error it raises goes to the error report
    // after the body has unwound (and so after drawing resumed).
    template <typename Body> void runCommand(Body&& body);

    Dialogs& m_dialogs;
    DialogPrompts m_prompts;
    quarlex::NumberFormat m_format;
    quarlex::WorkingTables m_tables;

    QString FDir;
    QString FFile;
    quarlex::TFileType FFileType = quarlex::ftNone;
    // The source of the rows the tables hold, taken when the import run starts:
    // a later cancelled chooser empties FDir or FFile, but the page still
    // belongs next to the imported data.
    QString m_loadedDir;
    QString m_loadedFile;
    // The folder of the last reconciliation file chosen: the file chooser
    // starts there next time, also after a folder import.
    QString m_fileFolder;
    // The whole text of status panel 1, which shows it elided.
    QString m_sourceText;

    QToolBar* MainTB = nullptr;
    QToolButton* ImpButton = nullptr;
    QMenu* ImportMenu = nullptr;
    QAction* xml1 = nullptr;
    QAction* txt1 = nullptr;
    QAction* xls1 = nullptr;
    QAction* compare1 = nullptr;
    QAction* xlsx1 = nullptr;
    QToolButton* ReportButton = nullptr;
    QToolButton* SaveToHtmlButton = nullptr;
    QToolButton* SaveToGorvelButton = nullptr;
    QCheckBox* CategoryCB = nullptr;
    QCheckBox* LastCB = nullptr;
    TClickLabel* MainLbl = nullptr;
    QLabel* LinkLabel3 = nullptr;
    QLabel* MailLbl = nullptr;
    QSplitter* Splitter1 = nullptr;
    QTableView* DBGrid1 = nullptr;
    QTableView* DBGrid2 = nullptr;
    TableModel* MDS = nullptr;
    TableModel* FDS = nullptr;
    QStatusBar* SB = nullptr;
    QLabel* SBPanel0 = nullptr;
    QLabel* SBPanel1 = nullptr;
    QLabel* SBSummary = nullptr;
    QLabel* SBFindNote = nullptr;
    QLabel* HelpLbl = nullptr;
    QLabel* SBRows = nullptr;
    FindBar* m_findBar = nullptr;
    QTableView* m_findGrid = nullptr;
    // The searchable text of each grid's table, read when the find field
    // opens and again whenever the table changed.
    std::unique_ptr<quarlex::FindIndex> m_findImp, m_findRes;
    bool m_gridsPlaced = false;
};
