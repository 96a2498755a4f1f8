#ifndef GFTAPI_H
#define GFTAPI_H

/* The GFT1208 maker's library "GftApi" as the server calls it. Every
 * function but GftErrorString returns a code: GFT_SUCCESS, or a failure
 * code from GFT_ERROR_FIRST to GFT_ERROR_LAST whose text GftErrorString
 * gives. Outputs are valid only after GFT_SUCCESS. */

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define GFTAPI_EXPORT __attribute__((visibility("default")))
#else
#define GFTAPI_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define GFT_SUCCESS 1000
#define GFT_ERROR_FIRST 1001
#define GFT_ERROR_LAST 1029
/* The stand-in's own failure codes (the others are scripted). */
#define GFT_ERROR_INVALID_HANDLE 1001
#define GFT_ERROR_INVALID_ARGUMENT 1002
#define GFT_ERROR_INVALID_CHANNEL 1003
#define GFT_ERROR_OUT_OF_RANGE 1004
#define GFT_ERROR_DEVICE_NOT_FOUND 1006
#define GFT_ERROR_DEVICE_ALREADY_OPEN 1007
#define GFT_ERROR_UNKNOWN_LIST 1009
#define GFT_ERROR_STATUS_NOT_AVAILABLE 1022
#define GFT_BOARD_GFT1208 1003
#define GFT_SERIAL_SKIPPED 0xFFFFFFFFu
#define GFT_CHANNELS 9
#define GFT_DELAY_CHANNELS 8
#define GFT_STATUS_BLOCK_SIZE 24

typedef uint32_t GftHandle;

/* One entry of the device list; a record's address is what
 * Gft1208DeviceOpen takes. */
typedef struct GftDeviceRecord
{
    uint8_t bus;
    uint8_t logicalDevice;
    uint8_t reserved1[2];
    uint32_t boardType;
    uint32_t serialNumber; /* GFT_SERIAL_SKIPPED: not a device */
    uint8_t reserved2[4];
    const char* hostName; /* may be null */
    uint8_t extra[12];
} GftDeviceRecord;

#ifdef __cplusplus
static_assert(offsetof(GftDeviceRecord, bus) == 0, "bus at 0");
static_assert(offsetof(GftDeviceRecord, logicalDevice) == 1, "logical device at 1");
static_assert(offsetof(GftDeviceRecord, boardType) == 4, "board type at 4");
static_assert(offsetof(GftDeviceRecord, serialNumber) == 8, "serial number at 8");
static_assert(offsetof(GftDeviceRecord, hostName) == 16, "host name at 16");
static_assert(offsetof(GftDeviceRecord, extra) == 24, "extra bytes at 24");
static_assert(sizeof(GftDeviceRecord) == 40, "record stride");
#else
_Static_assert(offsetof(GftDeviceRecord, hostName) == 16, "host name at 16");
_Static_assert(offsetof(GftDeviceRecord, extra) == 24, "extra bytes at 24");
#endif

GFTAPI_EXPORT int32_t Gft1208ApiVersion(int32_t* version, int32_t* revision);
/* The text of a code; scratch may be null. */
GFTAPI_EXPORT const char* GftErrorString(int32_t code, int32_t* scratch);
GFTAPI_EXPORT int32_t Gft1208DeviceList(GftDeviceRecord** list, uint32_t* count, int32_t reserved);
GFTAPI_EXPORT int32_t Gft1208DeviceListFree(GftDeviceRecord* list);
GFTAPI_EXPORT int32_t Gft1208DeviceOpen(const GftDeviceRecord* record, GftHandle* handle);
GFTAPI_EXPORT int32_t Gft1208DeviceClose(GftHandle handle);
GFTAPI_EXPORT int32_t Gft1208Start(GftHandle handle);
GFTAPI_EXPORT int32_t Gft1208Stop(GftHandle handle);
/* Bit i set when output i + 1 fired since the last start. */
GFTAPI_EXPORT int32_t Gft1208CrRead(GftHandle handle, uint16_t* status);
GFTAPI_EXPORT int32_t Gft1208DefaultsRead(GftHandle handle, uint16_t* word);
GFTAPI_EXPORT int32_t Gft1208IsArmed(GftHandle handle, int32_t* armed);
GFTAPI_EXPORT int32_t Gft1208VrRead(GftHandle handle, int32_t* version, int32_t* revision);
/* 24 bytes, little-endian (faults, trigger status, temperature, supplies). */
GFTAPI_EXPORT int32_t Gft1208StatRead(GftHandle handle, uint8_t* block);
/* 0 running, 1 stopped. */
GFTAPI_EXPORT int32_t Gft1208ModeRead(GftHandle handle, int32_t* mode);
GFTAPI_EXPORT int32_t Gft1208ModeWrite(GftHandle handle, int32_t mode);
GFTAPI_EXPORT int32_t Gft1208AmpRead(GftHandle handle, int32_t* millivolts);
GFTAPI_EXPORT int32_t Gft1208AmpWrite(GftHandle handle, int32_t millivolts);
GFTAPI_EXPORT int32_t Gft1208FrequencyRead(GftHandle handle, double* frequency);
GFTAPI_EXPORT int32_t Gft1208FrequencyWrite(GftHandle handle, double frequency);
GFTAPI_EXPORT int32_t Gft1208DelayRead(GftHandle handle, int32_t channel, double* delay);
GFTAPI_EXPORT int32_t Gft1208DelayWrite(GftHandle handle, int32_t channel, double delay);
GFTAPI_EXPORT int32_t Gft1208WidthRead(GftHandle handle, int32_t channel, uint32_t* nanoseconds);
GFTAPI_EXPORT int32_t Gft1208WidthWrite(GftHandle handle, int32_t channel, int32_t nanoseconds);
/* 0 inactive, 1 electrical input, 2 to 7 optical input 2 to 7. */
GFTAPI_EXPORT int32_t Gft1208TrigRead(GftHandle handle, int32_t channel, int32_t* selection);
GFTAPI_EXPORT int32_t Gft1208TrigWrite(GftHandle handle, int32_t channel, int32_t selection);
/* 1 push button, 0 trigger input. */
GFTAPI_EXPORT int32_t Gft1208TrigCmdRead(GftHandle handle, int32_t* value);
GFTAPI_EXPORT int32_t Gft1208TrigCmdWrite(GftHandle handle, int32_t value);
/* 0 local, 1 optical. */
GFTAPI_EXPORT int32_t Gft1208TrigInputRead(GftHandle handle, int32_t* value);
GFTAPI_EXPORT int32_t Gft1208TrigInputWrite(GftHandle handle, int32_t value);
/* 1 single shot, 0 continuous. */
GFTAPI_EXPORT int32_t Gft1208TrigModeRead(GftHandle handle, int32_t* value);
GFTAPI_EXPORT int32_t Gft1208TrigModeWrite(GftHandle handle, int32_t value);
/* 0 T0 output, 1 copy of the trigger input. */
GFTAPI_EXPORT int32_t Gft1208TrigOutputRead(GftHandle handle, int32_t* value);
GFTAPI_EXPORT int32_t Gft1208TrigOutputWrite(GftHandle handle, int32_t value);
/* 1 internal, 0 external. */
GFTAPI_EXPORT int32_t Gft1208TrigSourceRead(GftHandle handle, int32_t* value);
GFTAPI_EXPORT int32_t Gft1208TrigSourceWrite(GftHandle handle, int32_t value);

#ifdef __cplusplus
}
#endif

#endif
