#pragma once

#include "DDrStatus.h"
#include "MvDelayCase.h"
#include "MvPath.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

class TRcCalBinFileBufferIn;
class TRcCalBinFileBufferOut;

// The cells of a map keyed by path and delay case: room for 11 paths of 7
// delay cases, of which the board's paths hold a calibrator each. A cell
// outside them holds none. The file holds every cell's block, path by
// path, without framing; saving and loading stop at the first error, and
// each calibrator is cleared before it loads.
template <class Calibrator> class TRcCalGrid
{
public:
    static constexpr int32_t MaxPaths = 11;
    static constexpr int32_t NbrDelayCases = 7;

    template <class Make> TRcCalGrid(int32_t nbrPath, Make make) : m_nbrPath(std::clamp(nbrPath, 0, MaxPaths))
    {
        for (int32_t path = 0; path < m_nbrPath; ++path) {
            for (auto& cell : m_cells[static_cast<size_t>(path)]) {
                cell = make();
            }
        }
    }

    Calibrator* Get(MvPath path, MvDelayCase delayCase) const
    {
        if (path < 0 || path >= m_nbrPath || delayCase < 0 || delayCase >= NbrDelayCases) {
            return nullptr;
        }
        return m_cells[static_cast<size_t>(path)][static_cast<size_t>(delayCase)].get();
    }

    // Calls visit(path, delayCase, calibrator) cell by cell, path by path.
    template <class Visit> void ForEach(Visit visit) const
    {
        for (int32_t path = 0; path < m_nbrPath; ++path) {
            for (int32_t delayCase = 0; delayCase < NbrDelayCases; ++delayCase) {
                visit(path, delayCase, *m_cells[static_cast<size_t>(path)][static_cast<size_t>(delayCase)]);
            }
        }
    }

    DDrStatus Save(TRcCalBinFileBufferOut& buffer) const
    {
        DDrStatus result;
        ForEach([&](int32_t, int32_t, const Calibrator& calibrator) {
            if (result.GetSeverity() < 2) {
                result.KeepWorse(calibrator.CalSaveTo(buffer));
            }
        });
        return result;
    }

    DDrStatus Load(TRcCalBinFileBufferIn& buffer)
    {
        DDrStatus result;
        ForEach([&](int32_t, int32_t, Calibrator& calibrator) {
            if (result.GetSeverity() < 2) {
                calibrator.Clear();
                result.KeepWorse(calibrator.CalLoadFrom(buffer));
            }
        });
        return result;
    }

private:
    int32_t m_nbrPath;
    std::array<std::array<std::unique_ptr<Calibrator>, NbrDelayCases>, MaxPaths> m_cells;
};
