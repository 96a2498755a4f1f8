#include "TestSafetyKey.h"

#include "DDrIOInterface.h"

TestSafetyKey::TestSafetyKey() : m_wasOn(DDrIOInterface::Get()->IsSafetyLockOn())
{
    if (m_wasOn) {
        DDrIOInterface::Get()->ToggleSafetyLock();
    }
}

TestSafetyKey::~TestSafetyKey()
{
    // A new interface starts with the lock engaged: only one that lives on
    // needs it back.
    DDrIOInterface* const io = DDrIOInterface::GetButDontAllocate();
    if (io != nullptr && io->IsSafetyLockOn() != m_wasOn) {
        io->ToggleSafetyLock();
    }
}
