#include "IS_ReportStatus.h"

#include "IS_Collector.h"

int32_t IS_ReportStatus(const QString& text, uint32_t session, int32_t status, const char* file, int line)
{
    if (status == 0) {
        return 0;
    }
    return IS_Collector::instance()->ReportIviStatus(text, session, status, file, line);
}
