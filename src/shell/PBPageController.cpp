/*
 * Shows tutorial pages on a strip widget. Each page is built on first use by pageAt() and kept in
 * m_pages under its identifier. setSelectedIndex() slides the old page out and the new one in,
 * side by side, with one parallel group of position animations. When that group finishes,
 * pageControllerDidEndLiveTransition() hides every page except the selected one and fits that page
 * to the strip. didTransitionToObject() sets the buttons for the page arrived at. While a slide
 * runs, layoutPages() leaves the geometry to the animation.
 */
#include "shell/PBPageController.h"

#include "controls/SceneRegistry.h"
#include "platform/Log.h"
#include "platform/Strings.h"
#include "shell/WelcomePageViewController.h"

#include <QHBoxLayout>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Length of one slide, in milliseconds, for both moving pages.
constexpr int kTransitionMs = 260;
}

PBPageController::PBPageController(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PBPageController"));
    m_strip = new QWidget(this);
    m_strip->setObjectName(QStringLiteral("pageStrip"));
    btnLeft = new QPushButton(L("Welcome.Back"), this);
    btnLeft->setObjectName(QStringLiteral("btnLeft"));
    btnRight = new QPushButton(L("Welcome.Next"), this);
    btnRight->setObjectName(QStringLiteral("btnRight"));
    btnRight->setDefault(true);
    connect(btnLeft, &QPushButton::clicked, this, &PBPageController::navigateBack);
    connect(btnRight, &QPushButton::clicked, this, &PBPageController::navigateForward);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 0, 20, 16);
    buttons->addWidget(btnLeft);
    buttons->addStretch();
    buttons->addWidget(btnRight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_strip, 1);
    layout->addLayout(buttons);

    m_transition = new QParallelAnimationGroup(this);
    connect(m_transition, &QParallelAnimationGroup::finished, this,
            &PBPageController::pageControllerDidEndLiveTransition);

    // The first page has nothing before it.
    btnLeft->setEnabled(false);
    // m_selectedIndex starts at 0, so the page built and shown here is the selected one.
    pageAt(0)->show();
    didTransitionToObject(tutorialPages.first());
}

QString PBPageController::identifierForObject(PBTutorials page) const { return Tutorials::rawValue(page); }

QWidget *PBPageController::viewControllerForIdentifier(const QString &identifier)
{
    LOG_DEBUG("PBPageController", identifier);
    QObject *scene = SceneRegistry::shared().instantiateScene(QStringLiteral("Welcome"), identifier);
    if (auto *page = qobject_cast<WelcomePageViewController *>(scene))
        page->picture->setRows(m_barRows);
    if (auto *page = qobject_cast<QWidget *>(scene))
        return page;
    delete scene;
    LOG_WARNING("PBPageController", QStringLiteral("The welcome page %1 is missing").arg(identifier));
    // A missing or non-widget scene is replaced by an empty widget, so pageAt() always gets a page
    // to place.
    return new QWidget;
}

void PBPageController::didTransitionToObject(PBTutorials page)
{
    // Back is off only on the sideBar page, and Next is hidden only on autoTag.
    btnLeft->setEnabled(page != PBTutorials::sideBar);
    // The last page ends the tour with a button of its own.
    btnRight->setHidden(page == PBTutorials::autoTag);
}

void PBPageController::pageControllerDidEndLiveTransition()
{
    // Completes the transition: only the selected page stays shown.
    for (int i = 0; i < tutorialPages.size(); ++i) {
        const QPointer<QWidget> page = m_pages.value(identifierForObject(tutorialPages[i]));
        // Pages that were never built, or that were deleted, are skipped.
        if (page)
            page->setVisible(i == m_selectedIndex);
    }
    layoutPages();
}

QWidget *PBPageController::pageAt(int index)
{
    const QString identifier = identifierForObject(tutorialPages.at(index));
    // A reference into the hash, so assigning to it stores the new page. A null QPointer means the
    // page is built again.
    QPointer<QWidget> &page = m_pages[identifier];
    if (!page) {
        page = viewControllerForIdentifier(identifier);
        page->setParent(m_strip);
        page->setGeometry(m_strip->rect());
        page->hide();
    }
    return page;
}

QWidget *PBPageController::selectedViewController() const
{
    return m_pages.value(identifierForObject(tutorialPages.at(m_selectedIndex)));
}

void PBPageController::navigateBack() { setSelectedIndex(m_selectedIndex - 1); }

void PBPageController::navigateForward() { setSelectedIndex(m_selectedIndex + 1); }

void PBPageController::setSelectedIndex(int index)
{
    if (index < 0 || index >= tutorialPages.size() || index == m_selectedIndex)
        return;
    // A slide still running is ended at once, its pages settled, before the next slide starts from
    // them.
    if (m_transition->state() == QAbstractAnimation::Running) {
        m_transition->stop();
        pageControllerDidEndLiveTransition();
    }
    m_transition->clear();
    QWidget *from = pageAt(m_selectedIndex);
    QWidget *to = pageAt(index);
    const int width = m_strip->width();
    // From page 1 to page 2 on a strip 600 wide, direction is 1: the new page starts at x = 600
    // and moves to 0, while the old one moves to -600.
    const int direction = index > m_selectedIndex ? 1 : -1;
    // Set before the slide starts, so that the end handler and any layout see the new page as the
    // selected one.
    m_selectedIndex = index;
    to->setGeometry(m_strip->rect().translated(direction * width, 0));
    to->show();
    to->raise();
    for (auto [page, offset] : {std::pair{from, -direction * width}, std::pair{to, 0}}) {
        auto *slide = new QPropertyAnimation(page, "pos", m_transition);
        slide->setDuration(kTransitionMs);
        slide->setEasingCurve(QEasingCurve::OutCubic);
        slide->setEndValue(QPoint(offset, 0));
        m_transition->addAnimation(slide);
    }
    didTransitionToObject(tutorialPages.at(index));
    m_transition->start();
}

void PBPageController::showFirstPage()
{
    // A slide still running is dropped without its end; the end handler called below settles the
    // pages instead.
    if (m_transition->state() == QAbstractAnimation::Running)
        m_transition->stop();
    m_selectedIndex = 0;
    pageAt(0);
    // Hides every other built page and fits page 0 to the strip, without any slide.
    pageControllerDidEndLiveTransition();
    didTransitionToObject(tutorialPages.first());
}

void PBPageController::setBarRows(const QList<TutorialIllustration::Row> &rows)
{
    // Kept for the pages built later, and passed on now to the pages already built.
    m_barRows = rows;
    for (const QPointer<QWidget> &page : std::as_const(m_pages)) {
        if (auto *welcome = qobject_cast<WelcomePageViewController *>(page.data()))
            welcome->picture->setRows(rows);
    }
}

void PBPageController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutPages();
}

void PBPageController::layoutPages()
{
    // During a slide the animation owns the pages' positions; the end handler lays them out
    // afterwards.
    if (m_transition->state() == QAbstractAnimation::Running)
        return;
    if (QWidget *page = selectedViewController())
        page->setGeometry(m_strip->rect());
}
