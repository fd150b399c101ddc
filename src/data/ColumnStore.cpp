/*
 * Rebuilds a compact column as QVariants, reading each row's value out before the arrays behind it
 * are cleared.
 */
#include "ColumnStore.h"

void ColumnStore::demoteToVariants(const CellDecoder &decoder, FieldType type)
{
    const size_t rows = size();
    std::vector<QVariant> values;
    values.reserve(std::max<size_t>(rows, 16));
    for (size_t row = 0; row < rows; ++row)
        values.push_back(value(decoder, type, row));
    *this = ColumnStore();
    kind = Var;
    vars = std::move(values);
}
