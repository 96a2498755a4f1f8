#include "TestDesc.h"

#include "TestFamilies.h"

std::unique_ptr<DDrDesc> TestDesc::Make(MvIface iface, MvDevType devType)
{
    auto made = std::make_unique<TestDesc>(iface, devType);
    made->SetValid(!makeInvalid);
    return made;
}

DDrDesc::BoardType TestDesc::GetBoardType() const
{
    return m_boardType.value_or(
        static_cast<BoardType>(TestFamilies::BoardTypeOfModel(GetIdentifier().c_str())));
}
