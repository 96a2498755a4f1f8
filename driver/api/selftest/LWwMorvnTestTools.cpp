#include "LWwMorvnTestTools.h"

#include <cxxabi.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iostream>
#include <vector>

#include "DDrIOInterface.h"
#include "DDrModelList.h"
#include "DDrStatus.h"
#include "MvAttributes.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MvDrvD1Service.h"
#include "MvDrvGeneric.h"
#include "MvReadTypes.h"
#include "MvStatusCodes.h"
#include "UTlFunc.h"
#include "UTlMutex.h"
#include "UTlMutexLocker.h"

namespace lww_morvn_test_tools {

// The library's one mutex of the self-tests, made when the library is
// loaded.
UTlMutex s_initMutex;

constexpr const char* SimOpenOptions = "simulate=1,CalSim=1,Cal=0,NoSleep=1";
constexpr int32_t LastMode = 20;
constexpr int32_t MezzanineMode = 10;
constexpr int32_t NbrReadModes = 12;
constexpr int32_t NbrDataTypes = 5;
constexpr size_t MaxReadModes = 13;
constexpr size_t MaxDataTypes = 6;
constexpr int32_t PollTimes = 999;
constexpr int32_t PollMicroseconds = 500;
constexpr int32_t ReadSamples = 1024;
constexpr size_t ReadArrayBytes = 50000;
constexpr int32_t SegDescBytes = 1600;
constexpr size_t DataDescBytes = 64;

constexpr const char* ReadTypeLists[NbrReadModes] = {
    "availReadTypeStdW", "availReadTypeSeqW",      "availReadTypeAvgW",    "availReadTypeGateW",
    "availReadTypePeak", "availReadTypeShAvgW",    "availReadTypeSShAvgW", "availReadTypeSSRW",
    "availReadTypeZsW",  "availReadTypeHistogram", "availReadTypePeakPic", "availReadTypeSeqRawW"};

bool IsOneOf(const std::string& model, std::initializer_list<const char*> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char* name) { return model == name; });
}

// The values an enumerated attribute offers: the range table's entries up to
// its end marker, at most `limit`. Null when the table is refused.
std::vector<int32_t> Offered(bool& result, uint32_t instrId, const char* name, size_t limit,
                             const std::string& description, int32_t mode, std::ostream& out, int32_t& status)
{
    IviRangeTable table{};
    status = Morvn_getAttributeRangeTable(instrId, 0, name, &table);
    LWwMorvnTestTools::CheckForMode(result, status, {VI_SUCCESS}, name, description, mode, out);
    std::vector<int32_t> values;
    if (status < 0 || table.rangeValues == nullptr) {
        return values;
    }
    for (const IviRangeTableEntry* entry = table.rangeValues;
         entry->cmdString != IVI_RANGE_TABLE_END_STRING && values.size() < limit; ++entry) {
        values.push_back(static_cast<int32_t>(entry->discreteOrMinValue));
    }
    return values;
}

bool Contains(const std::vector<int32_t>& values, int32_t value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

// A callback that throws has given up as one answering non-zero has: the
// exception is the host's and leaves neither the report nor the library (a
// report that ends hands its last piece over from a destructor). The end of
// the host's thread inside the callback goes on to the thread's start: kept,
// it would abort the host.
bool Accepted(LWwMorvnTestTools::LogCallback callback, const char* text)
{
    try {
        return callback(text) == 0;
    } catch (const abi::__forced_unwind&) {
        throw;
    } catch (...) {
        return false;
    }
}

} // namespace lww_morvn_test_tools

namespace lww = lww_morvn_test_tools;

LWwMorvnTestTools::CallbackBuf::CallbackBuf(LogCallback callback) : m_callback(callback)
{
    setp(m_buffer, m_buffer + PutArea);
}

LWwMorvnTestTools::CallbackBuf::~CallbackBuf()
{
    if (m_callback != nullptr) {
        call_back(pptr());
    }
}

int LWwMorvnTestTools::CallbackBuf::call_back(char* end)
{
    // The refused piece stays in the area: handing it over again, as the
    // destructor would, gives the host a line twice after it asked to stop.
    if (m_refused) {
        return -1;
    }
    if (end == pbase()) {
        return 0;
    }
    *end = '\0';
    if (m_callback != nullptr) {
        // Refused until the callback returns: a thread that ends inside it
        // leaves the report, whose end on its way out hands nothing over.
        m_refused = true;
        if (!lww::Accepted(m_callback, pbase())) {
            return -1;
        }
        m_refused = false;
    }
    setp(m_buffer, m_buffer + PutArea);
    return 0;
}

int LWwMorvnTestTools::CallbackBuf::sync()
{
    return call_back(pptr());
}

// The character that does not fit goes into the spare byte after the put
// area, so a piece holds 255 characters.
LWwMorvnTestTools::CallbackBuf::int_type LWwMorvnTestTools::CallbackBuf::overflow(int_type character)
{
    char* end = pptr();
    if (!traits_type::eq_int_type(character, traits_type::eof())) {
        *end = traits_type::to_char_type(character);
        ++end;
    }
    if (call_back(end) != 0) {
        return traits_type::eof();
    }
    return traits_type::eq_int_type(character, traits_type::eof()) ? traits_type::not_eof(character)
                                                                   : character;
}

LWwMorvnTestTools::Report::Report(LogCallback callback)
    : m_buffer(callback != nullptr ? std::make_unique<CallbackBuf>(callback) : nullptr),
      m_stream(m_buffer != nullptr ? static_cast<std::streambuf*>(m_buffer.get()) : std::cout.rdbuf())
{}

// The last piece may end the host's thread inside its callback: that
// unwinding must go on out of the end of the report.
LWwMorvnTestTools::Report::~Report() noexcept(false)
{
    m_stream.flush();
}

bool LWwMorvnTestTools::Check(bool& result, int32_t status, int32_t expected, const char* operation,
                              std::ostream& out)
{
    if (status == expected) {
        out << "PASS: " << operation << " Status -> '" << DDrStatus::GetStatusString(expected) << "'"
            << std::endl;
        return result;
    }
    out << "FAIL: " << operation << " Status -> '" << DDrStatus::GetStatusString(status) << "' (expected '"
        << DDrStatus::GetStatusString(expected) << "')" << std::endl;
    result = false;
    return result;
}

bool LWwMorvnTestTools::Check(bool& result, int32_t status, int32_t expected, const char* operation,
                              const std::string& description, std::ostream& out)
{
    return CheckForMode(result, status, Expected{expected}, operation, description, NoMode, out);
}

bool LWwMorvnTestTools::Check(bool& result, int32_t status, const Expected& expected, const char* operation,
                              const std::string& description, std::ostream& out)
{
    return CheckForMode(result, status, expected, operation, description, NoMode, out);
}

bool LWwMorvnTestTools::CheckForMode(bool& result, int32_t status, const Expected& expected,
                                     const char* /*operation*/, const std::string& description, int32_t mode,
                                     std::ostream& out)
{
    if (expected.count(status) != 0) {
        return result;
    }
    return Fail(result, status, expected, description,
                mode == NoMode ? std::string() : "Mode:" + std::to_string(mode) + " ", out);
}

bool LWwMorvnTestTools::CheckForReadData(bool& result, int32_t status, const Expected& expected,
                                         const char* /*operation*/, const std::string& description,
                                         int32_t acqMode, int32_t readMode, int32_t dataType,
                                         std::ostream& out)
{
    if (expected.count(status) != 0) {
        return result;
    }
    std::string modes;
    const std::pair<const char*, int32_t> numbers[] = {
        {"Acq Mode:", acqMode}, {"Read Mode:", readMode}, {"Data Type:", dataType}};
    for (const auto& [label, number] : numbers) {
        if (number != NoMode) {
            modes += label + std::to_string(number) + " ";
        }
    }
    return Fail(result, status, expected, description, modes, out);
}

bool LWwMorvnTestTools::Fail(bool& result, int32_t status, const Expected& expected,
                             const std::string& description, const std::string& modes, std::ostream& out)
{
    out << "FAIL: " << description << " " << modes << "Status: '" << DDrStatus::GetStatusString(status)
        << "' (expected ";
    const char* separator = "";
    for (const int32_t code : expected) {
        out << separator << "'" << DDrStatus::GetStatusString(code) << "'";
        separator = ", ";
    }
    out << ")" << std::endl;
    result = false;
    return result;
}

std::list<std::string> LWwMorvnTestTools::GetList(const std::string& text)
{
    return UTlFunc::GetList(text, ",");
}

bool LWwMorvnTestTools::SkipOption(const std::string& option)
{
    return option == "FPGA1M";
}

bool LWwMorvnTestTools::SkipModel(const std::string& /*model*/, uint32_t modelIndex)
{
    return DDrModelList::GetModel(modelIndex).selfTestClass == 0;
}

UTlMutex& LWwMorvnTestTools::InitMutex()
{
    return lww::s_initMutex;
}

int32_t LWwMorvnTestTools::Result(bool result)
{
    return result ? VI_SUCCESS : MORVANE_ERROR_UNKNOWN_ERROR;
}

bool LWwMorvnTestTools::TestInstrument(bool& result, uint32_t instrId, const std::string& description,
                                       bool verbose, std::ostream& out)
{
    char name[256] = {};
    ViInt32 serial = 0;
    ViInt32 bus = 0;
    ViInt32 slot = 0;
    Check(result, Morvn_getInstrumentData(instrId, name, &serial, &bus, &slot), VI_SUCCESS,
          "getInstrumentData", description, out);
    const std::string model(name);
    if (verbose) {
        out << "Testing " << description << std::endl;
    }
    Check(result, Morvn_reset(instrId), VI_SUCCESS, "reset", description, out);
    ViInt32 devType = 0;
    Check(result, Morvn_getDevType(instrId, &devType), VI_SUCCESS, "getDevType", description, out);
    if (devType != 1 && devType != 3) {
        return CheckForMode(result, Morvn_calibrateEx(instrId, 0, 0, 0), {VI_SUCCESS}, "calibrateEx",
                            description, 0, out);
    }
    Check(result, MorvnD1_configMemory(instrId, lww::ReadSamples, 1),
          {VI_SUCCESS, MORVANE_WARN_SETUP_ADAPTED}, "configMemory", description, out);
    bool calibrated = false;
    for (int32_t mode = 0; mode <= lww::LastMode; ++mode) {
        TestMode(result, instrId, description, model, mode, calibrated, out);
    }
    return result;
}

bool LWwMorvnTestTools::TestMode(bool& result, uint32_t instrId, const std::string& description,
                                 const std::string& model, int32_t mode, bool& calibrated, std::ostream& out)
{
    const ViStatus configured = MorvnD1_configMode(instrId, mode, 0, 0);
    CheckForMode(result, configured, {VI_SUCCESS, MORVANE_WARN_SETUP_ADAPTED}, "configMode", description,
                 mode, out);
    ViInt32 readMode = -1;
    ViInt32 modifier = 0;
    ViInt32 flags = 0;
    MorvnD1_getMode(instrId, &readMode, &modifier, &flags);
    if (configured != VI_SUCCESS && (configured != MORVANE_WARN_SETUP_ADAPTED || readMode != mode)) {
        return result;
    }
    ViStatus calibration = VI_SUCCESS;
    if (!calibrated) {
        calibration = MorvnD1_calibrateEx(instrId, 0, 0, 0);
    } else {
        calibration = MorvnD1_calibrateEx(instrId, 4, 0, 0);
        if (calibration == MORVANE_ERROR_NOT_SUPPORTED) {
            calibration = MorvnD1_calibrateEx(instrId, 3, 0, 0);
        }
    }
    if (mode == lww::MezzanineMode) {
        return CheckForMode(result, calibration, {MORVANE_ERROR_MEZZIO_IN_USE}, "calibrateEx", description,
                            mode, out);
    }
    CheckForMode(result, calibration, {VI_SUCCESS}, "calibrateEx", description, mode, out);
    if (lww::IsOneOf(model, {"HQ860", "HQ836", "HQ810", "HQ896"}) && (mode == 3 || mode == 5 || mode == 7)) {
        return result;
    }
    const ViStatus acquired = MorvnD1_acquire(instrId);
    CheckForMode(result, acquired, {VI_SUCCESS, MORVANE_ERROR_INCOMPATIBLE_MODE}, "acquire", description,
                 mode, out);
    if (acquired == MORVANE_ERROR_INCOMPATIBLE_MODE) {
        return result;
    }
    Expected forced{VI_SUCCESS, MORVANE_ERROR_INSTRUMENT_STOPPED};
    if (mode != 0) {
        forced.insert(MORVANE_ERROR_NOT_SUPPORTED);
    }
    CheckForMode(result, MorvnD1_forceTrig(instrId), forced, "forceTrig", description, mode, out);
    ViBoolean done = VI_FALSE;
    ViStatus polled = VI_SUCCESS;
    for (int32_t poll = 0; poll < lww::PollTimes && done == VI_FALSE; ++poll) {
        DDrIOInterface::SleepAWhile(lww::PollMicroseconds);
        polled = MorvnD1_acqDone(instrId, &done);
    }
    CheckForMode(result, polled, {VI_SUCCESS}, "acqDone", description, mode, out);
    if (done == VI_FALSE) {
        out << "# Acquisition timeout; sending 'stopAcquisition()'" << std::endl;
        CheckForMode(result, MorvnD1_stopAcquisition(instrId), {VI_SUCCESS}, "stopAcquisition", description,
                     mode, out);
    }
    if (lww::IsOneOf(model, {"HQ863", "HQ363"}) && mode == 3) {
        return result;
    }
    TestReads(result, instrId, description, mode, out);
    calibrated = true;
    return result;
}

void LWwMorvnTestTools::TestReads(bool& result, uint32_t instrId, const std::string& description,
                                  int32_t mode, std::ostream& out)
{
    int32_t status = VI_SUCCESS;
    const std::vector<int32_t> readModes =
        lww::Offered(result, instrId, "availReadModes", lww::MaxReadModes, description, mode, out, status);
    if (status < 0) {
        return;
    }
    // The array's start moves up to a multiple of 8, its size shrinks by as
    // much.
    std::vector<uint8_t> array(lww::ReadArrayBytes);
    const size_t shift = (8 - reinterpret_cast<uintptr_t>(array.data()) % 8) % 8;
    MvReadParameters request{};
    request.firstSegment = 0;
    request.nbrSegments = 1;
    request.firstSample = 0;
    request.nbrSamplesPerSeg = lww::ReadSamples;
    request.segmentOffset = lww::ReadSamples;
    request.dataArraySize = static_cast<ViInt32>(lww::ReadArrayBytes - shift);
    request.segDescArraySize = lww::SegDescBytes;
    MvDataDescriptor dataDescriptor{};
    static_assert(sizeof dataDescriptor == lww::DataDescBytes);
    std::array<uint8_t, lww::SegDescBytes> segments{};
    for (int32_t readMode = 0; readMode < lww::NbrReadModes; ++readMode) {
        const std::vector<int32_t> types = lww::Offered(result, instrId, lww::ReadTypeLists[readMode],
                                                        lww::MaxDataTypes, description, mode, out, status);
        if (status < 0) {
            continue;
        }
        const bool modeOffered = lww::Contains(readModes, readMode);
        for (int32_t dataType = 0; dataType < lww::NbrDataTypes; ++dataType) {
            request.dataType = static_cast<MvReadType>(dataType);
            request.readMode = static_cast<MvReadDataMode>(readMode);
            const Expected expected = !modeOffered
                                          ? Expected{MORVANE_ERROR_NOT_SUPPORTED, MORVANE_ERROR_READMODE}
                                      : lww::Contains(types, dataType) ? Expected{VI_SUCCESS}
                                                                       : Expected{MORVANE_ERROR_DATATYPE};
            const ViStatus read = MorvnD1_readData(instrId, 1, &request, array.data() + shift,
                                                   &dataDescriptor, segments.data());
            CheckForReadData(result, read, expected, "readData", description, mode, readMode, dataType, out);
        }
    }
}

bool LWwMorvnTestTools::TestModel(bool& result, const std::string& options, const std::string& model,
                                  bool verbose, std::ostream& out)
{
    const std::string description = model + " " + options;
    ViSession instrId = static_cast<ViSession>(-1);
    ViStatus opened = VI_SUCCESS;
    {
        const UTlMutexLocker lock(&InitMutex());
        Check(result, Morvn_setSimulationOptions(options.c_str()), VI_SUCCESS, "setSimulationOptions",
              description, out);
        const std::string resource = "PCI::" + model;
        opened = Morvn_InitWithOptions(resource.c_str(), VI_FALSE, VI_FALSE, lww::SimOpenOptions, &instrId);
        Check(result, opened, VI_SUCCESS, "InitWithOptions", description, out);
    }
    if (opened == VI_SUCCESS) {
        ViInt32 simulated = -1;
        Check(result, Morvn_getInstrumentInfo(instrId, "ISSIMULATED", &simulated), VI_SUCCESS,
              "getInstrumentInfo", description, out);
        if (simulated != 1) {
            out << "FAIL: " << description << " -> 'ISSIMULATED' did not return '1'" << std::endl;
            result = false;
        }
        TestInstrument(result, instrId, description, verbose, out);
    }
    ViStatus closed = VI_SUCCESS;
    {
        const UTlMutexLocker lock(&InitMutex());
        closed = Morvn_close(instrId);
    }
    return Check(result, closed, VI_SUCCESS, "close", description, out);
}

bool LWwMorvnTestTools::TestModelAndOneOption(bool& result, const std::string& model, bool verbose,
                                              const std::string& option, std::ostream& out)
{
    TestModel(result, option, model, verbose, out);
    if (result) {
        out << "PASS: " << model << " " << option << " simulated successfully" << std::endl;
    }
    return result;
}

bool LWwMorvnTestTools::TestModelAndAllOptions(bool& result, const std::string& model, bool verbose,
                                               std::ostream& out)
{
    TestModel(result, "", model, verbose, out);
    char names[4096] = {};
    const ViStatus listed = Morvn_getModelOptions(model.c_str(), names, sizeof names);
    Check(result, listed, VI_SUCCESS, "getModelOptions", model, out);
    if (listed == MORVANE_ERROR_INSTRUMENT_NOT_FOUND) {
        return result;
    }
    TestModel(result, names, model, verbose, out);
    const std::list<std::string> options = GetList(names);
    if (options.size() > 1) {
        for (const std::string& option : options) {
            if (!SkipOption(option)) {
                TestModel(result, option, model, verbose, out);
            }
        }
    }
    if (result) {
        out << "PASS: " << model << " simulated successfully" << std::endl;
    }
    return result;
}
