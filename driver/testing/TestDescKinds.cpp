#include "TestDescKinds.h"

#include "DDrDesc.h"

TestDescKinds::TestDescKinds(DDrDescManager::Maker maker)
{
    for (int32_t kind = 0; kind < Kinds; ++kind) {
        m_previous[static_cast<size_t>(kind)] = DDrDescManager::RegisterKind(kind, maker);
    }
}

TestDescKinds::~TestDescKinds()
{
    for (int32_t kind = 0; kind < Kinds; ++kind) {
        DDrDescManager::RegisterKind(kind, m_previous[static_cast<size_t>(kind)]);
    }
}
