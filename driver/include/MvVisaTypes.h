/* Fixed-width types of the C interface, in the VISA style.
 *
 * Every exported signature and every record that crosses the library
 * boundary uses these types, so the layout is the same on 32-bit and 64-bit
 * machines: a ViInt32 is 32 bits wherever the library is built. */
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef int8_t ViInt8;
typedef uint8_t ViUInt8;
typedef int16_t ViInt16;
typedef uint16_t ViUInt16;
typedef int32_t ViInt32;
typedef uint32_t ViUInt32;
typedef int64_t ViInt64;
typedef uint64_t ViUInt64;
typedef float ViReal32;
typedef double ViReal64;

typedef char ViChar;
typedef unsigned char ViByte;
typedef ViUInt16 ViBoolean;

typedef ViInt32 ViStatus;
typedef ViUInt32 ViObject;
typedef ViObject ViSession;
typedef ViUInt32 ViAttr;

typedef ViChar* ViString;
typedef const ViChar* ViConstString;
typedef ViString ViRsrc;
typedef ViConstString ViConstRsrc;
typedef ViByte* ViBuf;
typedef const ViByte* ViConstBuf;
typedef void* ViAddr;

typedef ViInt8* ViPInt8;
typedef ViUInt8* ViPUInt8;
typedef ViInt16* ViPInt16;
typedef ViUInt16* ViPUInt16;
typedef ViInt32* ViPInt32;
typedef ViUInt32* ViPUInt32;
typedef ViInt64* ViPInt64;
typedef ViUInt64* ViPUInt64;
typedef ViReal32* ViPReal32;
typedef ViReal64* ViPReal64;
typedef ViChar* ViPChar;
typedef ViByte* ViPByte;
typedef ViBoolean* ViPBoolean;
typedef ViStatus* ViPStatus;
typedef ViSession* ViPSession;
typedef ViAttr* ViPAttr;
typedef ViAddr* ViPAddr;

#define VI_TRUE ((ViBoolean)1)
#define VI_FALSE ((ViBoolean)0)
#define VI_NULL 0
