/*
 * Table model that shows the comparison's rows through a vector of pointers into comparison.rows,
 * which setOnlyDifferences rebuilds under a model reset. No cells are stored: data asks
 * comparisonCell for the cell at a shown row and column on each call and maps its kind to text,
 * alignment and background. The pointers stay usable only while the comparison's rows vector is
 * left unchanged.
 */
#include "app/ComparisonModel.h"

#include <QColor>

namespace {

// The fill of a differing cell, as on the page and in the workbook.
const QColor kMarked(0xFF, 0xC7, 0xCE);

} // namespace

ComparisonModel::ComparisonModel(const quarlex::Comparison& comparison, char decimalSeparator,
                                 QObject* parent)
    : QAbstractTableModel(parent), m_comparison(comparison), m_separator(decimalSeparator) {
    // Starts with every row shown; the dialog switches the filter right after.
    setOnlyDifferences(false);
}

void ComparisonModel::setOnlyDifferences(bool only) {
    beginResetModel();
    m_onlyDifferences = only;
    m_shown.clear();
    for (const quarlex::ComparisonRow& row : m_comparison.rows)
        if (!only || row.status != quarlex::ComparisonStatus::Agrees)
            m_shown.push_back(&row);
    endResetModel();
}

int ComparisonModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: any valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
}

int ComparisonModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(quarlex::comparisonColumns().size());
}

QVariant ComparisonModel::data(const QModelIndex& index, int role) const {
    // The range check keeps the m_shown index and the column inside the model's bounds.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const quarlex::ComparisonCell cell = quarlex::comparisonCell(
        *m_shown[static_cast<std::size_t>(index.row())], static_cast<std::size_t>(index.column()));
    using Kind = quarlex::ComparisonCell::Kind;
    switch (role) {
    case Qt::DisplayRole:
        switch (cell.kind) {
        case Kind::Text:
            return QString::fromStdString(cell.text);
        case Kind::Whole:
            return QString::number(cell.whole);
        case Kind::Amount:
            // An amount cell with no value shows as empty text, not as zero.
            if (!cell.amount)
                return QString();
            return QString::fromStdString(cell.amount->toFixed(2, m_separator));
        }
        return {};
    case Qt::TextAlignmentRole:
        // Text cells are left-aligned, whole numbers and amounts right-aligned, all vertically
        // centred.
        return cell.kind == Kind::Text ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                       : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        return cell.marked ? QVariant(kMarked) : QVariant();
    default:
        return {};
    }
}

QVariant ComparisonModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= columnCount())
        return {};
    return QString::fromStdString(
        quarlex::comparisonColumns()[static_cast<std::size_t>(section)].title);
}
