#include "InstrumentMemory.h"

#include "IS_DataArray.h"
#include "IS_MemoryManager.h"
#include "IS_WaveformProducerConsumerBase.h"
#include "MVP_LittleEndian.h"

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

int32_t InstrumentMemory::ServedSamples(int32_t serialNumber, int32_t channel)
{
    IS_MemoryManager* const manager = IS_MemoryManager::instance();
    const auto pool = manager->FindPool(QString::number(serialNumber));
    const auto array = manager->FindDataArray(QStringLiteral("CHS::%1::ch%2").arg(serialNumber).arg(channel));
    const int32_t block = pool != nullptr ? pool->AcquireForRead(false) : -1;
    if (block < 0) {
        return -1;
    }
    const uint8_t* descriptor = array != nullptr ? array->SlotDescriptor(block) : nullptr;
    const bool read = descriptor != nullptr && MVP_LittleEndian::UInt32(descriptor + 4) > 0;
    const int32_t samples = read ? MVP_LittleEndian::Int32(descriptor + 12) : -1;
    pool->ReleaseRead(block, false);
    return samples;
}
