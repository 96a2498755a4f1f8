#include "TRcDDrMemoryA.h"

#include "DDrCalProgress.h"
#include "DDrDevice.h"
#include "HW_Control.h"
#include "MvStatusCodes.h"
#include "TRcCalPartList.h"
#include "UTlAttrList.h"
#include "UTlLogFile.h"

#include <algorithm>
#include <climits>
#include <initializer_list>

namespace {

const char* DDrMemoryPrefix(TRcDDrMemoryA::ControllerPosition position)
{
    return position == TRcDDrMemoryA::PositionAB ? "ddrMemA_B " : "ddrMemC_D ";
}

int32_t DDrMemoryAttrNumber(const HW_Control* control, TRcDDrMemoryA::ControllerPosition position)
{
    const uint32_t board = control != nullptr ? static_cast<uint32_t>(control->GetBoardId()) : 0;
    return static_cast<int32_t>(static_cast<uint32_t>(position) + (board << 24));
}

std::string DDrMemoryDescription(TRcDDrMemoryA::ControllerPosition position, const char* text)
{
    return std::string(DDrMemoryPrefix(position)) + text;
}

} // namespace

TRcDDrMemoryA::TRcDDrMemoryA(DDrPartList& parts, UTlAttrList& attrs, HW_Control* control,
                             const ControllerPosition& position)
    : TRcPart(parts, "TRcDDrMemoryA", 0, 0, 0, 0, 0, IdDDrMemory0 + static_cast<int32_t>(position)),
      TRcCal(static_cast<TRcCal::Id>(IdDDrMemory00 + static_cast<int32_t>(position))), m_position(position),
      m_attrList(&attrs),
      m_selfCheckStatus("m_selfCheckStatus", MvAttrAccessReadWrite, MvAttrCategoryInternal,
                        MvAttrVisibilityPrivate, DDrMemoryAttrNumber(control, position),
                        DDrMemoryDescription(position, "InitSelfTest Status").c_str()),
      m_control(control),
      m_xBigStep(0, "m_xBigStep", MvAttrAccessReadWrite, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
                 DDrMemoryAttrNumber(control, position), DDrMemoryDescription(position, "X BigStep").c_str()),
      m_yBigStep(0, "m_yBigStep", MvAttrAccessReadWrite, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
                 DDrMemoryAttrNumber(control, position), DDrMemoryDescription(position, "Y BigStep").c_str()),
      m_xFineStep(0, "m_xFineStep", MvAttrAccessReadWrite, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
                  DDrMemoryAttrNumber(control, position),
                  DDrMemoryDescription(position, "X FineStep").c_str()),
      m_yFineStep(0, "m_yFineStep", MvAttrAccessReadWrite, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
                  DDrMemoryAttrNumber(control, position),
                  DDrMemoryDescription(position, "Y FineStep").c_str()),
      m_xCalWindow(-1, "m_xCalWindow", MvAttrAccessReadWrite, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
                   DDrMemoryAttrNumber(control, position),
                   DDrMemoryDescription(position, "X (EXT) CalWindow").c_str()),
      m_yCalWindow(-1, "m_yCalWindow", MvAttrAccessReadWrite, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
                   DDrMemoryAttrNumber(control, position),
                   DDrMemoryDescription(position, "Y (SMP) CalWindow").c_str()),
      m_xStart(0, "m_xStart", MvAttrAccessReadWrite, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
               DDrMemoryAttrNumber(control, position), DDrMemoryDescription(position, "X Min").c_str()),
      m_xEnd(0, "m_xEnd", MvAttrAccessReadWrite, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
             DDrMemoryAttrNumber(control, position), DDrMemoryDescription(position, "X Max").c_str()),
      m_yStart(0, "m_yStart", MvAttrAccessReadWrite, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
               DDrMemoryAttrNumber(control, position), DDrMemoryDescription(position, "Y Min").c_str()),
      m_yEnd(0, "m_yEnd", MvAttrAccessReadWrite, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
             DDrMemoryAttrNumber(control, position), DDrMemoryDescription(position, "Y Max").c_str()),
      m_searchSelfTestType("m_selfTestType", MvAttrAccessReadWrite, MvAttrCategoryInternal,
                           MvAttrVisibilityPrivate, DDrMemoryAttrNumber(control, position),
                           DDrMemoryDescription(position, "CalSelfTest Type").c_str()),
      m_finalSelfTestType("m_selfTestType", MvAttrAccessReadWrite, MvAttrCategoryInternal,
                          MvAttrVisibilityPrivate, DDrMemoryAttrNumber(control, position),
                          DDrMemoryDescription(position, "FinalCalSelfTest Type").c_str()),
      m_errorTolerance(0, "m_errorTolerance", MvAttrAccessReadWrite, MvAttrCategoryInternal,
                       MvAttrVisibilityPrivate, DDrMemoryAttrNumber(control, position),
                       DDrMemoryDescription(position, "ErrorTolerance").c_str()),
      m_x(0, "m_x", MvAttrAccessReadOnly, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
          DDrMemoryAttrNumber(control, position), DDrMemoryDescription(position, "pos X").c_str()),
      m_y(0, "m_y", MvAttrAccessReadOnly, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
          DDrMemoryAttrNumber(control, position), DDrMemoryDescription(position, "pos Y").c_str())
{
    m_selfCheckStatus.Init(4, "Invalid", "Failed", "Success_CalNotSupported", "Success");
    m_searchSelfTestType.Init(2, "Short", "Long");
    m_finalSelfTestType.Init(2, "Short", "Long");
    SetFinalSelfTestType(Long);
    try {
        for (UTlAttrA* attribute : std::initializer_list<UTlAttrA*>{
                 &m_x, &m_y, &m_xBigStep, &m_yBigStep, &m_xFineStep, &m_yFineStep, &m_xCalWindow,
                 &m_yCalWindow, &m_xStart, &m_yStart, &m_xEnd, &m_yEnd, &m_searchSelfTestType,
                 &m_finalSelfTestType, &m_errorTolerance, &m_selfCheckStatus}) {
            m_attrList->AddAttribute(attribute);
        }
    } catch (...) {
        // No destructor runs for a memory whose construction threw.
        RemoveAttributes();
        throw;
    }
}

TRcDDrMemoryA::~TRcDDrMemoryA()
{
    RemoveAttributes();
    if (m_calParts != nullptr && m_calParts->Get(TRcCal::GetId()) == this) {
        m_calParts->Remove(this);
    }
}

DDrStatus TRcDDrMemoryA::Power(HW_ListExec&, const PowerState&)
{
    return DDrStatus();
}

DDrStatus TRcDDrMemoryA::Init(HW_ListExec&)
{
    return DDrStatus();
}

DDrStatus TRcDDrMemoryA::DeviceIO(DDrPartIO&)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcDDrMemoryA::GetRegisters(std::list<HW_RegisterA*>&)
{
    return DDrStatus();
}

bool TRcDDrMemoryA::Move(int32_t dx, int32_t dy)
{
    SetPosition(static_cast<int32_t>(static_cast<int64_t>(m_x.Get()) + dx),
                static_cast<int32_t>(static_cast<int64_t>(m_y.Get()) + dy));
    return true;
}

bool TRcDDrMemoryA::IsCalibrateCancel(DDrCalProgress& progress, TRcCalStatus& status)
{
    if (!progress.IsCalibrateCancel()) {
        return false;
    }
    status.Set(TRcCalStatus::CalCancelled);
    return true;
}

bool TRcDDrMemoryA::CancelledBeforeStart(DDrCalProgress& progress, TRcCalStatus& result)
{
    if (!progress.IsCalibrateCancel()) {
        return false;
    }
    result |= DDrStatus(MORVANE_ERROR_OPERATION_CANCELLED);
    return true;
}

const char* TRcDDrMemoryA::GetPositionName() const
{
    return m_position == PositionAB ? "DDR Memory Controller A_B" : "DDR Memory Controller C_D";
}

void TRcDDrMemoryA::RemoveAttributes()
{
    for (UTlAttrA* attribute : std::initializer_list<UTlAttrA*>{
             &m_x, &m_y, &m_xBigStep, &m_yBigStep, &m_xFineStep, &m_yFineStep, &m_xCalWindow, &m_yCalWindow,
             &m_xStart, &m_xEnd, &m_yStart, &m_yEnd, &m_finalSelfTestType, &m_searchSelfTestType,
             &m_errorTolerance, &m_selfCheckStatus}) {
        m_attrList->RemoveAttribute(attribute);
    }
}

void TRcDDrMemoryA::EnterCalList(TRcCalPartList& calParts)
{
    m_calParts = &calParts;
    calParts.Add(this);
}

int32_t TRcDDrMemoryA::AttrNumber() const
{
    return DDrMemoryAttrNumber(m_control, m_position);
}

std::string TRcDDrMemoryA::Description(const std::string& text) const
{
    return DDrMemoryDescription(m_position, text.c_str());
}

void TRcDDrMemoryA::SetLong(UTlAttrLong& attribute, int32_t value)
{
    attribute.Set(value, UTlAttrA::Consistency::SetOnly);
}

void TRcDDrMemoryA::SetSelfCheckStatus(SelfCheckStatus status)
{
    m_selfCheckStatus.Set(status, UTlAttrA::Consistency::UpdateAttribute);
}

void TRcDDrMemoryA::SetFinalSelfTestType(SelfTestType type)
{
    m_finalSelfTestType.Set(type, UTlAttrA::Consistency::UpdateAttribute);
}

int32_t TRcDDrMemoryA::Distance(int64_t to, int64_t from)
{
    return static_cast<int32_t>(std::clamp<int64_t>(to - from, INT32_MIN, INT32_MAX));
}

void TRcDDrMemoryA::SetPosition(int32_t x, int32_t y)
{
    SetLong(m_x, x);
    SetLong(m_y, y);
}

bool TRcDDrMemoryA::IsSimulated() const
{
    if (m_control == nullptr) {
        return false;
    }
    const auto* device = dynamic_cast<const DDrDevice*>(&m_control->GetDevice());
    return device != nullptr && device->IsSimulated();
}

bool TRcDDrMemoryA::ErrorsInsideTolerance(int32_t errorsA, int32_t errorsB) const
{
    const int32_t tolerance = m_errorTolerance.Get();
    return errorsA >= 0 && errorsA <= tolerance && errorsB >= 0 && errorsB <= tolerance;
}

void TRcDDrMemoryA::ErrorsOnSelfTestFinal(bool log, UTlLogFile& logFile, int32_t& errorsA, int32_t& errorsB)
{
    if (GetFinalSelfTestType() == Long) {
        if (log) {
            logFile.Printf("\tFound a correct zone at pos X = %d, Y = %d. Now confirm measures with a long "
                           "test.\r\n",
                           GetX(), GetY());
        }
        ErrorsOnSelfTest(Long, log, logFile, errorsA, errorsB);
        return;
    }
    if (log) {
        logFile.Printf("\tFound a correct zone at pos X = %d, Y = %d. Now confirm measures 3x with short "
                       "test.\r\n",
                       GetX(), GetY());
    }
    errorsA = 0;
    errorsB = 0;
    for (int32_t test = 0; test < 3 && ErrorsInsideTolerance(errorsA, errorsB); ++test) {
        ErrorsOnSelfTest(Short, log, logFile, errorsA, errorsB);
    }
}

int32_t TRcDDrMemoryA::SelfTestErrors(uint32_t state, uint32_t count)
{
    if (SelfTestRunning(state)) {
        return -2;
    }
    if (SelfTestNotCompleted(state)) {
        return -1;
    }
    return static_cast<int32_t>(count);
}

void TRcDDrMemoryA::LogTooSmallWindow(UTlLogFile& logFile, const TRcCalStatus& stepStatus, int32_t width,
                                      int32_t height) const
{
    logFile.Printf(
        "%s, %s, DCM calibration found too small ranges Width = %d, Height = %d (expected Width >= "
        "%d, Height >= %d).\r\n",
        stepStatus.GetString().c_str(), GetPositionName(), width, height, MinimalValidXRange,
        MinimalValidYRange);
}

void TRcDDrMemoryA::LogFinalCheck(UTlLogFile& logFile, bool good) const
{
    logFile.Printf("\tFinal Memory Check at pos X = %d, Y = %d -> %s.\r\n", GetX(), GetY(),
                   good ? "Success" : "FAILED");
}

void TRcDDrMemoryA::LogCalibrated(UTlLogFile& logFile, const TRcCalStatus& stepStatus, int32_t initialX,
                                  int32_t initialY, int32_t width, int32_t height) const
{
    logFile.Printf(
        "%s, %s, DCM Initial values were X = %d, Y = %d. Now calibrated values are X = %d, Y = %d, "
        "with a window of Width = %d, Height = %d. \r\n",
        stepStatus.GetString().c_str(), GetPositionName(), initialX, initialY, GetX(), GetY(), width, height);
}

void TRcDDrMemoryA::LogNoPosition(UTlLogFile& logFile, const TRcCalStatus& stepStatus) const
{
    logFile.Printf("%s, %s, did not find a correct DCM phase position. The DDr memory may not work as "
                   "expected.\r\n",
                   stepStatus.GetString().c_str(), GetPositionName());
}

void TRcDDrMemoryA::LogSkip(UTlLogFile& logFile, bool verbose) const
{
    if (!verbose) {
        return;
    }
    if (GetSelfCheckStatus() == SelfCheckSuccessCalNotSupported) {
        logFile.Append("\tSelftest at Init saw a version of DDr FPGA wich don't support calibration, skip "
                       "it.\r\n");
    } else {
        logFile.Append("\tSelftest at Init was failed, skip calibration.\r\n");
    }
}
