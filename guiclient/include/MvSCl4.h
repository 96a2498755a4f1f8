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

MV_END_C_DECLS
