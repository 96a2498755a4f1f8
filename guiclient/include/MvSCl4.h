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

#ifdef __cplusplus
class SC_Collector;
typedef SC_Collector MvSC_Collector;
#else
typedef void MvSC_Collector;
#endif

MV_BEGIN_C_DECLS

/* Starts the library: the Qt application object when the host has none
 * (with the single argument "Qt_client"), HDF5, the option store and the
 * status collector, whose log "MvSC_.MvLog" lies in the base folder, then
 * the instrument client library under the same application name and with
 * the same base folder (its failure status is returned as it is). A null
 * base folder keeps the user's home folder. Not reference-counted: a second
 * call answers MVSC_ERR_ALREADY_INITIALISED. */
MV_EXPORT ViStatus MvSC_Initialize(const ViChar* baseFolder);

/* Ends the library for every user: saves and deletes the option store,
 * deletes the application object when the library made it, ends the
 * instrument client library it started (which closes HDF5 unless its
 * in-process server lives on) and deletes the status collector. Harmless
 * when the library is not started. */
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

MV_END_C_DECLS
