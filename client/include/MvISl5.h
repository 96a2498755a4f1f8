/* The C interface of the instrument client library: it starts and ends the
 * client side of the in-process instrument server, names the local server,
 * reads the list of known servers and gives the client options page and
 * status collector. The identity, collector and widget are opaque here; C++
 * callers see the client classes. */
#pragma once

#include "MvExport.h"
#include "MvVisaTypes.h"

#define MVIC_SUCCESS ((ViStatus)0)
/* Remote servers are not reached. */
#define MVIC_ERR_NOT_AVAILABLE ((ViStatus)0x800A5003)
#define MVIC_ERR_SERVER_INDEX ((ViStatus)0x800A5009)
/* A null text or identity. */
#define MVIC_ERR_NULL_TEXT ((ViStatus)0x800A501C)

#ifdef __cplusplus
class IC_ServerIdentity;
class IC_Collector;
class QWidget;
typedef IC_ServerIdentity MvIC_Identity;
typedef IC_Collector MvIC_Collector;
typedef QWidget MvIC_Widget;
#else
typedef void MvIC_Identity;
typedef void MvIC_Collector;
typedef void MvIC_Widget;
#endif

MV_BEGIN_C_DECLS

/* The first call starts the library (the Qt application object when the
 * host has none, the collector, the client options and their log
 * "MvIC_.MvLog" in homeDir or the home folder); later calls count. */
MV_EXPORT ViStatus MvIC_Initialize(const ViChar* homeDir);
/* The last call tears the library down; once the in-process server exists
 * its options are saved and kept with HDF5 and the application object. */
MV_EXPORT ViStatus MvIC_Exit(void);
/* Lists the server "local" once and signals the list's change. */
MV_EXPORT ViStatus MvIC_StartLocalServer(const ViChar* serverOptions);
/* Remote servers are not reached: always 0x800A5003. */
MV_EXPORT ViStatus MvIC_AddServer(const ViChar* address, ViInt32 value);
/* The length of the last-error text when size is below it, else 0 after
 * copying the text with its zero (the buffer holds size + 1 bytes). */
MV_EXPORT ViInt32 MvIC_GetLastError(ViChar* buffer, ViUInt32 size);
MV_EXPORT ViInt32 MvIC_NumServers(void);
MV_EXPORT ViInt32 MvIC_ServerListChangeCounter(void);
/* 0x800A5009 for an index outside the list, 0x800A501C for a null identity. */
MV_EXPORT ViStatus MvIC_ServerID(ViInt32 index, MvIC_Identity* identity);
/* Index 0 names the application group of the settings; 0x800A501C for a
 * null text. */
MV_EXPORT ViStatus MvIC_SetStringOptions(ViInt32 index, const ViChar* text);
/* The options page "Network" for index 0, made once; null without a Qt
 * GUI application, while the library is not started or for another index. */
MV_EXPORT MvIC_Widget* MvIC_InstantiateOptionsWidget(MvIC_Widget* parent, ViInt32 index);
MV_EXPORT MvIC_Collector* MvIC_StatusCollector(void);

MV_END_C_DECLS
