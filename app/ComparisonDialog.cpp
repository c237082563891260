/*
 * Builds the modal comparison dialog: a selectable summary label, a table view over a
 * ComparisonModel, a checkbox that switches the model between all rows and only the rows that do
 * not agree, and two save buttons. Both saves go through saveAs, which asks the Dialogs seam for a
 * file name starting in the dialog's folder, runs a writer on the encoded path, and hands any
 * std::exception text to the seam's error report. The writers take the model's shown rows, so a
 * file holds exactly what the grid shows at that moment. The comparison is held by reference, so
 * it must outlive the dialog.
 */
#include "app/ComparisonDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <exception>

#include "app/ComparisonModel.h"
#include "report/ComparisonPage.h"
#include "report/ComparisonWorkbook.h"
#include "report/HtmlExport.h"

namespace {

// Turns each label/value pair that summaryLines gives for the summary into a "label: value" line
// and joins the lines with '\n'; the separator is passed through to summaryLines unchanged.
QString summaryText(const quarlex::ComparisonSummary& summary, char separator) {
    QStringList lines;
    for (const auto& [label, value] : quarlex::summaryLines(summary, separator))
        lines << QString::fromStdString(label) + QStringLiteral(": ") +
                     QString::fromStdString(value);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

ComparisonDialog::ComparisonDialog(const quarlex::Comparison& comparison, Dialogs& dialogs,
                                   quarlex::NumberFormat format, QString folder, QWidget* parent)
    : QDialog(parent), m_comparison(comparison), m_dialogs(dialogs), m_format(format),
      m_folder(std::move(folder)) {
    setObjectName(QStringLiteral("ComparisonDialog"));
    setWindowTitle(QStringLiteral("Сверка с ПФР"));
    setModal(true);

    // The summary is built once here; toggling the filter later does not change it.
    m_summary = new QLabel(summaryText(comparison.summary, format.decimalSeparator), this);
    m_summary->setObjectName(QStringLiteral("SummaryLbl"));
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_onlyDifferences = new QCheckBox(QStringLiteral("только расхождения"), this);
    m_onlyDifferences->setObjectName(QStringLiteral("OnlyDifferencesCB"));
    m_onlyDifferences->setChecked(true);

    m_model = new ComparisonModel(comparison, format.decimalSeparator, this);
    // The model's constructor shows all rows, so it is switched here to match the ticked box;
    // without this the grid would show every row while the box claims only differences.
    m_model->setOnlyDifferences(true);
    // toggled carries the new checked state straight into setOnlyDifferences, which resets the
    // model and so refreshes the grid.
    connect(m_onlyDifferences, &QCheckBox::toggled, m_model, &ComparisonModel::setOnlyDifferences);

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("ComparisonGrid"));
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Rows are the font's height plus 4 pixels, e.g. a 16-pixel font gives 20-pixel rows.
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 4);
    m_grid->setColumnWidth(1, 220);
    m_grid->setColumnWidth(2, 220);

    m_saveHtml = new QPushButton(QStringLiteral("Сохранить в html…"), this);
    m_saveHtml->setObjectName(QStringLiteral("SaveHtmlButton"));
    connect(m_saveHtml, &QPushButton::clicked, this, &ComparisonDialog::saveHtml);
    m_saveXlsx = new QPushButton(QStringLiteral("Сохранить в Excel (xlsx)…"), this);
    m_saveXlsx->setObjectName(QStringLiteral("SaveXlsxButton"));
    connect(m_saveXlsx, &QPushButton::clicked, this, &ComparisonDialog::saveXlsx);
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close maps to reject, so the dialog's exec returns Rejected, as it does on Escape.
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_onlyDifferences);
    buttons->addStretch(1);
    buttons->addWidget(m_saveHtml);
    buttons->addWidget(m_saveXlsx);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    resize(900, 560);
}

ComparisonDialog::~ComparisonDialog() {
    // The model is detached from the grid before the children are destroyed; the model was created
    // before the grid and, as a child of the same parent, is deleted before it.
    m_grid->setModel(nullptr);
}

template <typename Write>
void ComparisonDialog::saveAs(const QString& title, const QString& filter, const QString& suffix,
                              Write&& write) {
    const std::optional<QString> chosen = m_dialogs.saveFile(title, filter, suffix, m_folder);
    // A cancelled chooser (nullopt) or an empty name ends here with nothing written and nothing
    // reported.
    if (!chosen || chosen->isEmpty())
        return;
    QString error;
    try {
        // QFile::encodeName gives the path in the file system's local encoding, which the core
        // writers take as a std::string.
        write(QFile::encodeName(*chosen).toStdString());
    } catch (const std::exception& e) {
        // Only std::exception is caught; its text is taken as UTF-8 and reported after the try
        // block, so the error dialog does not open from inside the handler.
        error = QString::fromUtf8(e.what());
    }
    if (!error.isEmpty())
        m_dialogs.errorReport(error);
}

void ComparisonDialog::saveHtml() {
    saveAs(QStringLiteral("Сохранить сверку в html"), QStringLiteral("Страницы html (*.html)"),
           QStringLiteral("html"), [this](const std::string& path) {
               // The page gets the full number format, while the workbook writer below takes only
               // the rows and the summary.
               quarlex::writeHtmlFile(path, quarlex::buildComparisonPage(
                                                m_model->shown(), m_comparison.summary, m_format));
           });
}

void ComparisonDialog::saveXlsx() {
    saveAs(QStringLiteral("Сохранить сверку в Excel (xlsx)"),
           QStringLiteral("Книги Excel (*.xlsx)"), QStringLiteral("xlsx"),
           [this](const std::string& path) {
               quarlex::writeComparisonWorkbook(path, m_model->shown(), m_comparison.summary);
           });
}
