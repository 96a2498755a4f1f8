#include "MvDrvSafetyKey.h"

#include "MvDrvSafetyLock.h"
#include "UTlIniFile.h"

bool MvDrvSafetyKey::Matches(const UTlIniFile& iniFile, uint32_t handle, int32_t item)
{
    uint32_t keyHandle = MV_SAFETY_LOCK_DEFAULT_HANDLE;
    int32_t keyItem = MV_SAFETY_LOCK_DEFAULT_ITEM;
    int32_t setHandle = 0;
    int32_t setItem = 0;
    // An item of 0 to 5 would turn an ordinary version query into the key.
    if (!iniFile.GetValue(MV_SAFETY_LOCK_HANDLE_SETTING).empty() &&
        !iniFile.GetValue(MV_SAFETY_LOCK_ITEM_SETTING).empty() &&
        iniFile.GetValueAsLong(MV_SAFETY_LOCK_HANDLE_SETTING, setHandle) &&
        iniFile.GetValueAsLong(MV_SAFETY_LOCK_ITEM_SETTING, setItem) && static_cast<uint32_t>(setItem) > 5) {
        keyHandle = static_cast<uint32_t>(setHandle);
        keyItem = setItem;
    }
    return handle == keyHandle && item == keyItem;
}
