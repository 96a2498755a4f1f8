#pragma once

#include "DDrStatus.h"
#include "TRcBoard.h"
#include "TRcCalAdcMap.h"
#include "TRcCalInfo.h"
#include "TRcCalPartList.h"
#include "TRcCalTemperatureCache.h"
#include "TRcChanConf.h"
#include "TRcDesc.h"

#include <cstdint>
#include <string>

class TRcCalBinFileBufferIn;
class TRcCalBinFileBufferOut;
class TRcChanDesc;

// The calibration accessors that the boards of the KX823 and KX858 families
// answer alike on either synchronisation bus (Base, a board of the bus):
// the time and temperature of the last calibration of a channel's setting
// kept by the board's ADC map, the calibration buffer written and read by
// the board's part list, and the board temperature a calibration takes.
template <class Base> class TRcBoardCalAccessors : public Base
{
public:
    using Base::Base;

    DDrStatus CalLoadFromBuffer(TRcCalBinFileBufferIn& buffer) override
    {
        return this->GetCalPartList().CalLoadFrom(buffer);
    }
    DDrStatus CalSaveToBuffer(TRcCalBinFileBufferOut& buffer) override
    {
        return this->GetCalPartList().CalSaveTo(buffer);
    }
    int64_t GetLastCalTimeStamp(const TRcChanConf& conf) const override
    {
        const TRcChanDesc* channel = CalibratedChannel(conf);
        return channel != nullptr ? TRcCalInfo::Seconds(GetCalAdc()->GetLastCalTimeStamp(*channel, conf)) : 0;
    }
    std::string GetLastCalTimeStampString(const TRcChanConf& conf) const override
    {
        const TRcChanDesc* channel = CalibratedChannel(conf);
        return channel != nullptr ? GetCalAdc()->GetLastCalTimeStampString(*channel, conf) : std::string();
    }
    double GetLastCalTemperature(const TRcChanConf& conf) const override
    {
        const TRcChanDesc* channel = CalibratedChannel(conf);
        return channel != nullptr ? GetCalAdc()->GetLastCalTemperature(*channel, conf) : 0.0;
    }

    // The board's calibrations of its converters' amplitudes; null before
    // composition.
    virtual TRcCalAdcMap* GetCalAdc() const = 0;

protected:
    // The main board's temperature for a calibration of the type, through
    // the cache of the automatic calibrations.
    double ReadTemperature(int32_t calType)
    {
        return m_temperature.Get(
            calType, [this] { return static_cast<double>(this->GetTemperature(TRcBoard::TempMainBoard)); });
    }

private:
    // The ADC map keeps the time and temperature of the calibration of a
    // channel's user setting; a configuration of no digital channel has none.
    const TRcChanDesc* CalibratedChannel(const TRcChanConf& conf) const
    {
        return GetCalAdc() != nullptr && conf.intChan >= 0 &&
                       conf.intChan < this->GetTRcDesc().GetNbrOfDigChannels()
                   ? this->GetDigChanDesc(conf.intChan)
                   : nullptr;
    }

    TRcCalTemperatureCache m_temperature;
};
