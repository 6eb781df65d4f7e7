#pragma once
#include <QString>
#include <QStringList>
#include <vector>

// Rows read for a list on the screen, every value as text (NULL as ""): the field names, then the
// cells row by row. The windows get these, never a statement or a record set.
struct TextRows {
    QStringList fields;
    std::vector<QString> cells;  // row after row, fields.size() cells each

    int columns() const { return int(fields.size()); }
    int rows() const { return fields.isEmpty() ? 0 : int(cells.size() / size_t(fields.size())); }
    bool empty() const { return cells.empty(); }
    const QString& at(int row, int col) const {
        return cells[size_t(row) * size_t(fields.size()) + size_t(col)];
    }
};
