#include "TestRcDescField.h"

#include "DDrDescVarA.h"
#include "TRcDesc.h"

#include <array>
#include <cstring>

namespace {

// Reaches the descriptor's variables, which only its own classes see.
class TestDescVars : public TRcDesc
{
public:
    static DDrDescVarMap& Of(TRcDesc& desc)
    {
        DDrDescVarMap& (DDrDescA::*vars)() = &TestDescVars::Vars;
        return (desc.*vars)();
    }
};

} // namespace

void TestRcDescField(TRcDesc& desc, const char* name, uint32_t value, int32_t element)
{
    std::array<int32_t, DDrDescVarA::NbrRawWords> image{};
    desc.CodeIntoRaw(image.data());
    for (const auto& [key, var] : TestDescVars::Of(desc)) {
        if (std::strcmp(var->GetName(), name) != 0) {
            continue;
        }
        int32_t word = var->GetAddressBase();
        int32_t bit = var->GetAddressFine();
        for (int32_t index = 0; index < element; ++index) {
            bit += var->GetNbBits();
            if (bit >= 32) {
                ++word;
                bit = 0;
            }
        }
        const uint32_t mask = var->GetNbBits() >= 32 ? 0xFFFFFFFFu : (1u << var->GetNbBits()) - 1u;
        auto& target = image[static_cast<std::size_t>(word)];
        target =
            static_cast<int32_t>((static_cast<uint32_t>(target) & ~(mask << bit)) | ((value & mask) << bit));
    }
    desc.DecodeFromRaw(image.data());
}
