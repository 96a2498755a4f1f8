#pragma once

#include "TRcCalInfo.h"

#include <cstdint>
#include <map>
#include <string>

class DDrStatus;
class TRcCalBinFileBufferIn;
class TRcCalBinFileBufferOut;

// A correction curve: points ordered by X, answered by linear interpolation
// or by a least-squares line, each X with an optional calibration record.
class UTlInterpolator
{
public:
    struct Stats
    {
        double mean = 0.0;
        double stdDevFromSquares = 0.0;
        double stdDevFromDeviations = 0.0;
        double sum = 0.0;
        double variance = 0.0;
    };

    // The point count of a saved table is one signed byte.
    static constexpr std::size_t MaxSavedPoints = 127;

    explicit UTlInterpolator(double defaultY);
    virtual ~UTlInterpolator();

    void Clear();
    bool IsEmpty() const;
    void Add(double x, double y);
    bool Remove(double x);
    // The point at x in place of those Remove(x) takes away; running out of
    // memory on the way leaves the curve as it was.
    void Replace(double x, double y);
    void AddCalInfo(double x, const TRcCalInfo& info);
    TRcCalInfo GetCalInfo(double x) const;

    double GetY(double x) const;
    int32_t GetY_AsLong(double x) const;
    double GetY_LinearFit(double x) const;
    int32_t GetY_LinearFit_AsLong(double x) const;
    void GetStats(Stats& xStats, Stats& yStats) const;

    DDrStatus CalSaveTo(TRcCalBinFileBufferOut& out) const;
    DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& in);

    std::string& GetCSVInfo(const std::string& prefix, const char* indexPrefix, const char* infoName,
                            const char* category, std::string& out, double scale, bool invert) const;

    const std::map<double, double>& GetPoints() const { return points; }

private:
    DDrStatus LoadPoint(TRcCalBinFileBufferIn& in);
    std::string CSVLine(double x, double y, double scale, bool invert, const char* indexPrefix,
                        const char* infoName, const char* category) const;

    std::map<double, double> points;
    std::map<double, TRcCalInfo> calInfos;
    double defaultY;
};
