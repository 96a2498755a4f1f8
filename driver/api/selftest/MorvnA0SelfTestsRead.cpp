// The self-tests of the read function's argument handling and of the error
// messages, on simulated modules.
#include <cstring>
#include <string>
#include <vector>

#include "LWwMorvnTestTools.h"
#include "MvDrvA0SelfTests.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MvDrvD1Service.h"
#include "MvDrvFrame.h"
#include "MvDrvGeneric.h"
#include "MvReadTypes.h"
#include "MvStatusCodes.h"

using Tools = LWwMorvnTestTools;

namespace self_tests_read {

constexpr const char* ReadText = "readData(instrId, 1, &readParam, dataP, &dataDesc, &segList)";
constexpr ViInt32 Samples = 10000;
constexpr ViInt32 Segments = 3;
constexpr ViInt32 SegDescBytes = 48;
constexpr ViInt32 ImageSegDescBytes = 84;

// Report lines that do not count.
void Line(bool passed, const std::string& passText, const std::string& failText, std::ostream& out)
{
    out << (passed ? "PASS: " + passText : "FAIL: " + failText) << std::endl;
}

// A check of what the module answered: its failure fails the test.
void Checked(bool& result, bool passed, const std::string& passText, const std::string& failText,
             std::ostream& out)
{
    Line(passed, passText, failText, out);
    result = result && passed;
}

ViInt32 Info(bool& result, ViSession instrId, const char* name, const char* text, std::ostream& out)
{
    ViInt32 value = -1;
    Tools::Check(result, MorvnD1_getInstrumentInfo(instrId, name, &value), VI_SUCCESS, text, out);
    return value;
}

// One block of reads into its own array, on channel 1 unless a row says.
class ReadBlock
{
public:
    ReadBlock(bool& result, ViSession instrId, std::ostream& out, MvReadType type, MvReadDataMode mode,
              ViInt32 segDescBytes, size_t arrayBytes)
        : m_result(result), m_instrId(instrId), m_out(out), m_data(arrayBytes)
    {
        m_request.dataType = type;
        m_request.readMode = mode;
        m_request.firstSegment = 0;
        m_request.nbrSegments = Segments;
        m_request.firstSample = 0;
        m_request.nbrSamplesPerSeg = Samples;
        m_request.segmentOffset = Samples;
        m_request.dataArraySize = static_cast<ViInt32>(arrayBytes);
        m_request.segDescArraySize = segDescBytes;
        m_segments.resize(ImageSegDescBytes);
    }

    MvReadParameters& Request() { return m_request; }
    ViInt32 ArrayBytes() const { return static_cast<ViInt32>(m_data.size()); }
    const MvDataDescriptor& Descriptor() const { return m_descriptor; }
    const MvSegmentDescriptorRaw& FirstSegment() const
    {
        static_assert(sizeof(MvSegmentDescriptorRaw) <= ImageSegDescBytes);
        std::memcpy(&m_raw, m_segments.data(), sizeof m_raw);
        return m_raw;
    }

    void Read(ViStatus expected, const char* text = ReadText)
    {
        ReadWith(expected, text, 1, true, true, true);
    }
    void ReadWith(ViStatus expected, const char* text, ViInt32 channel, bool request, bool data,
                  bool descriptor, bool segments = true, ViSession instrId = 0)
    {
        const ViStatus status =
            MorvnD1_readData(instrId != 0 ? instrId : m_instrId, channel, request ? &m_request : nullptr,
                             data ? m_data.data() : nullptr, descriptor ? &m_descriptor : nullptr,
                             segments ? m_segments.data() : nullptr);
        Tools::Check(m_result, status, expected, text, m_out);
    }

private:
    bool& m_result;
    ViSession m_instrId;
    std::ostream& m_out;
    MvReadParameters m_request{};
    MvDataDescriptor m_descriptor{};
    std::vector<uint8_t> m_data;
    std::vector<uint8_t> m_segments;
    mutable MvSegmentDescriptorRaw m_raw{};
};

// The sequence reads adapt a request that runs past the segments.
void AdaptedRows(ReadBlock& block)
{
    block.Request().dataArraySize = block.ArrayBytes();
    block.Request().firstSample = 100;
    block.Read(MORVANE_WARN_READPARA_NBRSAMP_ADAPTED);
    block.Request().firstSample = 0;
    block.Request().firstSegment = 1;
    block.Read(MORVANE_WARN_READPARA_NBRSEG_ADAPTED);
}

void ReadSeq8Bits(bool& result, ViSession instrId, ViInt32 pad, std::ostream& out)
{
    out << "Test 'ReadSeq 8Bits'" << std::endl;
    ReadBlock block(result, instrId, out, ReadInt8, ReadModeSeqW, SegDescBytes, 4 * pad + 40000);
    block.Read(VI_SUCCESS);
    block.Request().dataArraySize = 4 * pad + 39996;
    block.Read(MORVANE_ERROR_BUFFER_OVERFLOW);
    AdaptedRows(block);
}

void ReadSeqReal64(bool& result, ViSession instrId, ViInt32 pad, std::ostream& out)
{
    out << "Test 'ReadSeq Real64'" << std::endl;
    ReadBlock block(result, instrId, out, ReadReal64, ReadModeSeqW, SegDescBytes, 32 * pad + 320000);
    block.Read(VI_SUCCESS);
    block.Request().dataArraySize = 1000;
    block.Read(MORVANE_ERROR_BUFFER_OVERFLOW);
    // Room for less than the three segments of doubles asked for: the read
    // refuses it like any other array too small.
    block.Request().dataArraySize = 8 * block.Request().segmentOffset + 6 * pad + 60000;
    block.Read(MORVANE_ERROR_BUFFER_OVERFLOW);
    AdaptedRows(block);
}

void ReadSeqImage(bool& result, ViSession instrId, ViInt32 pad, MvReadType type, ViInt32 bytesPerSample,
                  std::ostream& out)
{
    out << (type == ReadInt8 ? "Test 'ReadSeqImg 8 Bits'" : "Test 'ReadSeqImg 16 Bits'") << std::endl;
    const ViInt32 bytes = Segments * bytesPerSample * (pad + Samples);
    ReadBlock block(result, instrId, out, type, ReadModeSeqRawW, ImageSegDescBytes, bytes);
    block.Read(VI_SUCCESS);
    Checked(result, block.Descriptor().indexFirstPoint == -1, "dataDesc.indexFirstPoint == -1",
            "dataDesc.indexFirstPoint != -1", out);
    if (type == ReadInt8) {
        Checked(result, block.FirstSegment().actualSegmentSize == pad + Samples,
                "'actualSegmentSize' is equal to 'tbSegmentPad + nbrSamples'",
                "'actualSegmentSize' is different than 'tbSegmentPad + nbrSamples'", out);
    }
    block.Request().dataArraySize = bytes - Segments * bytesPerSample;
    block.Read(MORVANE_ERROR_BUFFER_OVERFLOW);
    block.Request().dataArraySize = block.ArrayBytes();
    block.Request().firstSample = 100;
    block.Read(MORVANE_ERROR_FIRST_SAMPLE);
    block.Request().firstSample = 0;
    block.Request().firstSegment = 1;
    block.Read(MORVANE_ERROR_FIRST_SEG);
    block.Request().firstSegment = 0;
    block.Request().nbrSegments = 4;
    block.Read(MORVANE_ERROR_NBR_SEG);
    block.Request().nbrSegments = Segments;
    block.Request().segDescArraySize = SegDescBytes;
    block.Read(MORVANE_ERROR_SEG_DESC_ARRAY);
    block.Request().segDescArraySize = ImageSegDescBytes;
    block.ReadWith(VI_SUCCESS, "readData(instrId, 1, &readParam, dataP, NULL, &segList)", 1, true, true,
                   false);
    block.ReadWith(MORVANE_ERROR_SEG_DESC_ARRAY, "readData(instrId, 1, &readParam, dataP, &dataDesc, NULL)",
                   1, true, true, true, false);
    try {
        block.ReadWith(VI_ERROR_PARAMETER3, "readData(instrId, 1, NULL, dataP, &dataDesc, &segList)", 1,
                       false, true, true);
    } catch (...) {
        out << "FAIL: readData(instrId, 1, NULL, dataP, &dataDesc, &segList) raised an EXCEPTION -> "
               "(expected "
               "'VI_ERROR_PARAMETER3') "
            << std::endl;
        result = false;
    }
    block.ReadWith(VI_SUCCESS, "readData(instrId, 1, &readParam, NULL, &dataDesc, &segList)", 1, true, false,
                   true);
    block.ReadWith(VI_ERROR_PARAMETER2, "readData(instrId, 0, &readParam, NULL, &dataDesc, &segList)", 0,
                   true, false, true);
    block.ReadWith(VI_ERROR_PARAMETER2, "readData(instrId, 12423432, &readParam, NULL, &dataDesc, &segList)",
                   12423432, true, false, true);
    block.ReadWith(VI_ERROR_PARAMETER1, "readData(-1, 1, &readParam, NULL, &dataDesc, &segList)", 1, true,
                   false, true, true, static_cast<ViSession>(-1));
    block.ReadWith(VI_ERROR_PARAMETER1, "readData(212412441, 1, &readParam, NULL, &dataDesc, &segList)", 1,
                   true, false, true, true, 212412441);
}

void ReadSeqImageReal64(bool& result, ViSession instrId, ViInt32 pad, std::ostream& out)
{
    out << "Test 'ReadSeqImg Real64'" << std::endl;
    ReadBlock block(result, instrId, out, ReadReal64, ReadModeSeqRawW, ImageSegDescBytes, 24 * pad + 240000);
    block.Read(MORVANE_ERROR_DATATYPE);
}

// The "TBNEXTSEGMENTPAD" differs from "TBSEGMENTPAD" after a memory change
// and agrees again once an acquisition ran.
ViInt32 TestSegmentPad(bool& result, ViSession instrId, std::ostream& out)
{
    constexpr const char* NextText = "getInstrumentInfo(instrId, 'TBNEXTSEGMENTPAD', &tbNextSegmentPad)";
    constexpr const char* PadText = "getInstrumentInfo(instrId, 'TBSEGMENTPAD', &tbSegmentPad)";
    Tools::Check(result, MorvnD1_configMemory(instrId, 100, 3), VI_SUCCESS, "configMemory(instrId,100,3)",
                 out);
    out << "Test 'TbSegmentpad'" << std::endl;
    ViInt32 next = Info(result, instrId, "TBNEXTSEGMENTPAD", NextText, out);
    ViInt32 pad = Info(result, instrId, "TBSEGMENTPAD", PadText, out);
    Checked(result, next != pad, "'TBNEXTSEGMENTPAD' is different from 'TBSEGMENTPAD' after 'configMem'",
            "'TBNEXTSEGMENTPAD' is equal 'TBSEGMENTPAD' after 'configMem'", out);
    Tools::Check(result, MorvnD1_configMemory(instrId, Samples, Segments), VI_SUCCESS,
                 "configMemory(instrId,10000,3)", out);
    next = Info(result, instrId, "TBNEXTSEGMENTPAD", NextText, out);
    Tools::Check(result, MorvnD1_acquire(instrId), VI_SUCCESS, "acquire(instrId)", out);
    Tools::Check(result, MorvnD1_waitForEndOfAcquisition(instrId, 10000), VI_SUCCESS,
                 "waitForEndOfAcquisition(instrId, 10000)", out);
    pad = Info(result, instrId, "TBSEGMENTPAD", PadText, out);
    Checked(result, next == pad, "'TBNEXTSEGMENTPAD' is equal to 'TBSEGMENTPAD' after 'acquire'",
            "'TBNEXTSEGMENTPAD' is different than 'TBSEGMENTPAD' after 'acquire'", out);
    return pad;
}

void Terminated(bool terminated, std::ostream& out)
{
    Line(terminated, "String is 'NULL' terminated", "String is NOT 'NULL' terminated", out);
}

void Holds(const char* text, const char* expected, std::ostream& out)
{
    const std::string quoted = std::string("'") + expected + "'";
    Line(std::strcmp(text, expected) == 0, "String is " + quoted, "String is NOT " + quoted, out);
}

} // namespace self_tests_read

// A test that runs out of memory answers so: no exception reaches the C
// caller.
ViStatus MorvnA0_testReadData_LogCb(MvSelfTestLogCallback logCallback)
{
    return MvDrvFrame::Guarded([&]() -> ViStatus {
        Tools::Report report(logCallback);
        std::ostream& out = report.Stream();
        bool result = true;
        ViSession instrId = 0;
        Tools::Check(
            result,
            Morvn_InitWithOptions("PCI::KX858", VI_FALSE, VI_FALSE, "simulate=1,CalSim=1,Cal=0", &instrId),
            VI_SUCCESS, "InitWithOptions('PCI::KX858', 0, 0, 'simulate=1,CalSim=1,Cal=0')", out);
        const ViInt32 pad = self_tests_read::TestSegmentPad(result, instrId, out);
        self_tests_read::ReadSeq8Bits(result, instrId, pad, out);
        self_tests_read::ReadSeqReal64(result, instrId, pad, out);
        self_tests_read::ReadSeqImage(result, instrId, pad, ReadInt8, 1, out);
        self_tests_read::ReadSeqImage(result, instrId, pad, ReadInt16, 2, out);
        self_tests_read::ReadSeqImageReal64(result, instrId, pad, out);
        return Tools::Result(result);
    });
}

ViStatus MorvnA0_testReadData(void)
{
    return MorvnA0_testReadData_LogCb(nullptr);
}

ViStatus MorvnA0_testErrorMessage_LogCb(MvSelfTestLogCallback logCallback)
{
    return MvDrvFrame::Guarded([&]() -> ViStatus {
        constexpr const char* Timeout = "ERROR: Acquisition timeout";
        constexpr const char* Missing =
            "ERROR: File was not found 'CheckIfWeDetectThat\\ThisPathIsInvalid' (No such file or directory)";
        constexpr const char* ConfigText = "DRVR_(ConfigLogicDevice)(instrId, 'BLOCK1DEV1', "
                                           "'CheckIfWeDetectThat\\ThisPathIsInvalid', 0)";
        Tools::Report report(logCallback);
        std::ostream& out = report.Stream();
        bool result = true;
        char text[512] = {};
        Tools::Check(
            result,
            Morvn_errorMessage(static_cast<ViSession>(-1), MORVANE_ERROR_MODULES_NOT_CONTIGUOUS, text, 5),
            MORVANE_ERROR_BUFFER_OVERFLOW,
            "errorMessage(-1, MORVANE_ERROR_MODULES_NOT_CONTIGUOUS, buffer, 5)", out);
        self_tests_read::Terminated(text[4] == '\0', out);
        Tools::Check(
            result,
            Morvn_errorMessage(static_cast<ViSession>(-1), MORVANE_ERROR_ACQ_TIMEOUT, text, sizeof text),
            VI_SUCCESS, "errorMessage(-1, MORVANE_ERROR_ACQ_TIMEOUT, buffer, sizeof(buffer))", out);
        self_tests_read::Holds(text, Timeout, out);
        // The whole message came back: its length is the length of the text.
        const size_t length = std::strlen(text);
        self_tests_read::Line(length == std::strlen(Timeout), "String length is " + std::to_string(length),
                              "String length is " + std::to_string(length) + " (expected " +
                                  std::to_string(std::strlen(Timeout)) + ")",
                              out);
        ViSession instrId = 0;
        Tools::Check(
            result,
            Morvn_InitWithOptions("PCI::KX996", VI_FALSE, VI_FALSE, "simulate=1,CalSim=1,Cal=0", &instrId),
            VI_SUCCESS, "InitWithOptions('PCI::KX996', 0, 0, 'simulate=1,CalSim=1,Cal=0')", out);
        char device[] = "BLOCK1DEV1";
        char path[] = "CheckIfWeDetectThat\\ThisPathIsInvalid";
        ViStatus configured = Morvn_configLogicDevice(instrId, device, path, 0);
        Tools::Check(result, configured, MORVANE_ERROR_FILE_NOT_FOUND, ConfigText, out);
        const ViStatus clipped = Morvn_errorMessage(static_cast<ViSession>(-1), configured, text, 80);
        Tools::Check(result, clipped, clipped, "errorMessage(-1, status, buffer, 80)", out);
        self_tests_read::Terminated(text[79] == '\0', out);
        configured = Morvn_configLogicDevice(instrId, device, path, 0);
        Tools::Check(result, configured, MORVANE_ERROR_FILE_NOT_FOUND, ConfigText, out);
        Tools::Check(result, Morvn_errorMessage(static_cast<ViSession>(-1), configured, text, sizeof text),
                     VI_SUCCESS, "errorMessage(-1, status, buffer, sizeof(buffer))", out);
        self_tests_read::Holds(text, Missing, out);
        return Tools::Result(result);
    });
}

ViStatus MorvnA0_testErrorMessage(void)
{
    return MorvnA0_testErrorMessage_LogCb(nullptr);
}
