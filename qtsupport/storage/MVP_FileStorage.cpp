#include "MVP_FileStorage.h"

#include <QFile>

#include <algorithm>
#include <vector>

MVP_FileStorage::MVP_FileStorage(const QString& path, bool) : MVP_WriteOnlyFileStorage(path) {}

MVP_FileStorage::~MVP_FileStorage() = default;

bool MVP_FileStorage::SameContents(const MVP_FileStorage& a, const MVP_FileStorage& b)
{
    QFile first(a.FileName());
    QFile second(b.FileName());
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly) ||
        first.size() != second.size()) {
        return false;
    }
    constexpr qint64 chunkSize = qint64{64} * 1024;
    std::vector<char> firstChunk(chunkSize);
    std::vector<char> secondChunk(chunkSize);
    for (;;) {
        const qint64 read = first.read(firstChunk.data(), chunkSize);
        if (read < 0 || second.read(secondChunk.data(), chunkSize) != read) {
            return false;
        }
        if (read == 0) {
            return true;
        }
        if (!std::equal(firstChunk.begin(), firstChunk.begin() + read, secondChunk.begin())) {
            return false;
        }
    }
}
