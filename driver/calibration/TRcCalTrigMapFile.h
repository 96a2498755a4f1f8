#pragma once

#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalibratorTrigger.h"
#include "Z_Exception.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>

// The file framing both trigger maps give their entries: per calibrator, in
// key order, the map's identity byte, the key, the calibrator's record and
// the identity again. A load takes entries while the next byte is the
// identity and stops at the first error.
class TRcCalTrigMapFile
{
public:
    template <class Index>
    static DDrStatus Save(TRcCalBinFileBufferOut& buffer, unsigned char id,
                          const std::map<Index, std::unique_ptr<TRcCalibratorTrigger>>& entries)
    {
        DDrStatus result;
        try {
            for (const auto& [index, calibrator] : entries) {
                if (result.GetSeverity() >= 2) {
                    break;
                }
                // A key a load would refuse (a test read may name any
                // comparator) would make the whole file unloadable.
                if (!index.IsStorable()) {
                    continue;
                }
                buffer.PutUChar(id);
                result.KeepWorse(index.CalSaveTo(buffer));
                result.KeepWorse(calibrator->CalSaveTo(buffer));
                buffer.PutUChar(id);
            }
        } catch (const Z_Exception& exception) {
            result.KeepWorse(DDrStatus(static_cast<int32_t>(exception.ErrorCode())));
        }
        return result;
    }

    template <class Index, class Make>
    static DDrStatus Load(TRcCalBinFileBufferIn& buffer, unsigned char id, Make make)
    {
        DDrStatus result;
        while (result.GetSeverity() < 2 && NextIs(buffer, id)) {
            unsigned char tag = 0;
            result.KeepWorse(buffer.Get_u8(&tag, TRcCalBinFileBufferIn::Advance));
            Index index;
            result.KeepWorse(index.CalLoadFrom(buffer));
            if (result.GetSeverity() >= 2) {
                break;
            }
            TRcCalibratorTrigger* calibrator = make(index);
            calibrator->Clear();
            result.KeepWorse(calibrator->CalLoadFrom(buffer));
            result.KeepWorse(buffer.Get_u8(&tag, TRcCalBinFileBufferIn::Advance));
        }
        return result;
    }

    // The 32-bit values of a key, each at most its bound when read as
    // unsigned; the values change only when all were read and passed.
    template <size_t N>
    static DDrStatus LoadKey(TRcCalBinFileBufferIn& buffer, const std::array<uint32_t, N>& highest,
                             std::array<int32_t, N>& values)
    {
        std::array<int32_t, N> read{};
        DDrStatus result;
        for (int32_t& value : read) {
            result.KeepWorse(buffer.Get_s32(&value));
        }
        if (result.GetSeverity() >= 2) {
            return result;
        }
        if (!IsWithin<N>(read, highest)) {
            return MORVANE_ERROR_CAL_FILE_CORRUPTED;
        }
        values = read;
        return result;
    }

    // Whether each value is at most its bound, read as unsigned.
    template <size_t N>
    static bool IsWithin(const std::array<int32_t, N>& values, const std::array<uint32_t, N>& highest)
    {
        for (size_t i = 0; i < N; ++i) {
            if (static_cast<uint32_t>(values[i]) > highest[i]) {
                return false;
            }
        }
        return true;
    }

private:
    static bool NextIs(TRcCalBinFileBufferIn& buffer, unsigned char id)
    {
        unsigned char next = 0;
        return buffer.Get_u8(&next, TRcCalBinFileBufferIn::Peek).GetSeverity() < 2 && next == id;
    }
};
