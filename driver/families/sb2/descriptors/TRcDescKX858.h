#pragma once

#include <cstdint>
#include <memory>

#include "TRcDesc.h"

// The descriptor of the digitizers on the second synchronisation bus and of
// their relatives that share the board logic (KX388, KX308, KX858, KX808,
// KX888, the KV3966 front-end variants, KV3066 and the UNQVK tester).
class TRcDescKX858 : public TRcDesc
{
public:
    using WhichBoard = int32_t;
    using WhichDelayConstants = int32_t;
    // 0 the KV3966 front end, 1 the KV3936 front end.
    using WhichKV3966Imp = int32_t;
    // 0 the full bandwidth, 1 limits of 700 MHz, 2 a limit of 200 MHz.
    using WhichKV3966BwLimit = int32_t;

    TRcDescKX858(MvIface iface, MvDevType devType) : TRcDesc(iface, devType) {}

    // The maker the family enters in the descriptor factory.
    static std::unique_ptr<DDrDesc> Make(MvIface iface, MvDevType devType);

    // The base configuration of the model, then the model's own values; a
    // model of another family keeps the base's.
    void BuildConfiguration(const char* serialBegin, int32_t serialNumber, int16_t cpldVersion,
                            const DDrModel& model, const uint8_t* data, const uint16_t* words) override;

    // The count is ignored.
    void BuildNewBoard(WhichBoard which, int32_t combination, int32_t count);
    void BuildNewDelayConstants(WhichDelayConstants which);
    void BuildNewKV3966Frontend(const WhichKV3966Imp& impedance, const WhichKV3966BwLimit& bandwidth,
                                int32_t channels);

private:
    // The KV3966 and KV3936 models, rows 68 to 74.
    void BuildKV3966Row(uint32_t row);
};
