#pragma once

#include "WdmTypes.h"

// The extension of each device object, zero-filled at creation. The
// request gate near the end refuses requests once the device stops or goes
// away, lets the stop wait for those still running and wakes their sleeps
// (removingEvent, set while the gate is closed). dpcCauses holds the causes
// the interrupt routine handed to the deferred procedure that it has not yet
// served, claimedIntrpt the armed causes it claimed for the waits that
// armed them, until those waits end. listMutex keeps the one list buffer to
// one list at a time. dmaFree, signalled while no DMA read runs, keeps the
// DMA fields and the bridge's channel to one read; a fast mutex would hold
// the read at APC_LEVEL, where it may not flush the deferred procedures
// after a time-out. powerLock guards devicePower, deviceInitialized and
// deviceNeedReinit: the requests of any thread read them to refuse data
// requests, while IOCTL_INIT, a close, the power requests and the
// plug-and-play queries on other threads set or read them. IOCTL_INIT names
// intrptReg holding both powerLock, under which requests ask whether it is
// named, and the interrupt's lock, under which the interrupt routine and the
// waits use it; a start and a stop set it with no request in flight and the
// interrupt disconnected. The last fields
// hand the descriptor chain of a DMA read from the adapter's callback to the
// read and count the callbacks still owed to reads that gave up waiting.
struct KMoDeviceExtension
{
    PDEVICE_OBJECT physicalDevObject;
    PDEVICE_OBJECT deviceObject;
    PDEVICE_OBJECT lowerDevObject;
    UNICODE_STRING interfaceName;
    BOOLEAN deviceStarted;
    BOOLEAN deviceInitialized;
    LONG openCount;
    FAST_MUTEX openMutex;
    BOOLEAN deviceNeedReinit;
    LONG devicePower;
    KSPIN_LOCK powerLock;
    ULONGLONG controlAddr;
    PUCHAR controlBase;
    ULONGLONG controlSize;
    ULONGLONG directAddr;
    PUCHAR directBase;
    ULONGLONG directSize;
    ULONG busNumber;
    ULONG slotNumber;
    volatile ULONG* intrptReg;
    CHAR locationText[50];
    ULONG deviceId;
    ULONG bridgeType;
    BOOLEAN directInBar1;
    BOOLEAN dmaTimedOut;
    ULONG intrptLevel;
    ULONG intrptVector;
    LONG intrptMode;
    KIRQL intrptIrql;
    KAFFINITY intrptAffinity;
    PKINTERRUPT intrptObject;
    KEVENT dmaDoneEvent;
    KEVENT acqEndEvent;
    KEVENT procEndEvent;
    volatile ULONG armedIntrpt;
    volatile ULONG claimedIntrpt;
    volatile LONG dpcCauses;
    PDMA_ADAPTER dmaAdapterP;
    ULONG nbrMapRegisters;
    ULONG dmaLocalAddr;
    PMDL dmaMdl;
    PSCATTER_GATHER_LIST dmaSgList;
    PVOID dmaVirtAddr;
    ULONG dmaLength;
    KEVENT dmaFree;
    ULONG descBlockSize;
    PVOID descBlockVirt;
    ULONGLONG descBlockPhys;
    BUS_INTERFACE_STANDARD busInterface;
    PULONG listBuffer;
    FAST_MUTEX listMutex;
    KSPIN_LOCK requestLock;
    LONG requestsInFlight;
    BOOLEAN acceptingRequests;
    KEVENT requestsDrained;
    KEVENT removingEvent;
    KSPIN_LOCK dmaChainLock;
    ULONG dmaChainSerial;
    KEVENT dmaChainWritten;
    ULONG dmaChainsOwed;
};
