#include "MvSCl4.h"
#include "SC_CallFrame.h"
#include "SC_Collector.h"
#include "SC_Status.h"
#include "SC_SystemConfiguration.h"

MV_EXTERN_C MvSC_Collector* MvSC_StatusCollector(void)
{
    return SC_CallFrame<MvSC_Collector*>(nullptr, []() { return SC_Collector::instance(); });
}

MV_EXTERN_C ViStatus MvSC_Status(ViInt32 mask)
{
    return SC_CallFrame<ViStatus>(SC_Status::Failure, [mask]() -> ViStatus {
        SC_SystemConfiguration::instance()->slot_status(mask);
        return SC_Status::Success;
    });
}
