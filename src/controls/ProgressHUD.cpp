/*
 * A heads-up overlay that covers its container and paints a rounded box holding an indicator (a
 * spinner, a custom view or a painted icon) above a status line. showIn parents it to a container,
 * or to its own frameless top-level window, and follows the parent's size through an event filter.
 * For indeterminate mode it creates a spinner, then makes the HUD fully opaque. hide either fades
 * the opacity effect to 0 or drops it at once; finishHiding then detaches the HUD, runs the
 * completion handler, deletes the indicator and clears the text. Setters relayout through
 * layoutContent, whose frames are computed from the bottom up and converted by fromYUp. Delayed
 * hides are single-shot timers that any later show or hide cancels.
 */
#include "controls/ProgressHUD.h"

#include "controls/SpinningProgressIndicatorLayer.h"
#include "platform/DispatchQueue.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>

#include <cmath>

namespace {
// Duration of the animated hide.
constexpr int kFadeOutMs = 200;
// Stroke width shared by the progress ring, the check mark and the cross.
constexpr double kIconLineWidth = 4.0;

// Rounds halves away from zero, so the box and its content sit on whole pixels.
double R(double value) { return std::round(value); }

// The HUD's own fin spinner.
class ProgressIndicatorLayer : public SpinningProgressIndicatorLayer {
public:
    // The colour is set at construction; setHudStyle recolours the spinner later through
    // progressIndicator().
    ProgressIndicatorLayer(QWidget *parent, const QColor &color) : SpinningProgressIndicatorLayer(parent, 12)
    {
        setForeColor(color);
    }
};
} // namespace

QColor ProgressHUDStyle::boxColor() const
{
    switch (kind) {
    case Kind::custom: return backgroud;
    case Kind::dark: return QColor(Qt::black);
    case Kind::light: break;
    }
    return QColor(Qt::white);
}

QColor ProgressHUDStyle::foregroundColor() const
{
    switch (kind) {
    case Kind::custom: return foreground;
    case Kind::dark: return QColor::fromRgbF(0.95f, 0.95f, 0.95f, 1.0f);
    case Kind::light: break;
    }
    return QColor(Qt::black);
}

ProgressHUD::ProgressHUD(QWidget *parent) : QWidget(parent)
{
    QFont hudFont = font();
    hudFont.setPixelSize(18);
    setFont(hudFont);

    // The effect carries the HUD's overall alpha. It starts at 0 and the HUD is hidden, so nothing
    // shows before showIn.
    m_alpha = new QGraphicsOpacityEffect(this);
    m_alpha->setOpacity(0.0);
    setGraphicsEffect(m_alpha);
    setVisible(false);

    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_statusLabel->setFont(hudFont);
    m_statusLabel->setAlignment(Qt::AlignCenter);
    m_statusLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    m_statusLabel->setAttribute(Qt::WA_TranslucentBackground);
    m_statusLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Zero-sized until layoutContent gives it a frame.
    m_statusLabel->setGeometry(0, 0, 0, 0);

    // A floating, borderless, see-through window over the first screen.
    m_window = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_window->setObjectName(QStringLiteral("ProgressHUDWindow"));
    m_window->setAttribute(Qt::WA_TranslucentBackground);
    m_window->setAttribute(Qt::WA_ShowWithoutActivating);
    // The own window covers the first screen; with no screens it keeps its default geometry.
    if (const QList<QScreen *> screens = QGuiApplication::screens(); !screens.isEmpty())
        m_window->setGeometry(screens.first()->geometry());

    setHudStyle(m_style);
    watchParent();
}

ProgressHUD::~ProgressHUD()
{
    cancelPendingRequests();
    if (m_window) {
        // When the HUD still sits in its own window, it is detached first, because deleting a
        // widget deletes its children and would delete this HUD in the middle of its own
        // destruction.
        if (parentWidget() == m_window)
            setParent(nullptr);
        delete m_window;
    }
}

void ProgressHUD::setHudStyle(const ProgressHUDStyle &style)
{
    m_style = style;
    QPalette labelPalette = m_statusLabel->palette();
    labelPalette.setColor(QPalette::WindowText, m_style.foregroundColor());
    m_statusLabel->setPalette(labelPalette);
    // Recolours only a SpinningProgressIndicatorLayer; a custom view keeps its own colours.
    if (auto *spinner = progressIndicator())
        spinner->setForeColor(m_style.foregroundColor());
    update();
}

void ProgressHUD::setMaskType(const ProgressHUDMaskType &maskType)
{
    m_maskType = maskType;
    update();
}

#define TAVI_LAYOUT_SETTER(setter, type, member) \
    void ProgressHUD::setter(type value)         \
    {                                            \
        member = value;                          \
        layoutContent();                         \
    }
// Every one of these setters relayouts, including opacity, which only painting uses; layoutContent
// ends with update(), so a repaint follows.
TAVI_LAYOUT_SETTER(setPosition, ProgressHUDPosition, m_position)
TAVI_LAYOUT_SETTER(setOpacity, double, m_opacity)
TAVI_LAYOUT_SETTER(setSpinnerSize, double, m_spinnerSize)
TAVI_LAYOUT_SETTER(setMargin, double, m_margin)
TAVI_LAYOUT_SETTER(setPadding, double, m_padding)
TAVI_LAYOUT_SETTER(setCornerRadius, double, m_cornerRadius)
TAVI_LAYOUT_SETTER(setProgress, double, m_progress)
#undef TAVI_LAYOUT_SETTER

void ProgressHUD::setMode(const ProgressHUDMode &mode)
{
    m_mode = mode;
    // Custom mode without a view keeps whatever indicator is already there.
    if (mode.kind == ProgressHUDMode::Kind::custom && mode.view)
        setIndicator(mode.view);
    layoutContent();
}

void ProgressHUD::setIndicator(QWidget *view)
{
    // Setting the same view again does nothing, so it is not deleted.
    if (m_indicator == view)
        return;
    if (m_indicator)
        m_indicator->deleteLater();
    m_indicator = view;
    // Null when the view is not a spinner layer, so spinner calls skip custom views.
    m_progressIndicator = qobject_cast<SpinningProgressIndicatorLayer *>(view);
    if (view) {
        // The HUD becomes the view's parent; finishHiding deletes it.
        view->setParent(this);
        view->show();
    }
    layoutContent();
}

SpinningProgressIndicatorLayer *ProgressHUD::progressIndicator() const { return m_progressIndicator; }

QString ProgressHUD::status() const { return m_statusLabel->text(); }

void ProgressHUD::setStatus(const QString &text)
{
    m_statusLabel->setText(text);
    layoutContent();
}

double ProgressHUD::alphaValue() const { return m_alpha->opacity(); }

void ProgressHUD::setAlphaValue(double alpha) { m_alpha->setOpacity(alpha); }

void ProgressHUD::showIn(QWidget *container)
{
    // Pending hide timers and any running fade are stopped, so a hide already under way cannot
    // finish after this show.
    cancelPendingRequests();
    stopFade();
    QWidget *host = container ? container : m_window.data();
    if (host && parentWidget() != host) {
        setParent(host);
        watchParent();
    }
    // A spinner is built only when there is no indicator, so a custom view stays.
    if (m_mode.kind == ProgressHUDMode::Kind::indeterminate && !m_indicator) {
        auto *spinner = new ProgressIndicatorLayer(this, m_style.foregroundColor());
        spinner->resize(int(m_spinnerSize), int(m_spinnerSize));
        setIndicator(spinner);
    }
    if (auto *spinner = progressIndicator())
        spinner->startProgressAnimation();
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    layoutContent();
    setAlphaValue(1.0);
    setVisible(true);
    raise();
    // The own window is shown only when it is the host; a container is expected to be visible
    // already.
    if (host == m_window)
        m_window->show();
}

void ProgressHUD::hide(bool animated)
{
    // willDisappear is emitted even when the HUD is already hidden. m_useAnimation is kept so that
    // a dismissing click hides the same way.
    Q_EMIT willDisappear();
    m_useAnimation = animated;
    cancelPendingRequests();
    stopFade();
    if (!animated) {
        setAlphaValue(0.0);
        finishHiding();
        return;
    }
    // Fades from the current opacity to 0 and then calls finishHiding. DeleteWhenStopped frees the
    // animation when it ends.
    m_fade = new QPropertyAnimation(m_alpha, "opacity", this);
    m_fade->setDuration(kFadeOutMs);
    m_fade->setEndValue(0.0);
    connect(m_fade, &QPropertyAnimation::finished, this, &ProgressHUD::finishHiding);
    m_fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void ProgressHUD::stopFade()
{
    if (!m_fade)
        return;
    // Disconnected before stop so that an interrupted fade does not run finishHiding.
    disconnect(m_fade, nullptr, this, nullptr);
    m_fade->stop();
    m_fade = nullptr;
}

void ProgressHUD::finishHiding()
{
    // Every mode ends the same way; only a spinner has something to stop first.
    if (auto *spinner = progressIndicator())
        spinner->stopProgressAnimation();
    setAlphaValue(0.0);
    setVisible(false);
    // Detaching sends ParentChange, and watchParent then drops the filter on the old container.
    setParent(nullptr);
    // The completion handler runs after detaching but before the indicator and text are cleared.
    if (m_completionHandler)
        m_completionHandler();
    if (m_indicator) {
        m_indicator->hide();
        // Every indicator is deleted here, a custom view included, so a custom view must be given
        // again and each indeterminate show builds a fresh spinner.
        m_indicator->deleteLater();
        m_indicator = nullptr;
    }
    m_statusLabel->setText(QString());
    // The own window is closed even when the HUD was shown in a container.
    if (m_window)
        m_window->close();
    Q_EMIT didDisappear();
}

void ProgressHUD::hideDelayed(const QVariant &argument)
{
    cancelPendingRequests();
    bool animated = true;
    // Numbers hide with animation only when nonzero; an invalid or non-numeric argument animates.
    // For example, QVariant(0) hides at once, while QVariant(QString("0")) fades.
    if (argument.isValid()) {
        switch (argument.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float: animated = argument.toDouble() != 0.0; break;
        default: break; // anything but a number differs from the number 0
        }
    }
    hide(animated);
}

void ProgressHUD::scheduleHideDelayed(int delayMs, const QVariant &argument)
{
    // Each request gets its own child timer, listed so that cancelPendingRequests can stop it. A
    // negative delay counts as 0.
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, argument] { hideDelayed(argument); });
    m_pendingRequests.push_back(timer);
    timer->start(std::max(0, delayMs));
}

void ProgressHUD::cancelPendingRequests()
{
    std::vector<QTimer *> pending;
    // Swapped out first and freed with deleteLater because this runs inside a timer's own timeout
    // (through hideDelayed), where deleting the sender outright would be unsafe.
    pending.swap(m_pendingRequests);
    for (QTimer *timer : pending) {
        timer->stop();
        timer->deleteLater();
    }
}

// Subtracted from the bottom-up offsets in both layoutContent and boxRect. With a height of 500,
// top gives -100, which raises the bottom-up y by 100.
double ProgressHUD::positionOffset() const
{
    const double H = height();
    switch (m_position) {
    case ProgressHUDPosition::top: return -H / 5.0;
    case ProgressHUDPosition::center: return 0.0;
    case ProgressHUDPosition::bottom: break;
    }
    return H / 5.0;
}

// Content height worked through: a 37 icon, padding 4 and a 20 text line give c = 37 + 4 + 20 + 4
// = 65, and margin 20 gives a box height h = 105.
void ProgressHUD::layoutContent()
{
    const double W = width();
    const double H = height();
    double ih = m_indicator ? m_indicator->height() : 0.0;
    double iw = m_indicator ? m_indicator->width() : 0.0;
    // Icon modes reserve the spinner size even when there is no indicator view.
    if (m_mode.drawsIcon()) {
        ih = m_spinnerSize;
        // The box must hold its icon even without an indicator view.
        iw = std::max(iw, m_spinnerSize);
    }
    // Padding is counted only when there is an icon; a text-only HUD gets none around its line.
    double c = ih + (ih > 0 ? m_padding : 0.0);

    double tw = 0, th = 0;
    const QString text = m_statusLabel->text();
    if (!text.isEmpty()) {
        const QFontMetricsF metrics(m_statusLabel->font());
        tw = metrics.horizontalAdvance(text);
        th = metrics.height();
    }
    if (th > 0)
        c += th + (ih > 0 ? m_padding : 0.0);
    const bool both = th > 0 && ih > 0;

    const double t = positionOffset();
    const double h = c + 2 * m_margin;
    // The bottom-up start of the content: the centred box's lower edge, shifted by the position
    // offset, plus one margin.
    const double b = m_margin + R((H - h) / 2.0) - t;

    // When both are present, the indicator sits above the label, clearing the label height and a
    // padding.
    const double iy = b + (ih > 0 ? m_padding : 0.0) + (both ? m_padding + th : 0.0);
    // Indicator and label widths are each capped at the width less four margins.
    const double indicatorWidth = std::min(W - 4 * m_margin, iw);
    const double ix = R((W - indicatorWidth) / 2.0);
    m_indicatorFrame = fromYUp(ix, iy, indicatorWidth, ih);
    if (m_indicator)
        m_indicator->setGeometry(m_indicatorFrame.toRect());

    // Steps back from the indicator's y by two paddings, and by the label height plus a padding
    // when both are shown.
    const double ly = iy - (ih > 0 ? 2 * m_padding : 0.0) - (both ? m_padding + th : 0.0);
    // Text gets 10 extra pixels of width.
    double lw = tw > 0 ? tw + 10 : tw;
    lw = std::min(lw, W - 4 * m_margin);
    const double lx = R((W - lw) / 2.0);
    m_labelFrame = fromYUp(lx, ly, lw, th);
    m_statusLabel->setGeometry(m_labelFrame.toRect());

    // Kept for boxRect and painting: the box width is the wider of label and indicator plus two
    // margins.
    m_size = QSizeF(2 * m_margin + std::max({lw, indicatorWidth, 0.0}), h);
    update();
}

QRectF ProgressHUD::boxRect() const
{
    const double W = width();
    const double H = height();
    const double x = R((W - m_size.width()) / 2.0);
    // Same centring and offset as layoutContent, so the painted box and its laid-out content line
    // up.
    const double y = R((H - m_size.height()) / 2.0) - positionOffset();
    return fromYUp(x, y, m_size.width(), m_size.height());
}

QRectF ProgressHUD::iconRect() const
{
    const QRectF box = boxRect();
    // The icon's centre lies 0.9 of the spinner size below the box's top edge.
    const QPointF center(box.left() + box.width() / 2.0, box.top() + 0.9 * m_spinnerSize);
    return QRectF(center.x() - m_spinnerSize / 2.0, center.y() - m_spinnerSize / 2.0, m_spinnerSize, m_spinnerSize);
}

void ProgressHUD::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    switch (m_maskType.kind) {
    // The black mask is 153 of 255, that is 60% alpha. Clear and none paint nothing and differ
    // only in mousePressEvent.
    case ProgressHUDMaskType::Kind::black: painter.fillRect(rect(), QColor(0, 0, 0, 153)); break;
    case ProgressHUDMaskType::Kind::custom: painter.fillRect(rect(), m_maskType.color); break;
    case ProgressHUDMaskType::Kind::none:
    case ProgressHUDMaskType::Kind::clear: break;
    }

    QColor box = m_style.boxColor();
    // The box's own alpha, separate from the fade effect that scales the whole HUD.
    box.setAlphaF(float(m_opacity));
    QPainterPath boxPath;
    boxPath.addRoundedRect(boxRect(), m_cornerRadius, m_cornerRadius);
    boxPath.setFillRule(Qt::WindingFill);
    painter.fillPath(boxPath, box);

    if (!m_mode.drawsIcon())
        return;
    const QRectF icon = iconRect();
    const QColor foreground = m_style.foregroundColor();
    switch (m_mode.kind) {
    case ProgressHUDMode::Kind::determinate: {
        const double r = m_spinnerSize / 2.0;
        const QRectF ring(icon.center().x() - r, icon.center().y() - r, 2 * r, 2 * r);
        QPen pen(foreground, kIconLineWidth, Qt::SolidLine, Qt::RoundCap);
        // The part still to go, faint, then the done part from twelve o'clock clockwise.
        QColor track = foreground;
        track.setAlphaF(0.2f);
        painter.setPen(QPen(track, kIconLineWidth, Qt::SolidLine, Qt::RoundCap));
        // Clamped so that values outside 0 to 1 draw an empty or full ring.
        const double done = std::clamp(m_progress, 0.0, 1.0);
        // Angles are in sixteenths of a degree: 90*16 is twelve o'clock, a positive span runs
        // counter-clockwise and a negative one clockwise. At 0.25, the track spans 270 degrees one
        // way and the done arc 90 degrees the other, meeting at three o'clock.
        painter.drawArc(ring, 90 * 16, int(std::lround(360.0 * (1.0 - done) * 16)));
        painter.setPen(pen);
        painter.drawArc(ring, 90 * 16, -int(std::lround(360.0 * done * 16)));
        break;
    }
    case ProgressHUDMode::Kind::info: drawInfoIcon(painter, icon); break;
    case ProgressHUDMode::Kind::success: drawSuccessIcon(painter, icon); break;
    case ProgressHUDMode::Kind::error: drawErrorIcon(painter, icon); break;
    default: break;
    }
}

void ProgressHUD::drawInfoIcon(QPainter &painter, const QRectF &rect)
{
    const QColor foreground = m_style.foregroundColor();
    // Centres a fixed 58-point glyph in the icon rect. With a 37 rect, the offset is floor(-10.5 +
    // 0.5) = -10, so the circle reaches 10 points past each side.
    const double offset = std::floor((rect.width() - 58.0) / 2.0 + 0.5);
    const QPointF origin(rect.left() + offset, rect.top() + offset);
    painter.save();
    painter.setPen(QPen(foreground, 2.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(origin, QSizeF(58, 58)));
    // The letter "i" on the 58-point grid: a dot and a stem with a foot.
    painter.translate(origin);
    painter.setPen(Qt::NoPen);
    painter.setBrush(foreground);
    painter.drawEllipse(QPointF(29.0, 15.5), 3.5, 3.5);
    const QPolygonF stem{{24.5, 23.0}, {32.0, 23.0}, {32.0, 40.5}, {35.0, 40.5}, {35.0, 44.0},
                         {23.0, 44.0}, {23.0, 40.5}, {26.0, 40.5}, {26.0, 26.5}, {24.5, 26.5}};
    painter.drawPolygon(stem);
    painter.restore();
}

void ProgressHUD::drawSuccessIcon(QPainter &painter, const QRectF &rect)
{
    const double x = rect.left(), w = rect.width(), h = rect.height();
    // The points are given from the bottom edge up.
    auto at = [&](double fx, double fy) { return QPointF(x + fx * w, rect.bottom() - fy * h); };
    painter.save();
    painter.setPen(QPen(m_style.foregroundColor(), kIconLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const QPolygonF check{at(0.05833, 0.48377), at(0.31429, 0.19167), at(0.93333, 0.80833)};
    painter.drawPolyline(check);
    painter.restore();
}

void ProgressHUD::drawErrorIcon(QPainter &painter, const QRectF &rect)
{
    const QPointF o = rect.topLeft();
    painter.save();
    painter.setPen(QPen(m_style.foregroundColor(), kIconLineWidth));
    // Fixed offsets from the top-left: the cross spans 44 points whatever the spinner size is.
    painter.drawLine(o + QPointF(8, 52), o + QPointF(52, 8));
    painter.drawLine(o + QPointF(52, 52), o + QPointF(8, 8));
    painter.restore();
}

void ProgressHUD::mousePressEvent(QMouseEvent *event)
{
    // Emitted on every press, before the mask and dismissal checks.
    Q_EMIT didReceiveMouseDownEvent();
    // Without a mask the click goes on to what lies behind.
    if (m_maskType.kind == ProgressHUDMaskType::Kind::none)
        event->ignore();
    else
        event->accept();
    // The hide is deferred to the main queue so that it runs after this handler returns. The
    // QPointer skips it if the HUD is gone by then.
    if (m_dismissible) {
        QPointer<ProgressHUD> self(this);
        MainQueue::async([self] {
            if (self)
                self->hide(self->useAnimation());
        });
    }
}

void ProgressHUD::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutContent();
}

void ProgressHUD::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Any reparenting, whether from showIn, finishHiding or elsewhere, moves the resize filter
    // along with it.
    if (event->type() == QEvent::ParentChange)
        watchParent();
}

void ProgressHUD::watchParent()
{
    // The same parent again does nothing. Otherwise the filter moves from the old parent to the
    // new one, and the geometry is matched at once.
    if (m_watchedParent == parentWidget())
        return;
    if (m_watchedParent)
        m_watchedParent->removeEventFilter(this);
    m_watchedParent = parentWidget();
    if (m_watchedParent) {
        m_watchedParent->installEventFilter(this);
        setGeometry(m_watchedParent->rect());
    }
}

bool ProgressHUD::eventFilter(QObject *watched, QEvent *event)
{
    // The HUD covers its container's bounds.
    if (watched == m_watchedParent && event->type() == QEvent::Resize)
        setGeometry(m_watchedParent->rect());
    // Never consumes the event; the container still gets its resize.
    return QWidget::eventFilter(watched, event);
}
