#include "MVP_WriteOnlyFileStorage.h"

MVP_WriteOnlyFileStorage::MVP_WriteOnlyFileStorage(const QString& path) : m_open(false), m_path(path) {}

MVP_WriteOnlyFileStorage::~MVP_WriteOnlyFileStorage() = default;

QString MVP_WriteOnlyFileStorage::ErrorText(int32_t status, const QString& message)
{
    return QStringLiteral("[error=[status=%1][msg=\"%2\"]]").arg(QString::number(status), message);
}
