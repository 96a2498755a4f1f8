#include "MV_ModulesVersionTable.h"

#include "MV_ModuleVersion.h"
#include "MV_OsVersion.h"
#include "Win32Api.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QTreeWidgetItemIterator>

#include <array>
#include <memory>
#include <new>
#include <type_traits>

namespace {

constexpr int ColumnCount = 5;
constexpr int MinimumHeight = 150;
constexpr size_t ModuleTableSize = 4096;

// The last part of a path, after '/' or '\'.
QString FileNameOf(const QString& text)
{
    const qsizetype separator =
        std::max(text.lastIndexOf(QLatin1Char('/')), text.lastIndexOf(QLatin1Char('\\')));
    return text.mid(separator + 1);
}

template <typename Function> Function Resolve(HMODULE library, const char* name)
{
    return reinterpret_cast<Function>(GetProcAddress(library, name));
}

// A record that runs out of memory throws out of a walk: the library and the
// snapshot are given back on every way out.
using LoadedLibrary = std::unique_ptr<std::remove_pointer_t<HMODULE>, BOOL (*)(HMODULE)>;
using OpenSnapshot = std::unique_ptr<std::remove_pointer_t<HANDLE>, BOOL (*)(HANDLE)>;

LoadedLibrary Load(const char* name)
{
    return LoadedLibrary(LoadLibraryA(name), FreeLibrary);
}

} // namespace

MV_ModulesVersionTable::MV_ModulesVersionTable(QWidget* parent, bool doubleClickTogglesPaths)
    : MV_ListView(parent)
{
    setObjectName(QStringLiteral("MV_ModulesVersionTable"));
    setMinimumHeight(MinimumHeight);
    setRootIsDecorated(false);
    setFocusPolicy(Qt::NoFocus);
    setHeaderLabels(
        {tr("Modules"), tr("File version"), tr("Product version"), tr("Company name"), tr("Product name")});
    setSortingEnabled(true);
    sortByColumn(1, Qt::AscendingOrder);
    header()->setSortIndicatorShown(true);
    if (doubleClickTogglesPaths) {
        connect(this, &QTreeWidget::itemDoubleClicked, this, [this] { dcAction(0, 0, 0, QPoint()); });
    }
    RefreshModules();
}

MV_ModulesVersionTable::~MV_ModulesVersionTable()
{
    qDeleteAll(m_loaded);
}

void MV_ModulesVersionTable::Insert(const QString& path)
{
    auto module = std::make_unique<MV_ModuleVersion>(path);
    m_loaded.insert(module->FileName(), module.get());
    module.release();
}

// Reads the records anew and gives back those held until now, which the
// caller deletes once nothing shows them; a reading that runs out of memory
// leaves the held records in place.
MV_ModulesVersionTable::Records MV_ModulesVersionTable::ReadModules()
{
    Records held;
    held.swap(m_loaded);
    try {
        MV_OsVersion os;
        os.Read();
        if (os.IsWindowsNt4()) {
            ReadByProcessStatus();
        } else {
            ReadByToolHelp();
        }
    } catch (...) {
        qDeleteAll(m_loaded);
        m_loaded.swap(held);
        throw;
    }
    return held;
}

void MV_ModulesVersionTable::RefreshModules()
{
    qDeleteAll(ReadModules());
}

void MV_ModulesVersionTable::ReadByToolHelp()
{
    const LoadedLibrary kernel = Load("kernel32");
    if (kernel == nullptr) {
        return;
    }
    const auto snapshot = Resolve<CreateToolhelp32SnapshotFunction>(kernel.get(), "CreateToolhelp32Snapshot");
    const auto first = Resolve<Module32Function>(kernel.get(), "Module32First");
    const auto next = Resolve<Module32Function>(kernel.get(), "Module32Next");
    HANDLE modules = snapshot != nullptr && first != nullptr && next != nullptr
                         ? snapshot(TH32CS_SNAPMODULE, GetCurrentProcessId())
                         : INVALID_HANDLE_VALUE;
    if (modules == INVALID_HANDLE_VALUE) {
        return;
    }
    const OpenSnapshot closing(modules, CloseHandle);
    MODULEENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = first(modules, &entry); more; more = next(modules, &entry)) {
        Insert(QString::fromLocal8Bit(entry.szExePath));
    }
}

void MV_ModulesVersionTable::ReadByProcessStatus()
{
    const LoadedLibrary psapi = Load("psapi");
    if (psapi == nullptr) {
        return;
    }
    const auto enumerate = Resolve<EnumProcessModulesFunction>(psapi.get(), "EnumProcessModules");
    const auto name = Resolve<GetModuleFileNameExAFunction>(psapi.get(), "GetModuleFileNameExA");
    std::array<HMODULE, ModuleTableSize> modules{};
    DWORD needed = 0;
    if (enumerate != nullptr && name != nullptr &&
        enumerate(GetCurrentProcess(), modules.data(), static_cast<DWORD>(sizeof(modules)), &needed)) {
        const size_t count = std::min<size_t>(needed / sizeof(HMODULE), ModuleTableSize);
        for (size_t index = 0; index < count; ++index) {
            std::array<char, MAX_PATH> path{};
            if (name(GetCurrentProcess(), modules[index], path.data(), MAX_PATH) != 0) {
                Insert(QString::fromLocal8Bit(path.data()));
            }
        }
    }
}

const MV_ModuleVersion* MV_ModulesVersionTable::Module(const QString& fileName) const
{
    return m_loaded.value(fileName, nullptr);
}

QStringList MV_ModulesVersionTable::AllModules() const
{
    return m_loaded.uniqueKeys();
}

void MV_ModulesVersionTable::SetModules(const QStringList& given)
{
    // The names may be this table's own list (from Modules()): they are
    // taken before the list is emptied.
    const QStringList names = given;
    m_modules.clear();
    if (names.isEmpty()) {
        for (const MV_ModuleVersion* module : std::as_const(m_loaded)) {
            const QString& company = module->CompanyName();
            if (company.contains(QLatin1String("Morvane")) || company.contains(QLatin1String("Vornell"))) {
                m_modules.append(module->FileName().toUpper());
            }
        }
    } else {
        for (const QString& name : names) {
            m_modules.append(name.toUpper());
        }
    }
    // The application's module is its executable, named without ".exe" here.
    const QString application = QCoreApplication::applicationName().toUpper();
    if (!m_modules.contains(application)) {
        m_modules.append(application);
    }
}

// The list is shown again from the event loop (a check box, a show), where
// an exception let out ends the program: the records and the rows are made
// before the rows shown go, and a display that runs out of memory keeps the
// rows and the records they came from.
void MV_ModulesVersionTable::slot_displayModules(bool all)
{
    Records held;
    bool read = false;
    QList<QTreeWidgetItem*> rows;
    try {
        held = ReadModules();
        read = true;
        for (const QString& name : all ? AllModules() : m_modules) {
            const MV_ModuleVersion* module = Module(name);
            if (module == nullptr) {
                continue;
            }
            rows.append(new QTreeWidgetItem(QStringList{m_fullPath ? module->FilePath() : module->FileName(),
                                                        module->FileVersion(), module->ProductVersion(),
                                                        module->CompanyName(), module->ProductName()}));
        }
    } catch (const std::bad_alloc&) {
        qDeleteAll(rows);
        if (read) {
            qDeleteAll(m_loaded);
            m_loaded.swap(held);
        }
        return;
    }
    clear();
    qDeleteAll(held);
    setSortingEnabled(false);
    addTopLevelItems(rows);
    setSortingEnabled(true);
    sortItems(0, Qt::AscendingOrder);
    for (int column = 0; column < ColumnCount; ++column) {
        resizeColumnToContents(column);
    }
}

void MV_ModulesVersionTable::slot_displayFullPath(bool full)
{
    m_fullPath = full;
    // A sorted view would move the rows under the walk.
    setSortingEnabled(false);
    for (QTreeWidgetItemIterator row(this); *row != nullptr; ++row) {
        if (const MV_ModuleVersion* module = Module(FileNameOf((*row)->text(0))); module != nullptr) {
            (*row)->setText(0, full ? module->FilePath() : module->FileName());
        }
    }
    setSortingEnabled(true);
    resizeColumnToContents(0);
}

void MV_ModulesVersionTable::dcAction(int, int, int, QPoint)
{
    slot_displayFullPath(!m_fullPath);
}

void MV_ModulesVersionTable::CopyToClipboard()
{
    if (topLevelItemCount() == 0) {
        return;
    }
    const QString line = QStringLiteral("%1\t%2\t%3\t%4\t%5\n");
    const QTreeWidgetItem* titles = headerItem();
    QString text =
        line.arg(titles->text(0), titles->text(1), titles->text(2), titles->text(3), titles->text(4));
    for (QTreeWidgetItemIterator row(this); *row != nullptr; ++row) {
        text += line.arg((*row)->text(0), (*row)->text(1), (*row)->text(2), (*row)->text(3), (*row)->text(4));
    }
    QGuiApplication::clipboard()->setText(text);
}
