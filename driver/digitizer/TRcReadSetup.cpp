#include "TRcReadSetup.h"

#include "DDrStatus.h"
#include "TRcAcqSetup.h"
#include "TRcDescBoardA.h"
#include "UTlAttrList.h"

#include <string>

namespace {

// The acquisition modes the descriptor's tables know.
constexpr uint32_t ReadLastAcqMode = 31;

const char* const ReadModeNames[TRcReadSetup::NbrReadModes] = {"StdW", "SeqW",      "AvgW",    "GateW",
                                                               "Peak", "ShAvgW",    "SShAvgW", "SSRW",
                                                               "ZsW",  "Histogram", "PeakPic", "SeqRawW"};
const char* const ReadTypeNames[TRcReadSetup::NbrReadTypes] = {"Int8", "Int16", "Int32", "Real64", "RawData"};

int32_t ReadFirstAvailable(const bool* available, int32_t number)
{
    for (int32_t index = 0; index < number; ++index) {
        if (available[index]) {
            return index;
        }
    }
    return 0;
}

} // namespace

TRcReadSetup::TRcReadSetup(UTlAttrList& attrList, const TRcDescBoardA& boardDesc, const TRcAcqSetup& acqSetup,
                           const Visibility& visibility)
    : m_attrList(attrList), m_boardDesc(boardDesc), m_acqSetup(acqSetup),
      m_availReadModes("m_availReadModes", MvAttrAccessReadOnly, MvAttrCategoryInstrument,
                       MvAttrVisibilityPrivate, 0, "availReadModes")
{
    for (int32_t mode = 0; mode < NbrReadModes; ++mode) {
        const std::string internal = "m_availReadTypes" + std::to_string(mode);
        const std::string client = std::string("availReadType") + ReadModeNames[mode];
        m_availReadTypes[static_cast<size_t>(mode)] = std::make_unique<UTlAttrCoherentEnum>(
            internal.c_str(), MvAttrAccessReadOnly, MvAttrCategoryInstrument, MvAttrVisibilityPrivate, 0,
            client.c_str());
    }
    Update();
    if (visibility.GetLevel() == Visibility::Publish) {
        try {
            m_attrList.AddAttribute(&m_availReadModes);
            for (const auto& types : m_availReadTypes) {
                m_attrList.AddAttribute(types.get());
            }
        } catch (...) {
            // No destructor runs for a setup whose construction threw.
            RemoveAttributes();
            throw;
        }
    }
}

TRcReadSetup::~TRcReadSetup()
{
    RemoveAttributes();
}

void TRcReadSetup::RemoveAttributes()
{
    for (const auto& types : m_availReadTypes) {
        m_attrList.RemoveAttribute(types.get());
    }
    m_attrList.RemoveAttribute(&m_availReadModes);
}

DDrStatus TRcReadSetup::Update()
{
    const TRcDescBoardA::AcqMode acqMode = m_acqSetup.GetAcqMode(UTlVar::Status::Coherent);
    for (int32_t mode = 0; mode < NbrReadModes; ++mode) {
        auto& types = m_typeAvailable[static_cast<size_t>(mode)];
        const bool supported = m_boardDesc.GetReadModeSupported(acqMode, mode);
        bool anyType = false;
        for (int32_t type = 0; type < NbrReadTypes; ++type) {
            types[static_cast<size_t>(type)] = m_boardDesc.GetReadTypeSupported(acqMode, mode, type);
            anyType = anyType || types[static_cast<size_t>(type)];
        }
        m_modeAvailable[static_cast<size_t>(mode)] = supported && anyType;
        m_availReadTypes[static_cast<size_t>(mode)]->Init(ReadFirstAvailable(types.data(), NbrReadTypes),
                                                          NbrReadTypes, false, ReadTypeNames, types.data(),
                                                          nullptr);
    }
    m_availReadModes.Init(0, NbrReadModes, false, ReadModeNames, m_modeAvailable.data(), nullptr);
    return DDrStatus();
}

bool TRcReadSetup::IsSupported(const MvReadDataMode& mode, const MvReadType& type) const
{
    const TRcDescBoardA::AcqMode acqMode = m_acqSetup.GetAcqMode(UTlVar::Status::Saved);
    if (static_cast<uint32_t>(type) >= NbrReadTypes || static_cast<uint32_t>(mode) >= NbrReadModes ||
        static_cast<uint32_t>(acqMode) > ReadLastAcqMode) {
        return false;
    }
    return m_boardDesc.GetReadTypeSupported(acqMode, mode, type);
}
