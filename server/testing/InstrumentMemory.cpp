#include "InstrumentMemory.h"

#include "IS_MemoryManager.h"
#include "IS_WaveformProducerConsumerBase.h"

#include <QString>

void InstrumentMemory::Release(int32_t serialNumber, int32_t channelCount)
{
    const QString serial = QString::number(serialNumber);
    IS_MemoryManager* const manager = IS_MemoryManager::instance();
    if (const auto pool = manager->FindPool(serial)) {
        for (int32_t block = 0; block < pool->BlockCount(); ++block) {
            pool->ReleaseBlock(block);
        }
        pool->Reset();
    }
    for (int32_t channel = 1; channel <= channelCount; ++channel) {
        manager->Release(QStringLiteral("CHS::%1::ch%2").arg(serial).arg(channel));
    }
}
