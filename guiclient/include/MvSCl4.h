/* The C interface of the GUI client library MvSCl4: the start and the end of
 * the library. Every function returns a status: 0 on success, an
 * MVSC_ERR_ code, or -1 after an exception that the library showed in a
 * message box (on standard error when the host runs without a GUI
 * application object). The functions must be called from the thread that
 * owns the Qt application object. */
#pragma once

#include "MvExport.h"
#include "MvVisaTypes.h"

#define MVSC_SUCCESS ((ViStatus)0)
#define MVSC_ERR_EXCEPTION ((ViStatus)-1)
#define MVSC_ERR_ALREADY_INITIALISED ((ViStatus)0x800A3064)
/* A warning: a text was cut to fit the caller's buffer. */
#define MVSC_WARN_TEXT_CUT ((ViStatus)0x800A306D)
/* A null pointer the function would write through, or a negative length. */
#define MVSC_ERR_NULL_ARGUMENT ((ViStatus)0x800A3008)
#define MVSC_ERR_NO_SUCH_INSTRUMENT ((ViStatus)0x800A3065)
#define MVSC_ERR_NO_IDENTITY ((ViStatus)0x800A3066)
#define MVSC_ERR_NO_INSTRUMENTS ((ViStatus)0x800A3067)
#define MVSC_ERR_NO_FILE_TO_SAVE ((ViStatus)0x800A3069)
#define MVSC_ERR_NO_FILE_TO_LOAD ((ViStatus)0x800A306B)
#define MVSC_ERR_NOTHING_SELECTED_TO_SAVE ((ViStatus)0x800A3072)
#define MVSC_ERR_NOTHING_SELECTED_TO_LOAD ((ViStatus)0x800A3074)

/* The identity of an instrument: 80 bytes, no gaps, in the host's byte
 * order (little-endian). */
typedef struct MvSC_Identity
{
    ViInt32 index;           /* the instrument's index on its server */
    ViInt32 instrumentClass; /* 1 digitizer, 3 time-to-digital converter ... */
    ViInt32 id;              /* the driver library's instrument handle */
    ViChar model[32];        /* zero-terminated; a longer model is cut to 31 */
    ViInt32 serialNumber;
    ViInt32 bus;
    ViInt32 logicalDevice;
    ViInt32 crateNumber;
    ViInt32 posInCrate;
    ViInt32 channels;
    ViInt32 modules;
    ViUInt32 totExtTr;
    ViInt32 confExtTr;
} MvSC_Identity;

/* Compiles only when the record has its 80 bytes. */
typedef char MvSC_IdentitySizeCheck[(sizeof(MvSC_Identity) == 80) ? 1 : -1];

#ifdef __cplusplus
class QWidget;
class SC_Collector;
class SC_SystemConfiguration;
typedef QWidget MvSC_Widget;
typedef SC_Collector MvSC_Collector;
typedef SC_SystemConfiguration MvSC_SystemConfiguration;
#else
typedef void MvSC_Widget;
typedef void MvSC_Collector;
typedef void MvSC_SystemConfiguration;
#endif

MV_BEGIN_C_DECLS

/* Starts the library: the Qt application object when the host has none
 * (with the single argument "Qt_client"), HDF5, the option store and the
 * status collector, whose log "MvSC_.MvLog" lies in the base folder, then
 * the instrument client library under the same application name and with
 * the same base folder (its failure status is returned as it is). A null
 * base folder keeps the user's home folder. An option function called
 * before has made the option store already, in the base folder of that
 * moment (the user's home folder before a first MvSC_Initialize): its log,
 * its icon and the defaults of the folder options stay there, and only the
 * client library's log and "last.MvConfig" take the base folder given here.
 * Not reference-counted: a second call answers MVSC_ERR_ALREADY_INITIALISED. */
MV_EXPORT ViStatus MvSC_Initialize(const ViChar* baseFolder);

/* Ends the library for every user: saves and deletes the option store,
 * ends the instrument client library it started (which closes HDF5 unless
 * its in-process server lives on), then deletes the application object
 * when the library made it and started no in-process server (the server
 * lives on with it; an exit served by an event loop on the thread, a box's
 * or a dialog's, leaves it to the outermost call of the library around that
 * loop, or to the next start under a loop of the host's own), and deletes
 * the status collector. Harmless when the library is not started, but for
 * an option store that option functions made meanwhile: it is saved and
 * deleted too. */
MV_EXPORT ViStatus MvSC_Exit(void);

/* Servers. The in-process server's option text is a property text with a
 * node "options"; its instruments are in the system configuration when the
 * call returns. */
MV_EXPORT ViStatus MvSC_StartLocalServer(const ViChar* serverOptions);

/* Passes the value to the client library; reports failures when the report
 * flag is not 0. Only the in-process server exists: 0x800A5003. */
MV_EXPORT ViStatus MvSC_AddServer(const ViChar* server, ViInt32 value, ViInt32 report);

/* The servers of the last run again; 0x800A3047 when there are none or they
 * cannot be reached. */
MV_EXPORT ViStatus MvSC_RestoreServerConnection(void);

/* The status collector, for the host's own status bar or log. */
MV_EXPORT MvSC_Collector* MvSC_StatusCollector(void);

/* Writes a status report into the log: 0x01 the setup counts, 0x10 the
 * number of selected resources. */
MV_EXPORT ViStatus MvSC_Status(ViInt32 mask);

/* Instruments and attributes. Texts go into caller buffers whose maximum
 * length counts the characters without the terminating zero (the buffer
 * holds one byte more); a longer text is cut and MVSC_WARN_TEXT_CUT
 * returned. Instruments are named by their index or serial number. */
MV_EXPORT ViInt32 MvSC_NumberOfInstruments(void);
MV_EXPORT ViStatus MvSC_InstrumentIdentity(ViInt32 index, MvSC_Identity* record);
MV_EXPORT ViStatus MvSC_GetAttributeValue(ViInt32 serialNumber, const ViChar* name, ViChar* buffer,
                                          ViInt32 maxLength);
MV_EXPORT ViStatus MvSC_SetAttributeValue(ViInt32 serialNumber, const ViChar* name, const ViChar* value);
/* The attribute names, separated by ",". */
MV_EXPORT ViStatus MvSC_AttributeList(ViInt32 serialNumber, ViChar* buffer, ViInt32 maxLength);
/* The range texts of the attributes named, separated by ",". */
MV_EXPORT ViStatus MvSC_GetAttrRanges(ViInt32 serialNumber, const ViChar* names, ViChar* buffer,
                                      ViInt32 maxLength);
/* Every channel and external input as "resource::display name", separated
 * by ","; a null buffer gives the full length in *length. */
MV_EXPORT ViStatus MvSC_ResourceNamesList(ViChar* buffer, ViInt32* length);
/* For C++ hosts; throws (a std::exception) before MvSC_Initialize. */
MV_EXPORT MvSC_SystemConfiguration* MvSC_SystemConfigurationInstance(void);

/* Options by number. String option 6 names the application (both
 * libraries' settings groups) and must be set before MvSC_Initialize. Every
 * other option makes the option store when it does not exist yet, also
 * before MvSC_Initialize (see there). */
MV_EXPORT ViStatus MvSC_SetOptions(ViInt32 number, ViInt32 value);
MV_EXPORT ViStatus MvSC_Options(ViInt32 number, ViInt32* value);
MV_EXPORT ViStatus MvSC_SetStringOptions(ViInt32 number, const ViChar* value);
MV_EXPORT ViStatus MvSC_StringOptions(ViInt32 number, ViChar* buffer, ViInt32* length);

/* Configuration files (".MvConfig") of the selected instruments and
 * snapshots. A null or unfit file name opens a file dialog. The load's name
 * buffer size counts the terminating zero. */
MV_EXPORT ViStatus MvSC_SaveConfigurationToFile(const ViChar* fileName);
MV_EXPORT ViStatus MvSC_LoadAndSetConfigurationFromFile(const ViChar* fileName, ViChar* names, ViInt32 size);
MV_EXPORT ViStatus MvSC_Snapshot(void);

/* The module-version report, as a widget kept for the host's window or
 * as a modal dialog. */
MV_EXPORT MvSC_Widget* MvSC_InstantiateModulesVersionsWidget(MvSC_Widget* parent, const ViChar* first,
                                                             const ViChar* second, const ViChar* modules);
MV_EXPORT ViStatus MvSC_ShowModulesVersions(const ViChar* first, const ViChar* second, const ViChar* modules);

MV_END_C_DECLS
