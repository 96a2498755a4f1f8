#include "MV_StatusBar.h"

#include "MV_Label.h"
#include "MV_ProgressBar.h"

#include <QEvent>
#include <QLayout>
#include <QPixmap>
#include <QTimer>

#include <algorithm>

#include "MV_StatusPicture.xpm"

namespace {
constexpr int PictureWidth = 128;
constexpr int PictureHeight = 25;
// An information text up to this wide (a page or step counter) keeps its
// whole width beside the progress where the bar has the room; a longer one
// is cut off.
constexpr int InfoWholeWidth = 128;
} // namespace

MV_StatusBar::MV_StatusBar(QWidget* parent)
    : QStatusBar(parent), m_message(new MV_Label(this)), m_progress(new MV_ProgressBar(this)),
      m_info(new MV_Label(this)), m_picture(new MV_Label(this)), m_clearTimer(new QTimer(this)),
      m_normalFont(m_message->font()), m_normalPalette(m_message->palette())
{
    setSizeGripEnabled(false);
    m_progress->setTextVisible(false);
    m_progress->hide();
    // The texts take the room their stretch gives them, cut off at the end:
    // a label asks for the width of its whole text, and a long message
    // would widen the window under which the bar stands, past the screen.
    for (MV_Label* text : {m_message, m_info}) {
        text->setSizePolicy(QSizePolicy::Ignored, text->sizePolicy().verticalPolicy());
    }
    m_picture->setFixedSize(PictureWidth, PictureHeight);
    m_picture->setPixmap(QPixmap(mvStatusPicture));
    addWidget(m_message, 5);
    addWidget(m_progress, 4);
    addWidget(m_info, 1);
    addPermanentWidget(m_picture, 0);
    m_message->installEventFilter(this);
    m_clearTimer->setSingleShot(true);
    connect(m_clearTimer, &QTimer::timeout, this, &MV_StatusBar::slot_clearStatus);
}

void MV_StatusBar::ShowStatusText(const QString& text)
{
    m_message->setFont(m_normalFont);
    m_message->setPalette(m_normalPalette);
    m_message->show();
    m_message->setText(text);
    m_message->repaint();
}

void MV_StatusBar::ShowEmphasised(const QString& text)
{
    QFont bold = m_message->font();
    bold.setBold(true);
    m_message->show();
    m_message->setFont(bold);
    m_message->setText(text);
    m_message->repaint();
}

void MV_StatusBar::slot_message(const QString& msg, int ms)
{
    ShowStatusText(msg);
    m_clearTimer->start(ms);
}

void MV_StatusBar::slot_status(const QString& status)
{
    ShowStatusText(status);
}

void MV_StatusBar::slot_log(const QString& msg)
{
    const QStringList fields = msg.split(QLatin1Char('\t'));
    if (fields.size() < 2) {
        return;
    }
    const QString& severity = fields.first();
    const QString& message = fields.at(fields.size() - 2);
    if (severity == QLatin1String("W")) {
        ShowEmphasised(message);
    } else if (severity == QLatin1String("E")) {
        QPalette alarm = m_message->palette();
        alarm.setColor(QPalette::Window, Qt::red);
        alarm.setColor(QPalette::WindowText, Qt::yellow);
        // A label paints a background of its own only when asked to.
        m_message->setAutoFillBackground(true);
        m_message->setPalette(alarm);
        ShowEmphasised(message);
    }
}

void MV_StatusBar::slot_clearStatus()
{
    m_message->clear();
}

void MV_StatusBar::slot_setProgress(int max, const QString& status)
{
    m_progress->show();
    ShowStatusText(status);
    m_progress->setMaximum(max);
}

void MV_StatusBar::slot_progress(int current_index, const QString& current_status)
{
    if (!current_status.isEmpty()) {
        ShowStatusText(current_status);
    }
    m_progress->setValue(current_index);
    m_progress->repaint();
}

void MV_StatusBar::slot_resetProgress()
{
    m_message->setPalette(m_normalPalette);
    m_message->clear();
    m_message->repaint();
    m_progress->reset();
    m_progress->repaint();
    m_progress->hide();
}

void MV_StatusBar::slot_sbInfo(const QString& info)
{
    m_info->show();
    m_info->setText(info);
    m_info->repaint();
}

QSize MV_StatusBar::minimumSizeHint() const
{
    // The information label's minimum only claims room the bar already has
    // (FitInfoWidth): the window under the bar may still be made as narrow
    // as without the text.
    QSize hint = QStatusBar::minimumSizeHint();
    if (!m_info->isHidden()) {
        hint.rwidth() -= m_info->minimumWidth();
    }
    return hint;
}

bool MV_StatusBar::event(QEvent* event)
{
    const bool handled = QStatusBar::event(event);
    // A new text or font of the label, a progress shown or hidden: each
    // asks the bar for a new layout.
    if (event->type() == QEvent::LayoutRequest) {
        FitInfoWidth();
    }
    return handled;
}

void MV_StatusBar::resizeEvent(QResizeEvent* event)
{
    QStatusBar::resizeEvent(event);
    FitInfoWidth();
}

void MV_StatusBar::FitInfoWidth()
{
    // The layout keeps only the minimum of a stretched item: the stretch
    // alone would give the label a tenth of the bar beside a progress,
    // which cuts even a short counter. Its minimum is its text's width, up
    // to a counter's, in the room the other items leave, so that it never
    // asks for more than the bar has.
    const int whole = std::min(m_info->sizeHint().width(), InfoWholeWidth);
    const int room = width() - minimumSizeHint().width();
    m_info->setMinimumWidth(std::clamp(room, 0, whole));
    // Until the bar is laid out again its layout still sums the former
    // minimum, and the window would take that sum less the new one for the
    // bar's minimum.
    layout()->activate();
}

bool MV_StatusBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_message && event->type() == QEvent::MouseButtonDblClick) {
        slot_resetProgress();
        return true;
    }
    return QStatusBar::eventFilter(watched, event);
}
