#include "DTmSupportSetupTDC.h"

#include "DDrStatus.h"
#include "DTmDesc.h"
#include "DTmParametersTDC.h"
#include "MvStatusCodes.h"
#include "UTlAttrList.h"
#include "UTlFunc.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr UTlAttrA::Consistency Requested = UTlAttrA::Consistency::SetOnly;
constexpr MvAttrAccess RW = MvAttrAccessReadWrite;
constexpr MvAttrCategory Instrument = MvAttrCategoryInstrument;
constexpr int32_t StartCountMax = 512;
constexpr int32_t ClockOutputMax = 0xFFFF;

const char* const CorrectNames[DTmSupportSetupTDC::NbrCorrections] = {
    "m_attrCorrect0",  "m_attrCorrect1",  "m_attrCorrect2", "m_attrCorrect3", "m_attrCorrect4",
    "m_attrCorrect5",  "m_attrCorrect6",  "m_attrCorrect7", "m_attrCorrect8", "m_attrCorrect9",
    "m_attrCorrect10", "m_attrCorrect11", "m_attrCorrect12"};
const char* const CorrectAliases[DTmSupportSetupTDC::NbrCorrections] = {
    "Correct0", "Correct1", "Correct2", "Correct3",  "Correct4",  "Correct5", "Correct6",
    "Correct7", "Correct8", "Correct9", "Correct10", "Correct11", "Correct12"};

template <size_t N> constexpr std::array<bool, N> FlagsOf(std::initializer_list<int32_t> codes)
{
    std::array<bool, N> flags{};
    for (int32_t code : codes) {
        flags[static_cast<size_t>(code)] = true;
    }
    return flags;
}

constexpr std::array<const char*, DTmSupportSetupTDC::NbrAuxSignals> AuxNames()
{
    std::array<const char*, DTmSupportSetupTDC::NbrAuxSignals> names{};
    names.fill("");
    names[0] = "Disabled";
    names[1] = "BankSwitch";
    names[2] = "Marker";
    names[16] = "ARM";
    names[17] = "END";
    names[32] = "LVTTLLowLevel";
    names[33] = "LVTTLHighLevel";
    names[34] = "Clock";
    names[48] = "RDYSignal";
    return names;
}

// The veto signal's mode number and inversion.
struct VetoMode
{
    int32_t mode;
    bool inverted;
};
constexpr VetoMode VetoModes[DTmSupportSetupTDC::NbrVetoSignals] = {
    {0, false}, {1, false}, {2, false}, {1, true}, {2, true}};

} // namespace

const char* const DTmSupportSetupTDC::nameTestingPP[2] = {"Disable", "Enable"};
const char* const DTmSupportSetupTDC::nameAcqTypePP[NbrAcqTypes] = {"AcqCalibration", "AcqStandard",
                                                                    "AcqTimeOfFlight"};
const uint32_t DTmSupportSetupTDC::modeAcqTypeP[NbrAcqTypes] = {DTmDesc::AcqCalibration, DTmDesc::AcqStandard,
                                                                DTmDesc::AcqTimeOfFlight};
const char* const DTmSupportSetupTDC::nameTimeoutModePP[2] = {"StartOnArmed", "StartOnHit"};
const char* const DTmSupportSetupTDC::nameClockRefPP[2] = {"External", "Internal"};
const char* const DTmSupportSetupTDC::nameAuxTermPP[2] = {"1M", "50"};
const char* const DTmSupportSetupTDC::nameVetoSignalPP[NbrVetoSignals] = {
    "DisabledVeto", "NormalVeto", "SwitchVeto", "InvertedVeto", "InvertedSwitchVeto"};
const std::array<const char*, DTmSupportSetupTDC::NbrAuxSignals> DTmSupportSetupTDC::nameAuxSignalPP =
    AuxNames();
const std::array<bool, DTmSupportSetupTDC::NbrAuxSignals> DTmSupportSetupTDC::availAuxSignalJR576P =
    FlagsOf<NbrAuxSignals>({0, 1, 2, 32, 33, 34});
const std::array<bool, DTmSupportSetupTDC::NbrAuxSignals> DTmSupportSetupTDC::availAuxSignalJR59xP =
    FlagsOf<NbrAuxSignals>({0, 16, 17, 48});

DTmSupportSetupTDC::DTmSupportSetupTDC(UTlAttrList& attributes, const DTmDesc& desc)
    : DTmSupportSetupA(attributes, desc),
      m_attrTestTrigger("m_attrTestTrigger", RW, Instrument, MvAttrVisibilityPublic, 0, "tcTestTrigger"),
      m_attrStartCount("m_attrStartCount", RW, Instrument, MvAttrVisibilityPublic, 0, "tcStartCount"),
      m_attrAcqType("m_attrAcqType", RW, Instrument, MvAttrVisibilityPrivate, 0, "tcAcqType"),
      m_attrTimeout("m_attrTimeout", RW, Instrument, MvAttrVisibilityPublic, 0, "tcTimeout"),
      m_attrTimeoutMode("m_attrTimeoutMode", RW, Instrument, MvAttrVisibilityPublic, 0, "tcTimeoutMode"),
      m_attrClockRef("m_attrClockRef", RW, Instrument, MvAttrVisibilityPublic, 0, "ckReference"),
      m_attrAux1Signal("m_attrAux1Signal", RW, Instrument, MvAttrVisibilityPublic, 0, "tcAux1Signal"),
      m_attrAux2Signal("m_attrAux2Signal", RW, Instrument, MvAttrVisibilityPublic, 0, "tcAux2Signal"),
      m_attrAux1Term("m_attrAux1Term", RW, Instrument, MvAttrVisibilityPublic, 0, "tcAux1Impedance"),
      m_attrAux2Term("m_attrAux2Term", RW, Instrument, MvAttrVisibilityPublic, 0, "tcAux2Impedance"),
      m_attrVetoSignal("m_attrVetoSignal", RW, Instrument, MvAttrVisibilityPublic, 0, "tcVetoSignal"),
      m_attrAux1Debug("m_attrAux1Debug", RW, Instrument, MvAttrVisibilityPublic, 0, "tcAux1Debug"),
      m_attrAux2Debug("m_attrAux2Debug", RW, Instrument, MvAttrVisibilityPublic, 0, "tcAux2Debug"),
      m_attrClockOutput("m_attrClockOutput", RW, Instrument, MvAttrVisibilityPublic, 0, "ckOutput")
{
    const bool jr576 = desc.GetDTmModelId() == DTmDesc::ModelJR576;
    m_attrTestTrigger.Init(0, 2, true, nameTestingPP, m_availBoth.data(), nullptr);
    m_attrStartCount.Init(jr576 ? 0 : 1, 0, StartCountMax, 1);
    uint32_t supported = 0;
    uint32_t defaults = 0;
    desc.GetModeAcqSupported(&supported);
    desc.GetModeAcqDefault(&defaults);
    int32_t defaultType = 0;
    for (int32_t type = 0; type < NbrAcqTypes; ++type) {
        m_availAcqType[type] = (supported & modeAcqTypeP[type]) != 0;
        if ((defaults & modeAcqTypeP[type]) != 0) {
            defaultType = type;
        }
    }
    m_attrAcqType.Init(defaultType, NbrAcqTypes, true, nameAcqTypePP, m_availAcqType.data(), nullptr);
    m_attrTimeout.Init(0.0, 0.0, TimeoutMax);
    m_attrTimeoutMode.Init(0, 2, true, nameTimeoutModePP, m_availBoth.data(), nullptr);
    m_attrClockRef.Init(1, 2, true, nameClockRefPP, m_availBoth.data(), nullptr);
    m_availAuxSignal = jr576 ? availAuxSignalJR576P : availAuxSignalJR59xP;
    m_attrAux1Signal.Init(0, NbrAuxSignals, true, nameAuxSignalPP.data(), m_availAuxSignal.data(), nullptr);
    m_attrAux2Signal.Init(0, NbrAuxSignals, true, nameAuxSignalPP.data(), m_availAuxSignal.data(), nullptr);
    m_attrAux1Term.Init(0, 2, true, nameAuxTermPP, m_availBoth.data(), nullptr);
    m_attrAux2Term.Init(0, 2, true, nameAuxTermPP, m_availBoth.data(), nullptr);
    m_availVeto = {true, true, jr576, true, jr576};
    m_attrVetoSignal.Init(0, NbrVetoSignals, true, nameVetoSignalPP, m_availVeto.data(), nullptr);
    m_attrAux1Debug.Init(-1, -1, 7, 1);
    m_attrAux2Debug.Init(-1, -1, 7, 1);
    m_attrClockOutput.Init(0, 0, ClockOutputMax, 1);
    for (int32_t index = 0; index < NbrCorrections; ++index) {
        m_attrCorrect[index] = std::make_unique<UTlAttrCoherentLong>(
            CorrectNames[index], RW, Instrument, MvAttrVisibilityPublic, 0, CorrectAliases[index]);
    }
    InitCorrections();
    m_published = {&m_attrTestTrigger, &m_attrStartCount, &m_attrAcqType,    &m_attrTimeout,
                   &m_attrTimeoutMode, &m_attrClockRef,   &m_attrAux1Signal, &m_attrAux2Signal,
                   &m_attrAux1Term,    &m_attrAux2Term,   &m_attrVetoSignal, &m_attrClockOutput};
    for (size_t index = 0; index < m_attrCorrect.size(); ++index) {
        m_published[NbrPublished - NbrCorrections + index] = m_attrCorrect[index].get();
    }
    m_attributes.AddAttributes(m_published);
}

DTmSupportSetupTDC::~DTmSupportSetupTDC()
{
    m_attributes.RemoveAttributes(m_published);
}

void DTmSupportSetupTDC::InitCorrections()
{
    for (int32_t index = 0; index < NbrCorrections; ++index) {
        m_attrCorrect[index]->Init(m_desc.GetCorrection(index), 0, 255, 1);
    }
}

template <typename Visit> void DTmSupportSetupTDC::ForEachAttribute(Visit visit)
{
    for (UTlAttrCoherentA* attribute : std::initializer_list<UTlAttrCoherentA*>{
             &m_attrTestTrigger, &m_attrStartCount, &m_attrAcqType, &m_attrTimeout, &m_attrTimeoutMode,
             &m_attrClockRef, &m_attrAux1Signal, &m_attrAux2Signal, &m_attrAux1Term, &m_attrAux2Term,
             &m_attrVetoSignal, &m_attrAux1Debug, &m_attrAux2Debug, &m_attrClockOutput}) {
        visit(*attribute);
    }
    for (const auto& correct : m_attrCorrect) {
        visit(static_cast<UTlAttrCoherentA&>(*correct));
    }
}

void DTmSupportSetupTDC::BackAnnotate()
{
    ForEachAttribute([](UTlAttrCoherentA& attribute) { attribute.BackAnnotate(); });
}

void DTmSupportSetupTDC::SaveSetup()
{
    ForEachAttribute([](UTlAttrCoherentA& attribute) { attribute.SaveParam(); });
}

DDrStatus DTmSupportSetupTDC::Update()
{
    m_attrTestTrigger.Update();
    m_attrStartCount.Update();
    const int32_t current = m_attrStartCount.Get();
    int32_t replacement = 1;
    switch (m_desc.GetDTmModelId()) {
    case DTmDesc::ModelJR576:
        replacement = 0;
        break;
    case DTmDesc::ModelJR598:
        replacement = current == 1 ? 1 : 64;
        break;
    case DTmDesc::ModelJR596:
        replacement = current == 1 ? 1 : StartCountMax;
        break;
    default:
        break;
    }
    // The model's count is in force at once: left as the request alone, the
    // load that follows took the count asked (a JR576 asked for 1 loaded a
    // single start) and only a later, unrelated update put the model's in.
    m_attrStartCount.Set(replacement, Requested);
    m_attrStartCount.Update();
    for (UTlAttrCoherentA* attribute : std::initializer_list<UTlAttrCoherentA*>{
             &m_attrAcqType, &m_attrTimeout, &m_attrTimeoutMode, &m_attrClockRef, &m_attrAux1Signal,
             &m_attrAux2Signal, &m_attrAux1Term, &m_attrAux2Term, &m_attrVetoSignal, &m_attrAux1Debug,
             &m_attrAux2Debug, &m_attrClockOutput}) {
        attribute->Update();
    }
    for (const auto& correct : m_attrCorrect) {
        correct->Update();
    }
    return DDrStatus();
}

int32_t DTmSupportSetupTDC::MakeParameters(DTmParametersTDC* p)
{
    if (p == nullptr) {
        return 0;
    }
    p->startCountFlag = m_attrStartCount.Get() != 1 ? 1 : 0;
    p->testTrigger = m_attrTestTrigger.Get() != 0 ? 1 : 0;
    const int32_t acqType = std::clamp(m_attrAcqType.Get(), 0, NbrAcqTypes - 1);
    p->acqMode = static_cast<int32_t>(modeAcqTypeP[acqType]);
    // Divided as to nearest: the caller's rounding mode took a whole number
    // of ticks one below (4.02 us as 133 ticks rounding downward).
    p->timeoutTicks =
        static_cast<int64_t>(std::trunc(UTlFunc::QuotientToNearest(m_attrTimeout.Get(), TickSeconds)));
    p->timeoutMode = m_attrTimeoutMode.Get();
    p->clockReference = m_attrClockRef.Get();
    p->aux1Signal = m_attrAux1Signal.Get();
    p->aux2Signal = m_attrAux2Signal.Get();
    p->aux1Config = m_attrAux1Term.Get();
    p->aux2Config = m_attrAux2Term.Get();
    p->aux1Debug = m_attrAux1Debug.Get();
    p->aux2Debug = m_attrAux2Debug.Get();
    if (p->aux1Signal == SignalClock) {
        p->aux1Config |= m_attrClockOutput.Get() << 8;
    }
    if (p->aux2Signal == SignalClock) {
        p->aux2Config |= m_attrClockOutput.Get() << 8;
    }
    const VetoMode veto = VetoModes[std::clamp(m_attrVetoSignal.Get(), 0, NbrVetoSignals - 1)];
    p->vetoMode = static_cast<int32_t>(static_cast<uint32_t>(veto.mode) | (veto.inverted ? 0x80000000u : 0u));
    const bool calibration = static_cast<uint32_t>(p->acqMode) == DTmDesc::AcqCalibration;
    for (int32_t index = 0; index < NbrCorrections; ++index) {
        p->corrections[index] = calibration ? 0 : m_attrCorrect[index]->Get();
    }
    return 0;
}

UTlAttrA& DTmSupportSetupTDC::Correct(int32_t index)
{
    return *m_attrCorrect[index >= 1 && index <= 12 ? index : 0];
}

UTlAttrCoherentEnum* DTmSupportSetupTDC::SignalOf(int32_t connector)
{
    return connector == 1 ? &m_attrAux1Signal : connector == 2 ? &m_attrAux2Signal : nullptr;
}

UTlAttrCoherentEnum* DTmSupportSetupTDC::TermOf(int32_t connector)
{
    return connector == 1 ? &m_attrAux1Term : connector == 2 ? &m_attrAux2Term : nullptr;
}

DDrStatus DTmSupportSetupTDC::ConfigControlIO(int32_t connector, int32_t signal, int32_t qualifier1, double)
{
    if (connector == 13) {
        m_attrVetoSignal.Set(signal, Requested);
        return DDrStatus();
    }
    UTlAttrCoherentEnum* const signalAttribute = SignalOf(connector);
    if (signalAttribute == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    signalAttribute->Set(signal, Requested);
    TermOf(connector)->Set(qualifier1 & 1, Requested);
    if (signal == SignalClock) {
        m_attrClockOutput.Set((qualifier1 >> 8) & 0xFFFF, Requested);
    }
    return DDrStatus();
}

DDrStatus DTmSupportSetupTDC::GetControlIO(int32_t connector, int32_t* signal, int32_t* qualifier1,
                                           double* qualifier2)
{
    int32_t signalValue = 0;
    int32_t qualifier = 0;
    if (connector == 13) {
        signalValue = m_attrVetoSignal.Get();
    } else if (UTlAttrCoherentEnum* const signalAttribute = SignalOf(connector)) {
        signalValue = signalAttribute->Get();
        qualifier = TermOf(connector)->Get() | m_attrClockOutput.Get() << 8;
    } else {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    if (signal != nullptr) {
        *signal = signalValue;
    }
    if (qualifier1 != nullptr) {
        *qualifier1 = qualifier;
    }
    if (qualifier2 != nullptr) {
        *qualifier2 = 0.0;
    }
    return DDrStatus();
}
