#pragma once
// The grid of the comparison dialog: a model over the comparison rows, all of
// them or only those that do not agree; cells are made on demand from the
// rows as the view asks for them, the differing ones highlighted.
#include <QAbstractTableModel>
#include <vector>

#include "compare/Comparison.h"

class ComparisonModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Amounts are shown with two decimals and `decimalSeparator`.
    ComparisonModel(const quarlex::Comparison& comparison, char decimalSeparator,
                    QObject* parent = nullptr);

    // Only the rows that do not agree, or all of them.
    void setOnlyDifferences(bool only);
    bool onlyDifferences() const { return m_onlyDifferences; }
    // The rows shown, in order, for the page and the workbook.
    const std::vector<const quarlex::ComparisonRow*>& shown() const { return m_shown; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    const quarlex::Comparison& m_comparison;
    char m_separator;
    bool m_onlyDifferences = false;
    std::vector<const quarlex::ComparisonRow*> m_shown;
};
