#pragma once
// The modal dialog "Сверка с ПФР": the summary of a comparison, a grid of its
// rows (the differing cells highlighted, only the rows that do not agree
// while "только расхождения" is ticked), and the saving of what the grid
// shows as a page and as a workbook through the window's dialog seam.
#include <QDialog>

#include "app/Dialogs.h"
#include "base/NumberFormat.h"
#include "compare/Comparison.h"

class ComparisonModel;
class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;

class ComparisonDialog : public QDialog {
    Q_OBJECT
public:
    // `folder` is where the save dialogs start.
    ComparisonDialog(const quarlex::Comparison& comparison, Dialogs& dialogs,
                     quarlex::NumberFormat format, QString folder, QWidget* parent = nullptr);
    ~ComparisonDialog() override;

    ComparisonModel* model() const { return m_model; }

public slots:
    void saveHtml();
    void saveXlsx();

private:
    template <typename Write>
    void saveAs(const QString& title, const QString& filter, const QString& suffix, Write&& write);

    const quarlex::Comparison& m_comparison;
    Dialogs& m_dialogs;
    quarlex::NumberFormat m_format;
    QString m_folder;
    ComparisonModel* m_model = nullptr;
    QLabel* m_summary = nullptr;
    QCheckBox* m_onlyDifferences = nullptr;
    QTableView* m_grid = nullptr;
    QPushButton* m_saveHtml = nullptr;
    QPushButton* m_saveXlsx = nullptr;
};
