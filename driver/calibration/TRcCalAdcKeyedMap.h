#pragma once

#include "DDrStatus.h"
#include "TRcCal.h"
#include "TRcCalAdcIndex.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalFlags.h"
#include "TRcCalPartList.h"
#include "TRcCalSeqSetup.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcChanConf.h"
#include "TRcDescBoardA.h"
#include "UTlLogFile.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

// What the ADC and input-bias maps share: one calibrator per input,
// impedance class, path, bandwidth limit, full scale and delay case, made
// when a step, a file or a look-up first names it; cleared, listed, saved
// and loaded entry by entry in key order.
template <class Calibrator> class TRcCalAdcKeyedMap : public TRcCal
{
public:
    TRcCalAdcKeyedMap(const TRcCal::Id& id, const TRcDescBoardA& boardDesc)
        : TRcCal(id), m_boardDesc(boardDesc)
    {}
    TRcCalAdcKeyedMap(const TRcCalAdcKeyedMap&) = delete;
    TRcCalAdcKeyedMap& operator=(const TRcCalAdcKeyedMap&) = delete;

    // A fast calibration clears the step configuration's values, any other
    // the whole step calibrator.
    void CalClear(TRcCalibratorMeasuresA& measures, const TRcCalFlags& flags,
                  const TRcCalSeqSetup& setup) override
    {
        TRcChanConf conf;
        Calibrator* calibrator = StepCalibrator(measures, setup, conf);
        if (calibrator == nullptr)
            return;
        if (flags.GetType() == FastType)
            calibrator->ClearFast(conf);
        else
            calibrator->Clear();
    }

    void CalCsvOutput(const TRcLUVSetup& setup, UTlLogFile& logFile) override
    {
        for (const auto& [index, calibrator] : m_entries) {
            std::string columns;
            std::string lines;
            calibrator->GetCSVInfo(index.BuildCsvInfo(setup, columns), lines);
            logFile.Append(lines.c_str());
        }
    }

    // Per calibrator in key order: the map's id, the key, the calibrator's
    // block, the map's id. A key that a load would refuse (a test read may
    // name any full scale) is left out: it would make the whole file
    // unloadable. So is an entry with nothing to save (a setting only
    // looked up) when the calibrator's loader would take the closing id for
    // a record of its own, as it does where the map's id is also one of its
    // tags.
    DDrStatus CalSaveTo(TRcCalBinFileBufferOut& buffer) const override
    {
        DDrStatus result;
        for (const auto& [index, calibrator] : m_entries) {
            if (!index.IsStorable(m_boardDesc.GetNbrPath()))
                continue;
            // Written in place and taken back when left out: a buffer of
            // its own per entry would cost a whole file's first capacity.
            const uint32_t entryStart = buffer.GetLength();
            buffer.PutChar(static_cast<signed char>(id));
            const DDrStatus key = index.CalSaveTo(buffer);
            const uint32_t blockStart = buffer.GetLength();
            result.KeepWorse(calibrator->CalSaveTo(buffer));
            if (buffer.GetLength() == blockStart && TakesIdForRecord(index)) {
                buffer.Truncate(entryStart);
                continue;
            }
            result.KeepWorse(key);
            buffer.PutChar(static_cast<signed char>(id));
        }
        return result;
    }

    // Entries while the next byte is the map's id; a key out of its ranges
    // ends the load as a corrupted file before any calibrator is touched.
    // Kept values hold every entry the map had.
    DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& buffer) override
    {
        if (buffer.IsKeptValues())
            m_entries.clear();
        DDrStatus result;
        while (GoesOn(result) && IsMyId(buffer)) {
            signed char tag = 0;
            result.KeepWorse(buffer.Get_s8(&tag));
            TRcCalAdcIndex index;
            result.KeepWorse(index.CalLoadFrom(buffer, m_boardDesc.GetNbrPath()));
            if (!GoesOn(result))
                break;
            Calibrator* calibrator = GetCalVal(index);
            calibrator->Clear();
            result.KeepWorse(calibrator->CalLoadFrom(buffer));
            result.KeepWorse(buffer.Get_s8(&tag));
        }
        return result;
    }

    // Null when the key has no calibrator.
    Calibrator* Get(const TRcCalAdcIndex& index) const
    {
        const auto entry = m_entries.find(index);
        return entry != m_entries.end() ? entry->second.get() : nullptr;
    }

    // Made when the key has none, and listed only once made: an entry left
    // empty by a making that ran out of memory would be read by the save,
    // the clearing and the listing.
    Calibrator* GetCalVal(const TRcCalAdcIndex& index)
    {
        auto entry = m_entries.find(index);
        if (entry == m_entries.end())
            entry = m_entries.emplace(index, NewCalibrator(index)).first;
        return entry->second.get();
    }

protected:
    virtual std::unique_ptr<Calibrator> NewCalibrator(const TRcCalAdcIndex& index) const = 0;

    // 2 to the board's data bits.
    int32_t AdcCodes() const
    {
        return static_cast<int32_t>(std::lround(std::pow(2.0, m_boardDesc.GetNbrOfDataBits())));
    }

    // The step's key and its calibrator; null without a channel.
    Calibrator* StepCalibrator(TRcCalibratorMeasuresA& measures, const TRcCalSeqSetup& setup,
                               TRcChanConf& conf)
    {
        const TRcChanDesc* chanDesc = measures.GetDigChanDesc(setup.Get_s32(TRcCalSeqSetupItem::AttrChannel));
        if (chanDesc == nullptr)
            return nullptr;
        conf = measures.GetChanConfCal(*chanDesc);
        return GetCalVal(TRcCalAdcIndex(setup, conf.delayCase));
    }

    const TRcDescBoardA& m_boardDesc;

private:
    static constexpr int32_t FastType = 4;

    static bool GoesOn(const DDrStatus& status) { return status.GetSeverity() < 2; }

    // Whether a calibrator of the key, finding right after the key the id
    // that closes the entry and the separator after the map, reads the id.
    bool TakesIdForRecord(const TRcCalAdcIndex& index) const
    {
        const unsigned char closing[] = {static_cast<unsigned char>(id), TRcCalPartList::Separator};
        TRcCalBinFileBufferIn in(closing, sizeof closing);
        NewCalibrator(index)->CalLoadFrom(in);
        return in.GetPosition() != 0;
    }

    std::map<TRcCalAdcIndex, std::unique_ptr<Calibrator>> m_entries;
};
