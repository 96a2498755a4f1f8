#include "ProgressRecorder.h"

#include "IS_Collector.h"
#include "MV_StatusEmitter.h"

ProgressRecorder::ProgressRecorder()
{
    QObject::connect(IS_Collector::instance(), &MV_StatusEmitter::sig_progress, &m_context,
                     [this](int step) { m_seen.append(QString::number(step)); });
    QObject::connect(IS_Collector::instance(), &MV_StatusEmitter::sig_resetProgress, &m_context,
                     [this] { m_seen.append(QStringLiteral("reset")); });
}
