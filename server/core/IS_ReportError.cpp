#include "IS_ReportError.h"

#include "IS_Collector.h"

int32_t IS_ReportError(const QString& text, int32_t status, const char*, int)
{
    if (status == 0) {
        return 0;
    }
    return IS_Collector::instance()->ReportDriverStatus(text, status);
}
