#pragma once

#include "UTlVarEnum.h"

// A choice with its requested, coherent and saved indexes; the base's index
// is the coherent one. Only the wrapping attribute adapts it.
class UTlCoherentEnum : public UTlVarEnum
{
public:
    UTlCoherentEnum(int32_t index = 0, int32_t number = 1, bool circular = false,
                    const char* const* names = nullptr, bool* available = nullptr,
                    const double* values = nullptr);

    void Init(int32_t index, int32_t number, bool circular, const char* const* names, bool* available,
              const double* values);
    using UTlVarEnum::Get;
    int32_t Get(const Status& status) const;
    // Stores the requested index clamped to the entries.
    DDrStatus Set(int32_t index);
    DDrStatus Mod(int32_t steps);

private:
    template <typename Derived, typename Base, typename Var> friend class UTlAttrCoherentT;
    friend class UTlAttrCoherentEnum;
    friend class UTlAttrCoherentEnumDouble;

    int32_t m_requested = 0;
    int32_t m_saved = 0;
};
