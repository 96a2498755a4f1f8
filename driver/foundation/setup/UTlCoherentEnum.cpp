#include "UTlCoherentEnum.h"

#include "DDrStatus.h"
#include "MvStatusCodes.h"

#include <algorithm>

UTlCoherentEnum::UTlCoherentEnum(int32_t index, int32_t number, bool circular, const char* const* names,
                                 bool* available, const double* values)
{
    Init(index, number, circular, names, available, values);
}

void UTlCoherentEnum::Init(int32_t index, int32_t number, bool circular, const char* const* names,
                           bool* available, const double* values)
{
    UTlVarEnum::Init(index, number, circular, names, available, values);
    m_requested = m_value;
    m_saved = m_value;
}

int32_t UTlCoherentEnum::Get(const Status& status) const
{
    switch (status.GetLevel()) {
    case Status::Requested:
        return m_requested;
    case Status::Saved:
        return m_saved;
    default:
        return m_value;
    }
}

DDrStatus UTlCoherentEnum::Set(int32_t index)
{
    m_requested = std::clamp(index, 0, std::max(GetNbrEnum() - 1, 0));
    return m_requested == index ? DDrStatus() : DDrStatus(MORVANE_WARN_SETUP_ADAPTED);
}

DDrStatus UTlCoherentEnum::Mod(int32_t steps)
{
    return Set(Move(m_value, steps));
}
