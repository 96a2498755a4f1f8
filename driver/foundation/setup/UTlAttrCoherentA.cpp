#include "UTlAttrCoherentA.h"

#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "UTlSetupBase.h"

#include <cmath>

namespace {

// Relative tolerance within which a real value counts as the one asked for.
constexpr double CoherentRealTolerance = 1e-10;

} // namespace

char UTlAttrCoherentA::m_ViStringEmpty[1] = {'\0'};

UTlAttrCoherentA::~UTlAttrCoherentA() = default;

void UTlAttrCoherentA::InstallCoertionSetup(UTlSetupBase* setup)
{
    m_coertionSetup = setup;
}

DDrStatus UTlAttrCoherentA::CallCoertions()
{
    return m_coertionSetup != nullptr ? m_coertionSetup->Update() : DDrStatus();
}

IviRangeTableEntry UTlAttrCoherentA::EndEntry()
{
    return {0.0, 0.0, 0.0, IVI_RANGE_TABLE_END_STRING, 0};
}

bool UTlAttrCoherentA::IsEndEntry(const IviRangeTableEntry& entry)
{
    return entry.discreteOrMinValue == 0.0 && entry.maxValue == 0.0 && entry.coercedValue == 0.0 &&
           entry.cmdString == IVI_RANGE_TABLE_END_STRING && entry.cmdValue == 0;
}

ViString UTlAttrCoherentA::CommandText(const char* text)
{
    // The IVI record has no const text; clients only read it.
    return const_cast<ViString>(text);
}

bool UTlAttrCoherentA::RealsDiffer(double coherent, double asked)
{
    // The tolerance is a share of the request, which an infinite request
    // makes infinite too: such a request stands only for itself.
    if (std::isinf(asked)) {
        return coherent != asked;
    }
    return std::fabs(coherent - asked) > std::fabs(asked) * CoherentRealTolerance;
}

void UTlAttrCoherentA::InitRangeTable(IviRangeTable& table, IviRangeTableEntry* entries, ViInt32 type,
                                      bool hasLimits)
{
    entries[0] = EndEntry();
    table.type = type;
    table.hasMin = hasLimits ? VI_TRUE : VI_FALSE;
    table.hasMax = table.hasMin;
    table.customInfo = m_ViStringEmpty;
    table.rangeValues = entries;
}

void UTlAttrCoherentA::CopyRangeTable(const IviRangeTable& own, IviRangeTable* table)
{
    if (table != nullptr) {
        *table = own;
    }
}

DDrStatus UTlAttrCoherentA::UpdateByMode(DDrStatus status, const UTlAttrA::Consistency& consistency)
{
    if (consistency.GetLevel() == UTlAttrA::Consistency::UpdateSetup) {
        status.KeepWorse(CallCoertions());
    }
    status.KeepWorse(Update());
    return status;
}

void UTlAttrCoherentA::MarkAdapted(DDrStatus& status, bool differs)
{
    // Merging leaves errors and greater warnings in place.
    if (differs) {
        status.KeepWorse(MORVANE_WARN_SETUP_ADAPTED);
    }
}
