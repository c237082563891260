#pragma once
// The synchronisation dialog: the accounting program's DATA folder, the two
// options of a run, the run itself (done by the core) and its log, which can
// be saved. A new dialog is made for every use and keeps nothing afterwards.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class LogView;
namespace quarlex {
struct GorvelSyncCounts;
}
class QPushButton;
class TForm1;

class TGorvelSyncForm : public QDialog {
    Q_OBJECT
public:
    // Owned by the main window, whose working tables, category mode, number
    // format, folder chooser and dialogs it uses.
    explicit TGorvelSyncForm(TForm1& mainForm);

    const QString& dataDir() const { return FDDir; }
    // The line under the memo: what the last run did.
    QString countsText() const;

public slots:
    void GorvelPathButtonClick();
    void StartButtonClick();
    void SaveLogButtonClick();

private:
    void updateEnabledState();
    // In overwrite mode: "Да" to the question naming the sums table.
    bool overwriteConfirmed();

    TForm1& m_mainForm;
    QString FDDir;
    QString m_runError; // the last run's error, shown again when its log cannot be saved

    QPushButton* GorvelPathButton = nullptr;
    QLabel* GorvelPathLabel = nullptr;
    QCheckBox* OverwriteCB = nullptr;
    QPushButton* StartButton = nullptr;
    QPushButton* SaveLogButton = nullptr;
    QLabel* SepLbl = nullptr;
    QComboBox* SeparatorCB = nullptr;
    LogView* LogMemo = nullptr;
    QLabel* CountsLabel = nullptr;
};
