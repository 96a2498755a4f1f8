#ifndef MV_PLATFORM_IVI_ENGINE_H
#define MV_PLATFORM_IVI_ENGINE_H

/* The IVI engine as the scope instruments call it, over the stand-in's
 * simulated scopes: libivi.so (also built as libniivi.so, the name tried
 * first) carries these calls and holds every session. The class driver's
 * calls are in IviScopeDriver.h.
 *
 * Every call returns a 32-bit status: 0 success, negative an error,
 * positive a warning; IviScope_error_message gives the text of each code
 * listed below. Every call takes the session's lock for its duration, so
 * calls on one session never interleave; the lock nests within a thread.
 * Engine calls accept both the class driver's session and the specific
 * driver's session of one scope. */

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define IVI_STANDIN_EXPORT __attribute__((visibility("default")))
#else
#define IVI_STANDIN_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef int16_t ViInt16;
typedef uint16_t ViUInt16;
typedef int32_t ViInt32;
typedef uint32_t ViUInt32;
typedef double ViReal64;
typedef char ViChar;
typedef ViUInt16 ViBoolean;
typedef ViInt32 ViStatus;
typedef ViUInt32 ViSession;
typedef ViUInt32 ViAttr;
typedef ViChar* ViString;
typedef const ViChar* ViConstString;
typedef ViString ViRsrc;

/* Statuses. */
#define IVISIM_SUCCESS ((ViStatus)0)
/* The scope reports an error of its own; IviScope_error_query gives it. */
#define IVISIM_ERROR_INSTRUMENT ((ViStatus)0xBFFA0001)
#define IVISIM_ERROR_NOT_SUPPORTED ((ViStatus)0xBFFA0009)
#define IVISIM_ERROR_NULL_POINTER ((ViStatus)0xBFFA0040)
#define IVISIM_ERROR_INVALID_SESSION ((ViStatus)0xBFFA0041)
#define IVISIM_ERROR_UNKNOWN_ATTRIBUTE ((ViStatus)0xBFFA0042)
#define IVISIM_ERROR_INVALID_VALUE ((ViStatus)0xBFFA0043)
#define IVISIM_ERROR_TYPE_MISMATCH ((ViStatus)0xBFFA0044)
#define IVISIM_ERROR_NOT_WRITABLE ((ViStatus)0xBFFA0045)
#define IVISIM_ERROR_UNKNOWN_CHANNEL ((ViStatus)0xBFFA0046)
#define IVISIM_ERROR_UNKNOWN_LOGICAL_NAME ((ViStatus)0xBFFA0047)
#define IVISIM_ERROR_STORE ((ViStatus)0xBFFA0048)
#define IVISIM_ERROR_NO_ACQUISITION ((ViStatus)0xBFFA0049)
#define IVISIM_ERROR_CHANNEL_DISABLED ((ViStatus)0xBFFA004A)
#define IVISIM_ERROR_NO_REPLY ((ViStatus)0xBFFA004B)
#define IVISIM_ERROR_NOT_LOCKED ((ViStatus)0xBFFA004C)
/* The engine's status for a reply that a scope's driver cannot read (a
 * query for a number that holds none); the calls here do not give it. */
#define IVISIM_ERROR_UNEXPECTED_RESPONSE ((ViStatus)0xBFFA0059)
/* The driver library's "setup adapted" warning, which scopes may give too. */
#define IVISIM_WARN_SETUP_ADAPTED ((ViStatus)0x3FFA4E00)
#define IVISIM_WARN_ID_QUERY_SKIPPED ((ViStatus)0x3FFA0065)

/* Value types of Ivi_GetAttributeType. */
#define IVISIM_TYPE_INT32 1
#define IVISIM_TYPE_REAL64 4
#define IVISIM_TYPE_STRING 5
#define IVISIM_TYPE_BOOLEAN 13
/* Flag bit of Ivi_GetAttributeFlags: the user may not write the attribute. */
#define IVISIM_FLAG_NOT_USER_WRITABLE 0x10

/* Range tables. */
#define IVISIM_RANGE_DISCRETE 0
#define IVISIM_RANGE_RANGED 1
#define IVISIM_RANGE_COERCED 2
/* The command text of the entry that ends a table. */
#define IVISIM_RANGE_END_STRING ((ViString)(intptr_t)-1)

typedef struct IviRangeTableEntry
{
    ViReal64 discreteOrMinValue;
    ViReal64 maxValue;
    ViReal64 coercedValue; /* the step of a ranged table */
    ViString cmdString;
    ViInt32 cmdValue;
} IviRangeTableEntry;

typedef struct IviRangeTable
{
    ViInt32 type;
    ViBoolean hasMin;
    ViBoolean hasMax;
    ViString customInfo;
    IviRangeTableEntry* rangeValues; /* up to the end entry */
} IviRangeTable;

typedef IviRangeTable* IviRangeTablePtr;

#ifdef __cplusplus
static_assert(sizeof(ViSession) == 4, "32-bit sessions");
static_assert(offsetof(IviRangeTable, customInfo) == 8, "custom information at 8");
#endif

/* Raw scope I/O through the specific driver's session. A command's reply
 * ends with "\n" and is read by parts: each read gives at most numberBytes
 * bytes of what is left (not terminated: count them). */
IVI_STANDIN_EXPORT ViStatus Ivi_WriteInstrData(ViSession vi, ViConstString command);
IVI_STANDIN_EXPORT ViStatus Ivi_ReadInstrData(ViSession vi, ViInt32 numberBytes, ViChar buffer[],
                                              ViInt32* bytesRead);

/* The channel table: names count from 1; the returned texts stay valid
 * while the session is open. */
IVI_STANDIN_EXPORT ViStatus Ivi_GetChannelIndex(ViSession vi, ViConstString channelName, ViInt32* index);
IVI_STANDIN_EXPORT ViStatus Ivi_GetNthChannelString(ViSession vi, ViInt32 index, ViConstString* channelName);
/* The scope's own name of a channel name given in any case. */
IVI_STANDIN_EXPORT ViStatus Ivi_CoerceChannelName(ViSession vi, ViConstString channelName,
                                                  ViConstString* coercedName);

/* Facts of an attribute: its value type (IVISIM_TYPE_...), its flags and the
 * name of its repeated capability ("Channel" for a per-channel attribute,
 * an empty text, never null, otherwise). */
IVI_STANDIN_EXPORT ViStatus Ivi_GetAttributeType(ViSession vi, ViAttr attributeId, ViInt32* type);
IVI_STANDIN_EXPORT ViStatus Ivi_GetAttributeFlags(ViSession vi, ViAttr attributeId, ViInt32* flags);
IVI_STANDIN_EXPORT ViStatus Ivi_GetAttributeRepCapName(ViSession vi, ViAttr attributeId,
                                                       ViConstString* repCapName);
/* The attribute's range table, null with status 0 when it has none; the
 * table stays valid while the session is open. */
IVI_STANDIN_EXPORT ViStatus Ivi_GetAttrRangeTable(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                                  IviRangeTablePtr* rangeTable);

#ifdef __cplusplus
}
#endif

#endif
