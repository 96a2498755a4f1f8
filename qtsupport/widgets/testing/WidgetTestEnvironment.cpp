#include "QtTestEnvironment.h"

#include <QApplication>

#include <memory>

namespace {

std::unique_ptr<QCoreApplication> MakeWidgetApplication(int& argc, char** argv)
{
    return std::make_unique<QApplication>(argc, argv);
}

// Installed before the run starts; the environment makes the application
// when the tests begin.
const bool installed = (QtTestEnvironment::SetApplicationMaker(MakeWidgetApplication), true);

} // namespace
