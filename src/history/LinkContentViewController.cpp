/*
 * Previews a link item's web page in a fixed-size widget, or shows a card with the host, the
 * address and buttons when no page can be shown. present() picks the state each time the preview
 * is shown or given a new link. It leaves the preview empty with no link, and shows a card for a
 * local address not yet allowed or when the engine may not start. An allowed origin loads at once;
 * any other host is looked up through LinkAddressGuard first. The web view is made from a loadable
 * module at the first load, and its request callback passes every request through the guard. A
 * page request waiting on a lookup is held and loaded again once the host's reach is known.
 * m_attempt is raised on each presentation, hide and user action, so answers that arrive for an
 * older attempt are dropped. A timeout turns a stalled load into a card.
 */
#include "history/LinkContentViewController.h"

#include "controls/Contrast.h"
#include "controls/DesktopOpening.h"
#include "core/LocalNetwork.h"
#include "core/PBLinkItemProvider.h"
#include "history/ImageLoader.h"
#include "history/ItemActions.h"
#include "history/LinkAddressGuard.h"
#include "history/LinkPreviewEngine.h"
#include "history/NamedImages.h"
#include "platform/LoadableModule.h"
#include "platform/Log.h"
#include "platform/Strings.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 480;
constexpr int kHeight = 360;
constexpr int kIconSize = 64;
constexpr int kCardMargin = 24;

// Counted per preview: the 20th refusal logged carries a note that later ones are not logged, and
// from the 21st on nothing is logged.
constexpr int kRefusalsLogged = 20;

constexpr int kAddressLines = 3;

// An address broken anywhere into lines of the width (it has no blanks to break at), at most a
// few, the last one cut in the middle.
QString addressLines(const QString &address, const QFontMetrics &metrics, int width)
{
    // With kAddressLines 3, the loop fills at most two lines, each with the longest prefix that
    // fits the width. Whatever is left goes into a third line elided in the middle, and an address
    // that fits in two lines gets no third.
    QStringList lines;
    QString rest = address;
    while (!rest.isEmpty() && lines.size() < kAddressLines - 1) {
        // Starting at one character lets a character wider than the line still advance, so the
        // loop always makes progress.
        qsizetype fits = 1;
        while (fits < rest.size() && metrics.horizontalAdvance(rest.left(fits + 1)) <= width)
            ++fits;
        lines.append(rest.left(fits));
        rest = rest.mid(fits);
    }
    if (!rest.isEmpty())
        lines.append(metrics.elidedText(rest, Qt::ElideMiddle, width));
    return lines.join(QLatin1Char('\n'));
}

QLabel *centredLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}
QSet<LinkContentViewController *> &livePreviews()
{
    // Each preview adds itself in its constructor and removes itself in its destructor, and
    // endPages walks this set.
    static QSet<LinkContentViewController *> previews; // GUI thread
    return previews;
}
// Nothing here resets it, so once set, mayStartEngine, load and makeWebView refuse to create or
// use a page.
bool g_pagesEnded = false; // GUI thread: the previews' pages ended at quit
} // namespace

LinkContentViewController::LinkContentViewController(QWidget *parent, EngineUse engineUse)
    : QWidget(parent),
      m_engineUse(engineUse)
{
    setObjectName(QStringLiteral("LinkContentViewController"));
    setFixedSize(kWidth, kHeight);
    m_guard = new LinkAddressGuard(this);
    progressIndicator = new QProgressBar(this);
    // A 0–0 range shows the bar as busy with no value.
    progressIndicator->setRange(0, 0);
    progressIndicator->setTextVisible(false);
    progressIndicator->setFixedWidth(120);
    progressIndicator->hide();

    auto *cardFrame = new QFrame(this);
    cardFrame->setObjectName(QStringLiteral("linkCard"));
    cardFrame->setFrameShape(QFrame::StyledPanel);
    cardFrame->setBackgroundRole(QPalette::Base);
    cardFrame->setAutoFillBackground(true);
    m_card = cardFrame;
    m_cardIcon = new QLabel(m_card);
    m_cardIcon->setAlignment(Qt::AlignCenter);
    m_cardTitle = centredLabel(m_card);
    QFont titleFont = m_cardTitle->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
    m_cardTitle->setFont(titleFont);
    m_cardAddressLabel = centredLabel(m_card);
    m_cardDetail = centredLabel(m_card);
    // A note under the address: quieter than it, yet readable on the card.
    QPalette quiet = m_cardDetail->palette();
    // The detail's placeholder colour is replaced by what Contrast::readable derives from the same
    // group's placeholder, text and base colours, for the active and inactive groups.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        quiet.setColor(group, QPalette::PlaceholderText,
                       Contrast::readable(quiet.color(group, QPalette::PlaceholderText),
                                          quiet.color(group, QPalette::Text), {quiet.color(group, QPalette::Base)}));
    m_cardDetail->setPalette(quiet);
    m_cardDetail->setForegroundRole(QPalette::PlaceholderText);
    loadButton = new QPushButton(L("Category.Preview.LoadPage"), m_card);
    loadButton->setObjectName(QStringLiteral("loadButton"));
    reloadBtn = new QPushButton(L("Category.Preview.TryAgain"), m_card);
    reloadBtn->setObjectName(QStringLiteral("reloadBtn"));
    reloadBtn->setToolTip(L("Category.Preview.Reload"));
    openButton = new QPushButton(L("Category.List.Menu.OpenViaBrowser"), m_card);
    openButton->setObjectName(QStringLiteral("openButton"));
    for (QPushButton *button : {loadButton, reloadBtn, openButton})
        button->setFocusPolicy(Qt::NoFocus); // the list keeps the keyboard
    connect(loadButton, &QPushButton::clicked, this, &LinkContentViewController::loadThisPage);
    connect(reloadBtn, &QPushButton::clicked, this, &LinkContentViewController::reloadBtnAction);
    connect(openButton, &QPushButton::clicked, this, &LinkContentViewController::openInBrowser);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(loadButton);
    buttons->addWidget(reloadBtn);
    buttons->addWidget(openButton);
    buttons->addStretch();
    auto *card = new QVBoxLayout(m_card);
    card->setContentsMargins(kCardMargin, 12, kCardMargin, 12);
    card->setSpacing(8);
    card->addStretch();
    card->addWidget(m_cardIcon);
    card->addWidget(m_cardTitle);
    card->addWidget(m_cardAddressLabel);
    card->addWidget(m_cardDetail);
    card->addSpacing(4);
    card->addLayout(buttons);
    card->addStretch();
    m_card->hide();
    m_empty = centredLabel(this);
    m_empty->setText(L("Category.Preview.NoPage"));
    QPalette quieter = m_empty->palette();
    // The empty note starts from the disabled window-text colour, adjusted by Contrast::readable
    // against the group's window text and window colours.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        quieter.setColor(group, QPalette::WindowText,
                         Contrast::readable(quieter.color(QPalette::Disabled, QPalette::WindowText),
                                            quieter.color(group, QPalette::WindowText),
                                            {quieter.color(group, QPalette::Window)}));
    m_empty->setPalette(quieter);

    m_timeout = new QTimer(this);
    m_timeout->setSingleShot(true);
    m_timeout->setInterval(kTimeoutSeconds * 1000);
    // The timer is started by each engine load and each held page, and stopped by showCard, a
    // finished load, present and hide. For a held page, the card names the held target rather than
    // the link's url.
    connect(m_timeout, &QTimer::timeout, this, [this] {
        LOG_INFO("LinkContentViewController", QStringLiteral("A page did not load within %1 s").arg(kTimeoutSeconds));
        const QUrl address = m_held ? m_held->target : url;
        m_held.reset();
        showCard(Showing::couldNotLoad, address);
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto *bar = new QHBoxLayout;
    bar->addStretch();
    bar->addWidget(progressIndicator);
    bar->addStretch();
    layout->addLayout(bar);
    layout->addWidget(m_card, 1);
    layout->addWidget(m_empty, 1);
    livePreviews().insert(this);
}

LinkContentViewController::~LinkContentViewController() { livePreviews().remove(this); }

// Runs at quit: it stops each preview's timer and destroys its web view, and clears linkWebView
// first so nothing reaches the widget after its view is gone.
void LinkContentViewController::endPages()
{
    g_pagesEnded = true;
    for (LinkContentViewController *preview : std::as_const(livePreviews())) {
        preview->m_timeout->stop();
        preview->linkWebView = nullptr;
        preview->m_webView.reset(); // the page, then its profile
    }
}

// whereverItStarts skips the obstacle check. Any other use needs LinkPreviewEngine to report no
// obstacle. Builds without the web engine never start it.
bool LinkContentViewController::mayStartEngine() const
{
    if (m_engineFailed || g_pagesEnded)
        return false;
#ifdef TAVI_HAVE_WEBENGINE
    return m_engineUse == EngineUse::whereverItStarts
           || LinkPreviewEngine::obstacle() == LinkPreviewEngine::Obstacle::none;
#else
    return false;
#endif
}

QString LinkContentViewController::cardText() const
{
    // A hidden card gives an empty text; the address omits any user name and password.
    if (m_card->isHidden())
        return {};
    return QStringList{m_cardTitle->text(), m_cardAddress.toString(QUrl::RemoveUserInfo), m_cardDetail->text()}.join(
        QLatin1Char('\n'));
}

void LinkContentViewController::configure(const QString &link)
{
    // Only an address that browserUrl accepts becomes url.
    if (const std::optional<QUrl> web = ItemActions::browserUrl(link)) {
        url = *web;
    } else {
        // Never the previous item's page: a link that may not load leaves the preview empty.
        url = QUrl();
        // Its scheme is copied text too: only its length is told.
        LOG_INFO("LinkContentViewController.configure",
                 QStringLiteral("A link that is not an http or https address is not loaded "
                                "(a scheme of %1 characters)")
                     .arg(QUrl(link.trimmed()).scheme().size()));
    }
    // A hidden preview leaves presenting to showEvent.
    if (isVisible())
        present();
}

void LinkContentViewController::present()
{
    // The attempt is raised before anything else, so a lookup still pending for the previous link
    // is ignored when it answers.
    ++m_attempt;
    m_held.reset();
    m_cardAddress = QUrl();
    m_timeout->stop();
    if (url.isEmpty()) {
        clearPage();
        m_card->hide();
        progressIndicator->hide();
        m_empty->show();
        m_showing = Showing::nothing;
        return;
    }
    // A local host is not loaded until the user presses Load, which allows the origin.
    if (LocalNetwork::isLocalHost(url.host()) && !m_guard->isAllowedOrigin(url)) {
        showCard(Showing::localAddress, url);
        return;
    }
    if (!mayStartEngine()) {
        showCard(Showing::noEngine, url);
        return;
    }
    // An origin already allowed skips the lookup.
    if (m_guard->isAllowedOrigin(url)) {
        load(url);
        return;
    }
    // The name is looked up before anything is asked of it: it may lead to the local network.
    stopPage();
    showLoading();
    // The captured attempt and address let an outdated answer be dropped. An unknown or unresolved
    // reach shows the could-not-load card.
    const quint64 attempt = m_attempt;
    const QUrl address = url;
    m_guard->lookUp(address.host(), this, [this, attempt, address](LinkAddressGuard::Reach reach) {
        if (attempt != m_attempt)
            return;
        if (reach == LinkAddressGuard::Reach::outside)
            load(address);
        else
            showCard(reach == LinkAddressGuard::Reach::local ? Showing::localAddress : Showing::couldNotLoad, address);
    });
}

void LinkContentViewController::load(const QUrl &address)
{
    // The first load requests the module once (m_moduleLoading). Later loads before it arrives
    // only replace the waiting page and its attempt, and the QPointer drops the answer if the
    // preview is gone.
    if (!m_webView && !m_engineFailed && !g_pagesEnded) {
        // The first page: the module and the engine's libraries load on a worker meanwhile.
        showLoading();
        m_waitingPage = address;
        m_waitingAttempt = m_attempt;
        if (!m_moduleLoading) {
            m_moduleLoading = true;
            LoadableModule::entryLater(QString::fromLatin1(kLinkViewModule), kLinkWebViewEntry,
                                       [self = QPointer<LinkContentViewController>(this)](QFunctionPointer entry) {
                                           if (self)
                                               self->makeWebView(entry);
                                       });
        }
        return;
    }
    // Once a view exists, each load restarts the timeout.
    if (m_webView && !m_engineFailed) {
        showLoading();
        m_webView->load(address);
        m_timeout->start();
        return;
    }
    // The engine failed earlier or the pages were ended: a card instead.
    showCard(Showing::noEngine, address);
}

void LinkContentViewController::makeWebView(QFunctionPointer entry)
{
    m_moduleLoading = false;
    // A missing entry marks the engine as failed for this preview, so later loads show the
    // no-engine card.
    if (!entry || g_pagesEnded) {
        m_engineFailed = true;
    } else {
        LinkWebView::Callbacks callbacks;
        callbacks.request = [this](const QUrl &target, LinkWebView::RequestKind kind, int resourceType) {
            return mayRequest(target, kind, resourceType);
        };
        callbacks.loadStarted = [this] { didStartProvisionalNavigation(); };
        callbacks.loadFinished = [this](bool ok) { didFinishNavigation(ok); };
        // A stopped renderer is treated like a failed engine for the rest of this preview's life.
        callbacks.rendererStopped = [this](int status) {
            m_engineFailed = true;
            LOG_INFO("LinkContentViewController",
                     QStringLiteral("The page's renderer stopped (status %1)").arg(status));
            showCard(Showing::noEngine, url);
        };
        m_webView.reset(reinterpret_cast<LinkWebViewEntry>(entry)(this, std::move(callbacks)));
        linkWebView = m_webView->widget();
        linkWebView->setFocusPolicy(Qt::NoFocus);
        linkWebView->hide();
        // Index 1 puts the page between the progress-bar row and the card, with the same stretch
        // as the card.
        static_cast<QVBoxLayout *>(layout())->insertWidget(1, linkWebView, 1);
    }
    const std::optional<QUrl> waiting = std::exchange(m_waitingPage, std::nullopt);
    // The waiting page loads only if no newer attempt started and the preview still shows loading;
    // a hide in between drops it.
    if (waiting && m_waitingAttempt == m_attempt && m_showing == Showing::loading)
        load(*waiting);
}

// Every request of the preview's pages passes the guard; a page whose name must be looked up
// first is stopped and handed to the preview, which loads it again once the name is known.
bool LinkContentViewController::mayRequest(const QUrl &target, LinkWebView::RequestKind requestKind, int resourceType)
{
    const auto kind = requestKind == LinkWebView::RequestKind::page    ? LinkAddressGuard::RequestKind::page
                      : requestKind == LinkWebView::RequestKind::frame ? LinkAddressGuard::RequestKind::frame
                                                                       : LinkAddressGuard::RequestKind::resource;
    switch (m_guard->verdict(target, kind)) {
    case LinkAddressGuard::Verdict::allow: return true;
    case LinkAddressGuard::Verdict::block:
        // A page may try many times: the first few are told, so the log is never flooded.
        if (++m_refused <= kRefusalsLogged)
            LOG_INFO("LinkRequestInterceptor",
                     QStringLiteral("A request of type %1 to this computer or the local network is refused%2")
                         .arg(resourceType)
                         .arg(m_refused == kRefusalsLogged ? QStringLiteral("; further refusals are not logged")
                                                           : QString()));
        // Only a top-level page is held for a later retry; a blocked frame or resource is simply
        // refused.
        if (kind == LinkAddressGuard::RequestKind::page)
            pageHeld(target);
        return false;
    case LinkAddressGuard::Verdict::lookUpFirst:
        // For a frame, the host is looked up with a callback that does nothing, and the frame
        // stays refused for now.
        if (kind == LinkAddressGuard::RequestKind::page)
            pageHeld(target);
        else // a frame loads when the preview shows again
            m_guard->lookUp(target.host(), this, [](LinkAddressGuard::Reach) {});
        return false;
    }
    // Any verdict not listed is refused.
    return false;
}

void LinkContentViewController::stopPage()
{
    if (m_webView) {
        m_webView->stop();
        linkWebView->hide();
    }
}

// Loading a blank page after stopping replaces the old page, so none of its scripts keep running.
void LinkContentViewController::clearPage()
{
    // No script of the last page runs on behind a card.
    if (m_webView) {
        stopPage();
        m_webView->load(QUrl(QStringLiteral("about:blank")));
    }
}

void LinkContentViewController::showLoading()
{
    if (linkWebView)
        linkWebView->hide();
    m_card->hide();
    m_empty->hide();
    progressIndicator->show();
    m_showing = Showing::loading;
}

void LinkContentViewController::showCard(Showing kind, const QUrl &address)
{
    m_timeout->stop();
    // Every card first stops and blanks any page behind it.
    clearPage();
    progressIndicator->hide();
    m_empty->hide();
    m_showing = kind;
    m_cardAddress = address;
    if (kind == Showing::noEngine) {
        LOG_INFO("LinkContentViewController",
                 QStringLiteral("Link preview falls back to a card: %1")
                     .arg(m_engineFailed ? QStringLiteral("the web engine stopped earlier")
                                         : LinkPreviewEngine::describe(LinkPreviewEngine::obstacle())));
    } else {
        LOG_INFO("LinkContentViewController",
                 kind == Showing::localAddress
                     ? QStringLiteral("A page on this computer or the local network waits for the user to ask")
                     : QStringLiteral("A page could not be loaded"));
    }

    QPixmap site = namedImage(QStringLiteral("website_default"), kIconSize);
    // With kIconSize 64, a default icon narrower than 32 pixels is scaled up to fit 32×32.
    if (site.width() < kIconSize / 2)
        site = site.scaled(kIconSize / 2, kIconSize / 2, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_cardIcon->setPixmap(site);
    m_cardTitle->setText(address.host());
    // The preview's width is fixed at kWidth, so the lines are 480 − 2·24 − 16 = 416 pixels wide.
    const int lineWidth = width() - 2 * kCardMargin - 16;
    m_cardAddressLabel->setText(
        addressLines(address.toString(QUrl::RemoveUserInfo), m_cardAddressLabel->fontMetrics(), lineWidth));
    switch (kind) {
    case Showing::noEngine: {
        const LinkPreviewEngine::Obstacle obstacle = LinkPreviewEngine::obstacle();
        // Running as root, a sandbox that is turned off and missing user namespaces get their own
        // detail; any other obstacle gets the general one.
        m_cardDetail->setText(obstacle == LinkPreviewEngine::Obstacle::root ? L("Category.Preview.NoEngine.Root")
                              : obstacle == LinkPreviewEngine::Obstacle::sandboxTurnedOff
                                      || obstacle == LinkPreviewEngine::Obstacle::noUserNamespaces
                                  ? L("Category.Preview.NoEngine.Sandbox")
                                  : L("Category.Preview.NoEngine"));
        // The icon the list's row shows, when it has one by now: the card itself asks nothing.
        const QPixmap favicon =
            ImageLoader::shared().cached(PBLinkItemProvider(address.toString()).accosicatedData().toUrl());
        if (!favicon.isNull())
            m_cardIcon->setPixmap(favicon.scaled(kIconSize, kIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        break;
    }
    case Showing::localAddress:
        m_cardTitle->setText(L("Category.Preview.LocalAddress.title"));
        m_cardDetail->setText(L("Category.Preview.LocalAddress.detail"));
        break;
    case Showing::couldNotLoad:
        m_cardIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(kIconSize / 2, kIconSize / 2));
        m_cardTitle->setText(L("Category.Preview.CouldNotLoad.title"));
        m_cardDetail->setText(L("Category.Preview.CouldNotLoad.detail"));
        break;
    case Showing::nothing:
    case Showing::loading:
    case Showing::page: break;
    }
    // Load is offered only on the local-address card and only when the engine may start; Try again
    // appears only on the could-not-load card; Open is always shown.
    loadButton->setVisible(kind == Showing::localAddress && mayStartEngine());
    reloadBtn->setVisible(kind == Showing::couldNotLoad);
    openButton->setVisible(true);
    m_card->show();
}

void LinkContentViewController::loadThisPage()
{
    // The card's address comes first, since it may be a page the preview was sent on to rather
    // than the link itself.
    const QUrl address = m_cardAddress.isEmpty() ? url : m_cardAddress;
    if (address.isEmpty() || !mayStartEngine())
        return;
    LOG_INFO("LinkContentViewController",
             QStringLiteral("The user asked to load a page on this computer or the local network"));
    // Allowing the origin lets load go ahead without a lookup, and raising the attempt drops any
    // answer still pending.
    m_guard->allowOrigin(address);
    ++m_attempt;
    m_held.reset();
    load(address);
}

void LinkContentViewController::reloadBtnAction()
{
    const QUrl address = m_cardAddress.isEmpty() ? url : m_cardAddress;
    // The link's own address goes through present again, with all of its checks.
    if (address == url) {
        present();
        return;
    }
    // A page the preview was sent on to: asked again the way it was first asked.
    ++m_attempt;
    if (m_guard->isAllowedOrigin(address)) {
        load(address);
        return;
    }
    // The page is held as if the view had reported its failure already, so it resumes as soon as
    // the guard answers, or at once when the guard blocks it.
    pageHeld(address);
    m_held->failureReported = true;
    resumeHeldPage();
}

void LinkContentViewController::openInBrowser()
{
    const QUrl address = m_cardAddress.isEmpty() ? url : m_cardAddress;
    if (!address.isEmpty())
        DesktopOpening::open(address, DesktopOpening::Kind::webPage);
}

void LinkContentViewController::pageHeld(const QUrl &target)
{
    // A held page resumes only once both the guard's answer and the view's report that the stopped
    // request failed have arrived, in either order.
    m_held = HeldPage{target};
    showLoading();
    m_timeout->start();
    // A blocked address needs no lookup and is answered as local at once.
    if (m_guard->verdict(target, LinkAddressGuard::RequestKind::page) == LinkAddressGuard::Verdict::block) {
        m_held->answered = true;
        m_held->reach = LinkAddressGuard::Reach::local;
        return;
    }
    const quint64 attempt = m_attempt;
    m_guard->lookUp(target.host(), this, [this, attempt, target](LinkAddressGuard::Reach reach) {
        // An answer for an older attempt, or for a hold that was cleared or replaced, is ignored.
        if (attempt != m_attempt || !m_held || m_held->target != target)
            return;
        m_held->answered = true;
        m_held->reach = reach;
        resumeHeldPage();
    });
}

void LinkContentViewController::resumeHeldPage()
{
    if (!m_held || !m_held->answered || !m_held->failureReported)
        return;
    // The hold is copied and cleared first, so didFinishNavigation does not mistake the next
    // load's result for a held page.
    const HeldPage held = *m_held;
    m_held.reset();
    switch (held.reach) {
    case LinkAddressGuard::Reach::outside: load(held.target); return;
    case LinkAddressGuard::Reach::local: showCard(Showing::localAddress, held.target); return;
    case LinkAddressGuard::Reach::unknown:
    case LinkAddressGuard::Reach::unresolved: showCard(Showing::couldNotLoad, held.target); return;
    }
}

void LinkContentViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each showing presents afresh, so a page stopped when the preview was hidden loads again.
    present();
}

void LinkContentViewController::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Raising the attempt and resetting m_showing make late lookups and load reports ignored; a
    // script pauses videos on the stopped page.
    ++m_attempt;
    m_held.reset();
    m_timeout->stop();
    m_showing = Showing::nothing; // what the stopped page reports now is not shown
    if (m_webView) {
        m_webView->stop();
        m_webView->runJavaScript(kPauseVideosScript);
    }
}

void LinkContentViewController::didStartProvisionalNavigation()
{
    // A new navigation from a page already shown brings the progress bar back; during loading it
    // is already shown.
    if (m_showing == Showing::page)
        showLoading();
}

void LinkContentViewController::didFinishNavigation(bool ok)
{
    // A finish report while a page is held is the failure of the request the guard stopped.
    if (m_held) {
        // The request the guard stopped; the page loads again once its name is known.
        m_held->failureReported = true;
        resumeHeldPage();
        return;
    }
    if (m_showing != Showing::loading && m_showing != Showing::page)
        return; // a card stands for what was stopped
    m_timeout->stop();
    progressIndicator->hide();
    if (!ok) {
        QUrl failed;
        if (m_webView)
            failed = m_webView->url(); // where the preview was sent on to, if it was
        // A failed address that browserUrl accepts is shown on the card; anything else falls back
        // to the link's url.
        showCard(Showing::couldNotLoad, ItemActions::browserUrl(failed.toString()).value_or(url));
        return;
    }
    if (linkWebView)
        linkWebView->show();
    m_showing = Showing::page;
}
