#include "DDrLogicDevCPLDProgVme2.h"

#include "DDrCPLDWrapper.h"
#include "JtagKit.h"
#include "MvStatusCodes.h"
#include "UTlFile.h"

#include <exception>

DDrStatus DDrLogicDevCPLDProgVme2::Program(int32_t device, UTlFile& file)
{
    if (!OpenWrapper(this)) {
        return MORVANE_ERROR_ALREADY_OPEN;
    }
    DDrStatus status;
    try {
        status = Open(device);
        if (status.GetSeverity() > 1) {
            CloseWrapper(this);
            return status;
        }
        calibration();
        const signed char result = ispVM(file.GetDescription().c_str());
        status.KeepWorse(Close());
        status.KeepWorse(Flush());
        CloseWrapper(this);
        status.KeepWorse(ConvertVMErrorToDDrStatus(result));
    } catch (const std::exception&) {
        CloseWrapper(this);
        RaiseAtLeast(status, MORVANE_ERROR_VM_FILE_INVALID);
    }
    return status;
}
