#include "MV_ModulesVersionsWidget.h"

#include "MV_ModuleVersion.h"
#include "MV_OsVersion.h"
#include "MV_StatusEmitter.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>

#include <new>

namespace {

const QColor reportWindowColour(0x4E, 0x54, 0x56);
constexpr int PageMargin = 25;
constexpr int FirstLineOffset = 3;
constexpr int CompletedMessageTime = 2000;

bool ContainsWithoutCase(const QStringList& names, const QString& name)
{
    return names.contains(name, Qt::CaseInsensitive);
}

} // namespace

MV_ModulesVersionsWidget::MV_ModulesVersionsWidget(const QStringList& moduleNames,
                                                   const QString& applicationTitle, const QString& version,
                                                   const QString& caption, QWidget* parent,
                                                   Qt::WindowFlags flags)
    : QWidget(parent, flags),
      m_emitter(std::make_unique<MV_StatusEmitter>(QStringLiteral("MV_ModulesVersionsWidget")))
{
    setupUi(this);
    SetColours(parent);
    m_close->setFocus();
    setWindowTitle(caption);
    SetApplicationTitle(applicationTitle);
    SetVersion(version);
    MV_OsVersion os;
    os.Read();
    m_OS->setText(os.Name());
    AddGivenModules(moduleNames);
    m_showAllLoadedModules->setChecked(false);
    connect(m_showAllLoadedModules, &QCheckBox::toggled, m_table,
            &MV_ModulesVersionTable::slot_displayModules);
    connect(m_showPaths, &QCheckBox::toggled, m_table, &MV_ModulesVersionTable::slot_displayFullPath);
    if (auto* dialog = qobject_cast<QDialog*>(parent); dialog != nullptr) {
        dialog->setWindowTitle(caption);
        connect(m_close, &QPushButton::clicked, dialog, &QDialog::accept);
    } else {
        connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    }
    m_print->hide();
    hide();
}

MV_ModulesVersionsWidget::~MV_ModulesVersionsWidget() = default;

// The report's own colours; a parent, when there is one, takes the window
// colour too.
void MV_ModulesVersionsWidget::SetColours(QWidget* parent)
{
    if (parent != nullptr) {
        QPalette outer = parent->palette();
        outer.setColor(QPalette::All, QPalette::Window, reportWindowColour);
        parent->setPalette(outer);
    }
    QPalette own = palette();
    own.setColor(QPalette::All, QPalette::Window, reportWindowColour);
    own.setColor(QPalette::All, QPalette::WindowText, Qt::white);
    setPalette(own);
}

// Given names join the default list when a module of that name is loaded.
void MV_ModulesVersionsWidget::AddGivenModules(const QStringList& moduleNames)
{
    m_table->SetModules({});
    QStringList modules = m_table->Modules();
    const QStringList loaded = m_table->AllModules();
    for (const QString& name : moduleNames) {
        if (ContainsWithoutCase(loaded, name) && !ContainsWithoutCase(modules, name)) {
            modules.append(name);
        }
    }
    m_table->SetModules(modules);
}

void MV_ModulesVersionsWidget::SetApplicationTitle(const QString& title)
{
    m_appTitle->setText(title);
}

void MV_ModulesVersionsWidget::SetVersion(const QString& version)
{
    m_version->setText(version);
}

void MV_ModulesVersionsWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_table->slot_displayModules(m_showAllLoadedModules->isChecked());
}

void MV_ModulesVersionsWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers().testFlag(Qt::ControlModifier) && event->key() == Qt::Key_C) {
        CopyReport();
        return;
    }
    if (event->modifiers().testFlag(Qt::ControlModifier) && event->key() == Qt::Key_P) {
        PrintAfterSetUp(this);
        return;
    }
    event->ignore();
}

void MV_ModulesVersionsWidget::CopyReport()
{
    if (m_table->topLevelItemCount() == 0) {
        return;
    }
    m_table->CopyToClipboard();
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("%1\n").arg(m_appTitle->text()) + clipboard->text());
}

void MV_ModulesVersionsWidget::PrintAfterSetUp(QWidget* dialogParent)
{
    // The set-up is a child of the window that asks for it: a window deleted
    // while the set-up runs (by its owner, from the set-up's event loop)
    // takes the set-up with it, and there is nothing left to print for.
    QPrinter printer(QPrinter::ScreenResolution);
    // Printing is asked for from the event loop, where an exception let out
    // ends the program: a set-up that cannot be made for want of memory
    // prints nothing, as if cancelled.
    QPrintDialog* made = nullptr;
    try {
        made = new QPrintDialog(&printer, dialogParent);
    } catch (const std::bad_alloc&) {
        return;
    }
    const QPointer<QPrintDialog> dialog(made);
    const QPointer<MV_ModulesVersionsWidget> alive(this);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    delete dialog.data();
    if (accepted && !alive.isNull()) {
        Print(&printer);
    }
}

void MV_ModulesVersionsWidget::Print(QPrinter* printer)
{
    QPainter painter;
    if (printer == nullptr || !painter.begin(printer)) {
        return;
    }
    painter.setFont(font());
    const int lineHeight = painter.fontMetrics().lineSpacing();
    const int pageWidth = painter.viewport().width();
    const int pageHeight = painter.viewport().height();
    const QStringList names =
        m_showAllLoadedModules->isChecked() ? m_table->AllModules() : m_table->Modules();
    emit m_emitter->sig_setProgress(static_cast<int>(names.size()),
                                    QStringLiteral("Printing Modules Versions Report . . ."));
    painter.drawText(PageMargin, PageMargin, pageWidth, lineHeight, Qt::AlignLeft,
                     QStringLiteral("Vornell Morvane Modules Versions Report"));
    int offset = FirstLineOffset * lineHeight;
    int page = 1;
    for (qsizetype index = 0; index < names.size(); ++index) {
        const MV_ModuleVersion* module = m_table->Module(names.at(index));
        if (module == nullptr) {
            continue;
        }
        if (pageHeight - PageMargin < offset + PageMargin) {
            emit m_emitter->sig_sbInfo(QStringLiteral("Page %1...").arg(++page));
            printer->newPage();
            offset = 0;
        }
        painter.drawText(PageMargin, offset + PageMargin, pageWidth, lineHeight,
                         Qt::AlignLeft | Qt::TextExpandTabs | Qt::TextDontClip,
                         module->FilePath() + QStringLiteral("\t\t[ %1 ]").arg(module->FileVersion()));
        emit m_emitter->sig_progress(static_cast<int>(index), QString());
        offset += lineHeight;
    }
    emit m_emitter->sig_resetProgress();
    painter.end();
    emit m_emitter->sig_message(QStringLiteral("Printing completed"), CompletedMessageTime);
}
