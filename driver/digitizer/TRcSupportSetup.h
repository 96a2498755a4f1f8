#pragma once

#include "TRcSupportControlIO.h"
#include "UTlAttrCoherentEnum.h"
#include "UTlSetupBase.h"

#include <array>
#include <cstdint>
#include <memory>

class TRcDescBoardA;
class TRcDescSupportA;
class UTlAttrList;

// The support functions of one module: the data rate of its optical data
// link and one setup per control I/O connector its support descriptor
// announces (connectors 1 to 18). The support and board parts read the
// coherent values when they code the hardware.
class TRcSupportSetup : public UTlSetupBase
{
public:
    // The data rate of the optical link's transmitter.
    enum OdlTxBitRateType : int32_t
    {
        OdlNone = 0,
        Odl4_25G = 1,
        Odl3_125G = 2,
        Odl2_5G = 3,
        Odl2_125G = 4,
        Odl1_0625G = 5,
        OdlDDR2_533M = 6,
        OdlDDR2_666M = 7,
    };
    static constexpr int32_t NbrOdlRates = 8;
    static constexpr int32_t NbrControlIOs = 19;
    static constexpr int32_t ControlIOTrigOut = 9;
    static constexpr int32_t ControlIOPxiRef10MHz = 11;
    static constexpr int32_t ControlIOPxiStar = 12;

    // Only a setup of the user's with the register flag (the master
    // module's) lists its attributes.
    TRcSupportSetup(UTlAttrList& attrList, const TRcDescBoardA& boardDesc, const TRcDescSupportA& supportDesc,
                    const Visibility& visibility, bool registerAttributes);
    TRcSupportSetup(const TRcSupportSetup&) = delete;
    TRcSupportSetup& operator=(const TRcSupportSetup&) = delete;
    ~TRcSupportSetup() override;

    void BackAnnotate() override;
    void SaveSetup() override;
    // The connectors' statuses merged; the data rate's is dropped.
    DDrStatus Update() override;
    // Nothing without another setup.
    TRcSupportSetup& Copy(const TRcSupportSetup* other);

    // Connectors 1 to 18 that the module has.
    bool ControlIOExists(int32_t index) const;
    // Null for a connector the module does not have.
    TRcSupportControlIO* GetSetupOfControlIO(int32_t index) const;
    int32_t GetControlIOMask() const { return m_controlIOMask; }
    // The trigger output is resynchronised.
    bool GetTrigOutResync() const;
    // The module takes its 10 MHz reference from the PXI system bus.
    bool GetSystemBus10MHz() const;
    OdlTxBitRateType GetOdlTXBitRate() const { return static_cast<OdlTxBitRateType>(m_odlTxBitRate.Get()); }

protected:
    UTlAttrList& m_attrList;
    int32_t m_controlIOMask;
    UTlAttrCoherentEnum m_odlTxBitRate;
    std::array<bool, NbrOdlRates> m_odlAvailable{};
    std::array<std::unique_ptr<TRcSupportControlIO>, NbrControlIOs> m_controlIOs;
};
