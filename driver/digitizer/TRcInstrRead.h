#pragma once

#include <cstdint>

#include "DDrStatus.h"
#include "MvReadTypes.h"
#include "TRcDescBoardA.h"

class TRcBoardRead;
class TRcChanDesc;
class TRcInstrSetup;
class TRcInstrStateMachine;
class TRcReadDataTimer;
class TRcSqnceAddress;
struct TRcChanConf;
struct TRcReadParams;
struct TRcWformAddress;

// The frame of every digitizer read: ReadData runs the steps below in a
// fixed order, each a virtual operation, and times the phases with the
// instrument's read timer. The standard reader fills in the steps; readers
// of other families replace them. A reader keeps no state: the readout
// record and the instrument's address caches carry everything.
class TRcInstrRead
{
public:
    TRcInstrRead() = default;
    TRcInstrRead(const TRcInstrRead&) = delete;
    TRcInstrRead& operator=(const TRcInstrRead&) = delete;
    virtual ~TRcInstrRead();

    virtual DDrStatus ReadData(TRcReadParams& params, TRcReadDataTimer& timer);
    virtual DDrStatus CheckSupported(const TRcChanDesc& channel, const TRcDescBoardA& boardDesc,
                                     const TRcDescBoardA::AcqMode& mode, const MvReadDataMode& readMode,
                                     const MvReadType& readType) const;
    // The older single-waveform read: not offered by the instruments today.
    virtual DDrStatus ReadWform(const TRcInstrSetup& setup, TRcBoardRead* reader, const TRcChanDesc& channel,
                                const TRcChanConf& conf, int32_t segment, int32_t firstSample,
                                int32_t nbrSamples, MvReadType readType, void* data, int32_t* returnedSamples,
                                int32_t* indexFirstPoint, double* horPos, double* sampInterval, double* gain,
                                double* offset, int32_t* timeStampLo, int32_t* timeStampHi,
                                TRcWformAddress& address, TRcReadDataTimer& timer,
                                const TRcInstrStateMachine& stateMachine);
    virtual DDrStatus UpdateSegAddresses(TRcReadParams& params) = 0;
    virtual DDrStatus CheckMemSettings(TRcReadParams& params) = 0;
    virtual DDrStatus CheckFlags(TRcReadParams& params) = 0;
    virtual DDrStatus CheckBuffers(TRcReadParams& params) = 0;
    virtual DDrStatus TransferData(TRcReadParams& params, TRcReadDataTimer& timer) = 0;
    virtual DDrStatus ExitReadData(const TRcReadParams& params, TRcReadDataTimer& timer,
                                   const DDrStatus& status);

    // The older sequence read of the character and real sequence functions;
    // the sequence cache holds the descriptors already.
    DDrStatus ReadSequence(const TRcInstrSetup& setup, TRcBoardRead* reader, const TRcChanDesc& channel,
                           const TRcChanConf& conf, uint32_t firstSegment, uint32_t nbrSegments,
                           int32_t firstSample, int32_t samplesPerSegment, int32_t segmentStride,
                           MvReadType readType, int32_t arraySize, void* data, double* horPos,
                           double* sampInterval, double* gain, double* offset, int32_t* timeStampsLo,
                           int32_t* timeStampsHi, TRcSqnceAddress& address, TRcReadDataTimer& timer,
                           const TRcInstrStateMachine& stateMachine);

    static void InitMvDataDescriptor(MvDataDescriptor* descriptor);
    // Fills the data descriptor of a read whose first valid sample lies at
    // dataPointer.
    static DDrStatus SetDefaultDataDescriptor(const TRcReadParams& params, const void* dataPointer);
    // The checks of the request against a memory of that many samples and
    // segments; adapted values go back into the request.
    static DDrStatus DefaultCheckMemSettings(TRcReadParams& params, int64_t memSamples, int32_t memSegments);
    // Raw samples (8-bit signed up to 8 bits, 16-bit up to 16 and 32-bit
    // above, each signed or not) to gain x raw - offset. Runs in place, from
    // the last element down, the doubles starting at or before the raw
    // samples: the leading raw samples that the first doubles cover are
    // copied aside first.
    static void ExpandToReal64(const void* source, void* destination, double gain, double offset,
                               uint32_t count, int32_t dataBits, bool signedRaw);
    // Unwraps the circular images of consecutive segments (imageBytes each)
    // into linear waveforms of `samples` samples every `stride` samples. The
    // images lie apart from the waveforms or at their start, where the raw
    // transfer leaves them; a waveform never holds more than its image.
    static DDrStatus Circular2Linear(void* destination, const void* source, uint32_t bytesPerSample,
                                     uint32_t segments, uint32_t imageBytes, int32_t stride, int32_t samples,
                                     const int64_t* startIndices);

protected:
    // A step goes on while the merged severity is success or warning.
    static bool GoesOn(const DDrStatus& status);
    // The timebase's loaded sampling interval (0 without a timebase).
    static double LoadedSampInterval(const TRcInstrSetup& setup);
    // The negated loaded "chOffset" of the channel's setup in the setup
    // read from.
    static double ChannelOffsetVolts(const TRcInstrSetup& setup, const TRcChanDesc& channel);
};
