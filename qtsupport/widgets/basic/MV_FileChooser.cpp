#include "MV_FileChooser.h"

#include "MV_Label.h"
#include "MV_PushButton.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRegularExpressionValidator>

#include <new>

namespace {

// A grey open folder, 22 x 22 pixels.
QIcon FolderIcon()
{
    QPixmap picture(22, 22);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setPen(QColor(64, 64, 64));
    painter.setBrush(QColor(160, 160, 160));
    painter.drawPolygon(
        QPolygon({QPoint(2, 5), QPoint(8, 5), QPoint(10, 7), QPoint(17, 7), QPoint(17, 17), QPoint(2, 17)}));
    painter.setBrush(QColor(200, 200, 200));
    painter.drawPolygon(QPolygon({QPoint(5, 10), QPoint(20, 10), QPoint(17, 17), QPoint(2, 17)}));
    return QIcon(picture);
}

} // namespace

MV_FileChooser::MV_FileChooser(QWidget* parent, const QString& caption)
    : QWidget(parent), m_caption(new MV_Label(caption, this)), m_field(new QLineEdit(this)),
      m_browse(new MV_PushButton(FolderIcon(), QString(), this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_caption);
    m_caption->setVisible(!caption.isEmpty());

    m_field->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral("[^*?\"<>||]+"))), this));
    connect(m_field, &QLineEdit::editingFinished, this, &MV_FileChooser::slot_editingFinished);
    layout->addWidget(m_field);

    m_browse->setFocusPolicy(Qt::TabFocus);
    m_browse->setShortcut(QKeySequence(tr("Ctrl+o")));
    connect(m_browse, &QPushButton::clicked, this, &MV_FileChooser::slot_chooseFile);
    layout->addWidget(m_browse);
}

// The field goes after this part of the chooser, and its loss of focus as
// it goes ends its editing: the chooser it would announce to is no more.
MV_FileChooser::~MV_FileChooser()
{
    disconnect(m_field, nullptr, this, nullptr);
}

QString MV_FileChooser::fileName() const
{
    return m_field->text();
}

QString MV_FileChooser::Text() const
{
    return m_caption->text();
}

QSize MV_FileChooser::minimumSizeHint() const
{
    return QSize(m_field->minimumSizeHint().width() + m_browse->minimumSizeHint().width(),
                 m_field->minimumSizeHint().height());
}

void MV_FileChooser::setText(const QString& text)
{
    m_caption->setText(text);
    m_caption->setVisible(!text.isEmpty());
}

void MV_FileChooser::setFileName(const QString& name)
{
    m_field->setText(QDir::toNativeSeparators(name));
}

void MV_FileChooser::setFilter(const QString& filter)
{
    m_filter = filter;
}

void MV_FileChooser::setMode(MV_FileChooser::Mode mode)
{
    m_mode = mode;
}

void MV_FileChooser::slot_editingFinished()
{
    emit sig_filenameChanged(QDir::toNativeSeparators(m_field->text()));
}

void MV_FileChooser::slot_chooseFile()
{
    // A mode that names no dialog (a number given through the property)
    // asks for nothing: an empty answer, as if cancelled.
    if (m_mode != File && m_mode != Directory && m_mode != SaveAs) {
        m_browse->setDown(false);
        return;
    }
    // The dialog is made here, the chooser's child, rather than by the
    // static functions, whose dialog lives on their own stack: a chooser
    // deleted while the dialog runs (with its form, from the dialog's event
    // loop) takes the dialog with it, and nothing of it is left to fill.
    // The browse comes from the event loop, where an exception let out ends
    // the program: a dialog that cannot be made for want of memory asks
    // nothing, as if cancelled.
    QFileDialog* made = nullptr;
    try {
        made = new QFileDialog(this, QString(), m_field->text(), m_filter);
    } catch (const std::bad_alloc&) {
        m_browse->setDown(false);
        return;
    }
    const QPointer<MV_FileChooser> alive(this);
    const QPointer<QFileDialog> dialog(made);
    dialog->setSupportedSchemes({QStringLiteral("file")});
    switch (m_mode) {
    case File:
        dialog->setWindowTitle(tr("Select a file to open"));
        dialog->setFileMode(QFileDialog::ExistingFile);
        break;
    case Directory:
        dialog->setWindowTitle(tr("Select a folder"));
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        break;
    case SaveAs:
        dialog->setWindowTitle(tr("Select a file to save"));
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        break;
    }
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (alive.isNull()) {
        return;
    }
    const QStringList files = accepted ? dialog->selectedFiles() : QStringList();
    delete dialog.data();
    const QString chosen = files.value(0);
    m_browse->setDown(false);
    if (chosen.isEmpty()) {
        return;
    }
    m_field->setText(QDir::toNativeSeparators(chosen));
    m_field->selectAll();
    m_field->setFocus(Qt::OtherFocusReason);
    slot_editingFinished();
}
