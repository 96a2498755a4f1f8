#include "MVP_PersistencePart.h"

#include "MVP_LittleEndian.h"

double MVP_PersistencePart::FirstColumnTime() const
{
    return MVP_LittleEndian::Double(at);
}

double MVP_PersistencePart::ColumnStep() const
{
    return MVP_LittleEndian::Double(at + 8);
}

double MVP_PersistencePart::FirstRowValue() const
{
    return MVP_LittleEndian::Double(at + 16);
}

double MVP_PersistencePart::RowStep() const
{
    return MVP_LittleEndian::Double(at + 24);
}

int32_t MVP_PersistencePart::Mode() const
{
    return MVP_LittleEndian::Int32(at + 32);
}

int32_t MVP_PersistencePart::NbrColumns() const
{
    return MVP_LittleEndian::Int32(at + 40);
}

int32_t MVP_PersistencePart::NbrRows() const
{
    return MVP_LittleEndian::Int32(at + 44);
}
