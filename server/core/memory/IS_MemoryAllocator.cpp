#include "IS_MemoryAllocator.h"

#include "IS_Collector.h"
#include "MV_NumberText.h"
#include "MV_StatusEmitter.h"

#include <QCoreApplication>

#include <limits>
#include <new>

IS_MemoryAllocator::IS_MemoryAllocator()
    : m_emitter(std::make_unique<MV_StatusEmitter>(QStringLiteral("Memory Manager")))
{
    IS_Collector::instance()->AddSource(m_emitter.get(), MV_StatusCollector::Everything);
}

IS_MemoryAllocator::~IS_MemoryAllocator() = default;

uint8_t* IS_MemoryAllocator::Allocate(const QString& name, uint8_t** address, uint64_t blockSize,
                                      uint64_t elementSize, uint64_t blockCount)
{
    const std::lock_guard lock(m_mutex);
    uint64_t total = 0;
    const bool fits = !__builtin_mul_overflow(blockSize, elementSize, &total) &&
                      !__builtin_mul_overflow(total, blockCount, &total) &&
                      total <= std::numeric_limits<size_t>::max();
    // A product past 64 bits is told as the size asked for: its wrapped
    // remainder named a small buffer that nobody asked for.
    const double size = fits ? static_cast<double>(total)
                             : static_cast<double>(blockSize) * static_cast<double>(elementSize) *
                                   static_cast<double>(blockCount);
    const QString text = QCoreApplication::translate("IS_MemoryAllocator",
                                                     "%1 memory buffer for %2 composed by %3 block(s) of %4 "
                                                     "elements of %5 byte(s) size")
                             .arg(MV_FormatEngineering(size, "B", 3), name)
                             .arg(blockCount)
                             .arg(blockSize)
                             .arg(elementSize);
    uint8_t* block = fits ? new (std::nothrow) uint8_t[static_cast<size_t>(total)] : nullptr;
    if (block == nullptr) {
        m_emitter->Error(
            QCoreApplication::translate("IS_MemoryAllocator", "Failed to allocate %1").arg(text));
        if (address != nullptr) {
            *address = nullptr;
        }
        return nullptr;
    }
    // A block whose records or report run out of memory goes back at once:
    // its caller never learns of it, so nothing would ever free it.
    try {
        m_addresses[block] = block;
        m_sizes[block] = total;
        m_emitter->Info(QCoreApplication::translate("IS_MemoryAllocator", "Allocated %1").arg(text));
    } catch (...) {
        m_addresses.erase(block);
        m_sizes.erase(block);
        delete[] block;
        throw;
    }
    m_allocated += total;
    if (address != nullptr) {
        *address = block;
    }
    return block;
}

void IS_MemoryAllocator::Free(uint8_t* block)
{
    const std::lock_guard lock(m_mutex);
    const auto entry = m_addresses.find(block);
    if (block == nullptr || entry == m_addresses.end()) {
        return;
    }
    delete[] entry->second;
    m_allocated -= m_sizes[block];
    m_addresses.erase(entry);
    m_sizes.erase(block);
}

uint64_t IS_MemoryAllocator::AllocatedBytes() const
{
    const std::lock_guard lock(m_mutex);
    return m_allocated;
}
