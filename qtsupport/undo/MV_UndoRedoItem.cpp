#include "MV_UndoRedoItem.h"

MV_UndoRedoItem::~MV_UndoRedoItem() = default;

QString MV_UndoRedoItem::TypeName() const
{
    return QStringLiteral("MV_UndoRedoItem");
}
