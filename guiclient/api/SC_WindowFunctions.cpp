#include "MV_ModulesVersionsDialog.h"
#include "MV_ModulesVersionsWidget.h"
#include "MvSCl4.h"
#include "SC_CallFrame.h"
#include "SC_Collector.h"
#include "SC_Main.h"
#include "SC_SplitString.h"
#include "SC_Status.h"
#include "Z_Exception.h"

#include <QApplication>
#include <QObject>

namespace {

// A dialog window with a system menu and minimise and maximise buttons.
constexpr Qt::WindowFlags dialogFlags =
    Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;

QStringList ModuleList(const ViChar* modules)
{
    return SC_SplitString(QString::fromLatin1(modules), QStringLiteral(","), false);
}

// Qt reads the source of a translation as UTF-8, and the interface's texts
// are Latin-1: a text without a translation is the host's own.
QString Translated(const ViChar* text)
{
    const char* source = text != nullptr ? text : "";
    const QString translated = QObject::tr(source);
    return translated == QString::fromUtf8(source) ? QString::fromLatin1(source) : translated;
}

// Qt ends the process when a widget is made without a GUI application
// object, which a host without one of its own lacks before MvSC_Initialize
// and after MvSC_Exit.
void RequireGuiApplication()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        throw Z_Exception(SC_Main::Tr("GUI environment not initialized.").toLatin1().constData(),
                          SC_Status::GuiNotInitialised);
    }
}

} // namespace

MV_EXTERN_C MvSC_Widget* MvSC_InstantiateModulesVersionsWidget(MvSC_Widget* parent, const ViChar* first,
                                                               const ViChar* second, const ViChar* modules)
{
    return SC_CallFrame<MvSC_Widget*>(nullptr, [=]() -> MvSC_Widget* {
        SC_Main::State& state = SC_Main::TheState();
        if (state.modulesVersionsWidget.isNull()) {
            RequireGuiApplication();
            auto* widget =
                new MV_ModulesVersionsWidget(ModuleList(modules), Translated(first), Translated(second),
                                             QObject::tr("Module Versions"), static_cast<QWidget*>(parent));
            state.modulesVersionsWidget = widget;
            SC_Collector::instance()->AddSource(widget->StatusEmitter(), MV_StatusCollector::Everything);
        }
        return state.modulesVersionsWidget.data();
    });
}

MV_EXTERN_C ViStatus MvSC_ShowModulesVersions(const ViChar* first, const ViChar* second,
                                              const ViChar* modules)
{
    return SC_CallFrame<ViStatus>(SC_Status::Failure, [=]() -> ViStatus {
        SC_Main::State& state = SC_Main::TheState();
        if (state.modalWindow) {
            return SC_Status::Success;
        }
        if (state.modulesVersionsDialog.isNull()) {
            RequireGuiApplication();
            state.modulesVersionsDialog = new MV_ModulesVersionsDialog(
                ModuleList(modules), QString::fromLatin1(first), QString::fromLatin1(second),
                QObject::tr("Module Versions"), nullptr, true, dialogFlags);
            state.modulesVersionsDialog->setWindowTitle(QObject::tr("Module Versions"));
        }
        state.modalWindow = true;
        state.modulesVersionsDialog->exec();
        delete state.modulesVersionsDialog.data();
        state.modalWindow = false;
        return SC_Status::Success;
    });
}
