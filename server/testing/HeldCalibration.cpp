#include "HeldCalibration.h"

#include "MvDriverDouble.h"
#include "MvDrvGeneric.h"

#include <QThread>

HeldCalibration::HeldCalibration()
{
    using Calibrate = decltype(Morvn_calibrateEx);
    MvDriverDouble::Replace<Calibrate>(
        "Morvn_calibrateEx", 0,
        [latch = m_latch](ViSession handle, ViInt32 calType, ViInt32 modifier, ViInt32 flags) {
            ++latch->calls;
            while (latch->shut) {
                QThread::msleep(1);
            }
            return MvDriverDouble::Driver<Calibrate>("Morvn_calibrateEx")(handle, calType, modifier, flags);
        });
}

HeldCalibration::~HeldCalibration()
{
    Release();
}

int32_t HeldCalibration::Calls() const
{
    return m_latch->calls;
}

void HeldCalibration::Release()
{
    m_latch->shut = false;
}
