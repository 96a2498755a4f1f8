#include "MVP_FileSelector.h"
#include "MvSCl4.h"
#include "SC_CallFrame.h"
#include "SC_Collector.h"
#include "SC_Main.h"
#include "SC_Options.h"
#include "SC_Status.h"
#include "SC_SystemConfiguration.h"

#include <QByteArray>
#include <QStringList>

#include <algorithm>
#include <cstring>

namespace {

// The system configuration with instruments and a selection, or the
// warning and status that refuse the call.
ViStatus RefuseWithoutSelection(const char* noInstruments, const char* noSelection, ViStatus selectionStatus)
{
    if (SC_SystemConfiguration::instance()->InstrumentCount() == 0) {
        SC_Collector::instance()->Warning(SC_Main::Tr(noInstruments));
        return SC_Status::NoInstruments;
    }
    if (SC_Options::instance()->SelectedInstruments().isEmpty()) {
        SC_Collector::instance()->Warning(SC_Main::Tr(noSelection));
        return selectionStatus;
    }
    return SC_Status::Success;
}

void Prepare(MVP_FileSelector& selector, const char* caption, const char* filter, const QString& folder)
{
    selector.caption = SC_Main::Tr(caption);
    selector.filter = SC_Main::Tr(filter);
    selector.defaultFolder = folder;
}

bool IsSaveChoice(int answer)
{
    return answer == MVP_FileSelector::Exists || answer == MVP_FileSelector::NewFile;
}

} // namespace

MV_EXTERN_C ViStatus MvSC_SaveConfigurationToFile(const ViChar* fileName)
{
    return SC_CallFrame<ViStatus>(SC_Status::Failure, [fileName]() -> ViStatus {
        if (const ViStatus refused = RefuseWithoutSelection(
                "System contains no instruments.",
                "At least one instrument must be selected before saving a configuration.",
                SC_Status::NothingSelectedToSave);
            refused != SC_Status::Success) {
            return refused;
        }
        SC_Main::State& state = SC_Main::TheState();
        MVP_FileSelector selector(fileName != nullptr ? fileName : "");
        Prepare(selector, "Save System Configuration", "Configuration File (*.MvConfig)",
                state.configurationsFolder);
        const bool prompt =
            SC_Options::instance()->Value(QStringLiteral("SetupManager/Directories/Prompt")).toInt() != 0;
        if (!IsSaveChoice(selector.SelectSaveFile(
                prompt ? QFileDialog::Options() : QFileDialog::Options(QFileDialog::DontConfirmOverwrite)))) {
            return SC_Status::NoFileToSave;
        }
        // The dialog ran the event loop, in which the host may have ended the
        // library.
        SC_SystemConfiguration& system = *SC_SystemConfiguration::instance();
        state.configurationsFolder = selector.DirPath();
        // The setup manager window refreshes here when it exists.
        return system.SaveConfiguration(selector.AbsoluteFilePath());
    });
}

MV_EXTERN_C ViStatus MvSC_LoadAndSetConfigurationFromFile(const ViChar* fileName, ViChar* names, ViInt32 size)
{
    return SC_CallFrame<ViStatus>(SC_Status::Failure, [=]() -> ViStatus {
        if (const ViStatus refused = RefuseWithoutSelection(
                "System contains no instruments.",
                "At least one instrument must be selected before loading a configuration.",
                SC_Status::NothingSelectedToLoad);
            refused != SC_Status::Success) {
            return refused;
        }
        SC_Main::State& state = SC_Main::TheState();
        MVP_FileSelector selector(fileName != nullptr ? fileName : "");
        Prepare(selector, "Load System Configuration", "Configuration File (*.MvConfig)",
                state.configurationsFolder);
        if (selector.SelectExistingFile() != MVP_FileSelector::Exists) {
            return SC_Status::NoFileToLoad;
        }
        // The dialog ran the event loop, in which the host may have ended the
        // library.
        SC_SystemConfiguration& system = *SC_SystemConfiguration::instance();
        state.configurationsFolder = selector.DirPath();
        const bool wanted = names != nullptr && size > 0;
        QStringList configured;
        ViStatus status =
            system.LoadConfiguration(selector.AbsoluteFilePath(), wanted ? &configured : nullptr);
        if (status != SC_Status::Success || !wanted) {
            return status;
        }
        // The size counts the terminating zero here.
        QByteArray joined = configured.join(QLatin1Char(',')).toLatin1();
        if (joined.size() > size - 1) {
            joined.truncate(size - 1);
            status = SC_Status::TextCut;
        }
        std::memcpy(names, joined.constData(), static_cast<size_t>(joined.size()));
        names[joined.size()] = '\0';
        return status;
    });
}

MV_EXTERN_C ViStatus MvSC_Snapshot(void)
{
    return SC_CallFrame<ViStatus>(SC_Status::Failure, []() -> ViStatus {
        if (const ViStatus refused = RefuseWithoutSelection(
                "System contains no instruments, Snapshot aborted.",
                "At least one instrument must be selected before saving a System Snapshot.",
                SC_Status::NothingSelectedToSave);
            refused != SC_Status::Success) {
            return refused;
        }
        // The caption and attributes of the shown settings table join here
        // with that window.
        SC_Main::State& state = SC_Main::TheState();
        MVP_FileSelector selector("");
        Prepare(selector, "System snapshot...", "Snapshot File (*.xls)", state.snapshotsFolder);
        if (!IsSaveChoice(selector.SelectSaveFile())) {
            return SC_Status::NoFileToSave;
        }
        // The dialog ran the event loop, in which the host may have ended the
        // library.
        SC_SystemConfiguration& system = *SC_SystemConfiguration::instance();
        state.snapshotsFolder = selector.DirPath();
        // A snapshot that did not reach its file (a full disk, a folder of
        // that name) is no snapshot: the caller is told, as a configuration
        // save is.
        if (!system.Snapshot(selector.AbsoluteFilePath(), QStringList())) {
            return static_cast<ViStatus>(SC_Status::FileOpenFailed);
        }
        return SC_Status::Success;
    });
}
