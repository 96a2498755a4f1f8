/* The key that flips the lock of the register access by address (and of the
 * service writes): Morvn_getVersion called with this handle and this version
 * item flips the lock and then answers as for any unknown handle. Neither
 * value is a handle or a version item the library hands out. A site may move
 * the key with the two settings of "MvDrv4.ini" named below (both must be
 * given, the item outside 0 to 5; otherwise the default pair holds); the
 * programs that call the toggle read the same settings. */
#pragma once

#include "MvVisaTypes.h"

#define MV_SAFETY_LOCK_DEFAULT_HANDLE ((ViSession)0x5AFE10CCu)
#define MV_SAFETY_LOCK_DEFAULT_ITEM ((ViInt32)0x10CC5AFE)

/* The settings as the ini file is searched for them. */
#define MV_SAFETY_LOCK_HANDLE_SETTING "SAFETYLOCKHANDLE="
#define MV_SAFETY_LOCK_ITEM_SETTING "SAFETYLOCKITEM="
