#pragma once

#include <QAbstractItemModelTester>
#include <QStringList>

#include <memory>
#include <string>

// Qt's model tester on a model for the life of the check: what it finds
// wrong is kept, not reported and passed over, for the test to show. One
// check at a time.
class ModelCheck
{
public:
    explicit ModelCheck(QAbstractItemModel* model)
    {
        active = this;
        m_previous = qInstallMessageHandler(Collect);
        m_tester = std::make_unique<QAbstractItemModelTester>(
            model, QAbstractItemModelTester::FailureReportingMode::Warning);
    }

    ~ModelCheck()
    {
        m_tester.reset();
        qInstallMessageHandler(m_previous);
        active = nullptr;
    }

    ModelCheck(const ModelCheck&) = delete;
    ModelCheck& operator=(const ModelCheck&) = delete;

    std::string Faults() const { return m_faults.join(QLatin1Char('\n')).toStdString(); }

private:
    static void Collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (qstrcmp(context.category, "qt.modeltest") == 0) {
            active->m_faults.append(message);
        } else if (active->m_previous != nullptr) {
            active->m_previous(type, context, message);
        }
    }

    inline static ModelCheck* active = nullptr;
    QtMessageHandler m_previous = nullptr;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    QStringList m_faults;
};
