#include "TRcChanConf.h"

#include "UTlCrt.h"

std::string TRcChanConf::GetInfos() const
{
    char text[4096];
    if (nbrAdc == 0) {
        UTlCrt::snprintf(
            text, sizeof text,
            "TRcChanConf for (intChan): %d, (userChan): %d, (path) :%d, (delayCase) :%d ->Not valid case.\n",
            intChan, userChan, path, delayCase);
        return text;
    }
    const auto& d = adcTorData;
    UTlCrt::snprintf(
        text, sizeof text,
        "TRcChanConf for (intChan): %d, (userChan): %d, (path) :%d, (delayCase) :%d ->\n"
        "    The module will run at (sampleRate): %.0f[MS/s], with each adc at (adcSampleRate): %.0f[MHz]\n"
        "    There is (nbrAdc): %d for this config and (nbrTor): %d\n"
        "    adcPosOnBoard[0]: %d, adcPosOnBoard[1]: %d, adcPosOnBoard[2]: %d, adcPosOnBoard[3]: %d\n"
        "    adcPosInTrace[0]: %d, adcPosInTrace[1]: %d, adcPosInTrace[2]: %d, adcPosInTrace[3]: %d\n"
        "    adcTor[0]: %d (%d,%d,%d,%d), adcTor[1]: %d(%d,%d,%d,%d), adcTor[2]: %d(%d,%d,%d,%d), "
        "adcTor[3]: %d(%d,%d,%d,%d)\n",
        intChan, userChan, path, delayCase, sampleRate * 1e-6, adcSampleRate * 1e-6, nbrAdc, nbrTor,
        adcPosOnBoard[0], adcPosOnBoard[1], adcPosOnBoard[2], adcPosOnBoard[3], adcPosInTrace[0],
        adcPosInTrace[1], adcPosInTrace[2], adcPosInTrace[3], adcTor[0], d[0][0], d[0][1], d[0][2], d[0][3],
        adcTor[1], d[1][0], d[1][1], d[1][2], d[1][3], adcTor[2], d[2][0], d[2][1], d[2][2], d[2][3],
        adcTor[3], d[3][0], d[3][1], d[3][2], d[3][3]);
    return text;
}
