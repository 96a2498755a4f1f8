#include "TestRcDescKind.h"

#include "TRcDesc.h"

TestRcDescKind::TestRcDescKind(int32_t descKind, DDrDescManager::Maker maker)
    : m_descKind(descKind), m_previous(DDrDescManager::RegisterKind(descKind, maker))
{}

TestRcDescKind::~TestRcDescKind()
{
    DDrDescManager::RegisterKind(m_descKind, m_previous);
}

std::unique_ptr<DDrDesc> TestRcDescKind::Make(MvIface iface, MvDevType devType)
{
    return std::make_unique<TRcDesc>(iface, devType);
}
