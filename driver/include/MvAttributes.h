/* Attributes as clients see them: the descriptor record of a named
 * attribute, its enumerations, the callback types that watch its value, and
 * the IVI-C range table that describes its legal values.
 *
 * The records are handed out by the library and read by the client; their
 * fields, order and widths are part of the interface. Pointers are the
 * platform's native pointers. */
#pragma once

#include "MvExport.h"
#include "MvVisaTypes.h"

MV_BEGIN_C_DECLS

/* Value type of an attribute. */
typedef enum MvAttrType
{
    MvAttrTypeLong = 1,
    MvAttrTypeDouble = 2,
    MvAttrTypeString = 3,
    MvAttrTypeInt64 = 4
} MvAttrType;

typedef enum MvAttrAccess
{
    MvAttrAccessNone = 0,
    MvAttrAccessReadOnly = 1,
    MvAttrAccessWriteOnly = 2,
    MvAttrAccessReadWrite = 3
} MvAttrAccess;

/* Values 4 and 5 are not used. */
typedef enum MvAttrCategory
{
    MvAttrCategoryInstrument = 1,
    MvAttrCategoryChannel = 2,
    MvAttrCategoryControlIO = 3,
    MvAttrCategoryInternal = 6,
    MvAttrCategoryHardwareRegister = 7,
    MvAttrCategoryRegisterEx = 8,
    MvAttrCategoryRegisterExBitField = 9,
    MvAttrCategoryProfiling = 10
} MvAttrCategory;

/* Private attributes are reachable by name but hidden from the
 * instrument-information look-up. */
typedef enum MvAttrVisibility
{
    MvAttrVisibilityPrivate = 1,
    MvAttrVisibilityPublic = 2
} MvAttrVisibility;

typedef struct MvAttrDescStruct
{
    ViConstString name;
    ViInt32 instrumentId; /* -1 until the list publishes its descriptors */
    ViInt32 type;         /* MvAttrType */
    ViInt32 access;       /* MvAttrAccess */
    ViInt32 category;     /* MvAttrCategory */
    ViInt32 visibility;   /* MvAttrVisibility */
    ViInt32 channel;
    ViInt32 numberInCategory;
    ViUInt32 reserved1;
    ViUInt32 reserved2;
    ViUInt16 reserved3;
    ViBoolean hasStringValue;
    ViBoolean hasRangeTable;
    ViBoolean locked;
    struct MvAttrDescStruct* next;
} MvAttrDescStruct;

/* Callbacks receive the attribute's descriptor, the user data given at
 * registration and the current value; they return 0 on success. */
typedef ViInt32 (*MvAttrCallBackLong)(const MvAttrDescStruct* descriptor, void* user, ViInt32 value);
typedef ViInt32 (*MvAttrCallBackDouble)(const MvAttrDescStruct* descriptor, void* user, ViReal64 value);
typedef ViInt32 (*MvAttrCallBackString)(const MvAttrDescStruct* descriptor, void* user, ViConstString value);
typedef ViInt32 (*MvAttrCallBackInt64)(const MvAttrDescStruct* descriptor, void* user, ViInt64 value);

/* The range table of the IVI-C standard. */
#define IVI_VAL_DISCRETE 0
#define IVI_VAL_RANGED 1
#define IVI_VAL_COERCED 2

/* The command text of the entry that ends a table. */
#define IVI_RANGE_TABLE_END_STRING ((ViString)(intptr_t)-1)

typedef struct IviRangeTableEntry
{
    ViReal64 discreteOrMinValue;
    ViReal64 maxValue;
    ViReal64 coercedValue;
    ViString cmdString;
    ViInt32 cmdValue;
} IviRangeTableEntry;

typedef struct IviRangeTable
{
    ViInt32 type;
    ViBoolean hasMin;
    ViBoolean hasMax;
    ViString customInfo;
    IviRangeTableEntry* rangeValues;
} IviRangeTable;

MV_END_C_DECLS
