/*
 * Builds, for each test, a clipboard history manager over an in-memory pasteboard and a fake
 * workspace, on a freshly reset shared store, and records what it announces. The constructor
 * creates the category manager before the manager, which depends on it, so that watchProblems can
 * reach the manager's problems object. Every posted notification is appended to a shared list, and
 * signal spies follow the problem signals. The destructor tears all of this down in reverse order.
 */
#include "CaptureTestSupport.h"

#include "core/TaviSettings.h"
#include "platform/DispatchQueue.h"

#include <QCoreApplication>
#include <QUrl>

CaptureHarness::CaptureHarness()
{
    home = std::make_unique<ScopedXdgHome>();
    CoreDataStack::resetShared();
    categories = std::make_unique<PBCategoryManager>(CoreDataStack::shared().managedContext());
    workspace.setFrontmostApplication(editor());
    manager = std::make_unique<TaviPBManager>(pasteboard, workspace, *categories);
    watchProblems();
    // The observer holds its own reference to the list rather than `this`, so the list it appends
    // to stays alive as long as the observer does.
    auto posted = m_posted;
    m_token = NotificationCenter::defaultCenter().addObserverOfEveryName([posted](const Notification &notification) {
        posted->append({notification.name, notification.userInfo, MainQueue::isCurrent()});
    });
}

void CaptureHarness::watchProblems()
{
    HistoryProblems &problems = manager->problems();
    m_told = std::make_unique<QSignalSpy>(&problems, &HistoryProblems::problemOccurred);
    m_lost = std::make_unique<QSignalSpy>(&problems, &HistoryProblems::copiesLost);
    const auto checkThread = [this] {
        // The flag only ever goes from true to false, so a single signal off the main thread is
        // remembered for the harness's life.
        if (!MainQueue::isCurrent())
            m_signalledOnMainThreadOnly = false;
    };
    QObject::connect(&problems, &HistoryProblems::problemOccurred, checkThread);
    QObject::connect(&problems, &HistoryProblems::copiesLost, checkThread);
}

CaptureHarness::~CaptureHarness()
{
    NotificationCenter::defaultCenter().removeObserver(m_token);
    // The spies watch the manager's problems object, so they go before the manager, and the
    // manager holds a reference to the category manager, so it goes before that.
    m_told.reset();
    m_lost.reset();
    manager.reset();
    categories.reset();
    // Reset again so that the next harness starts from a fresh shared store.
    CoreDataStack::resetShared();
}

void CaptureHarness::copyFromOutside(const QList<PasteboardItem> &items)
{
    // Each copy its own millisecond, as a person's copies are: two copies stamped alike leave the
    // order of their items to the store's tie-break.
    waitForTheClockToMove();
    pasteboard.simulateCopy(items);
    manager->retreivePasteboardInfo();
    settle();
}

void CaptureHarness::copyText(const QString &text) { copyFromOutside({textItem(text)}); }

void CaptureHarness::settle()
{
    // Three rounds let work queued by one round run in the next; a chain of more than three hops
    // stays queued.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

QList<PostedNotification> CaptureHarness::posted(const QString &name) const
{
    QList<PostedNotification> result;
    for (const PostedNotification &notification : *m_posted) {
        if (notification.name == name)
            result.append(notification);
    }
    return result;
}

QStringList CaptureHarness::told() const
{
    QStringList texts;
    for (const QList<QVariant> &arguments : *m_told)
        texts << arguments.value(1).toString();
    return texts;
}

QList<qint64> CaptureHarness::lostTotals() const
{
    QList<qint64> totals;
    for (const QList<QVariant> &arguments : *m_lost)
        totals << arguments.value(0).toLongLong();
    return totals;
}

void CaptureHarness::clearPosted()
{
    m_posted->clear();
    m_told->clear();
    m_lost->clear();
}

QStringList CaptureHarness::texts()
{
    QStringList result;
    for (const PBItem &item : manager->getAllItems())
        result.append(item.dataProvider() ? item.dataProvider()->representedText() : QString());
    return result;
}

PBItem CaptureHarness::item(const QString &text)
{
    for (const PBItem &item : manager->getAllItems()) {
        if (item.dataProvider() && item.dataProvider()->representedText() == text)
            return item;
    }
    // No match gives a default PBItem; when texts are duplicated, the first one in getAllItems()
    // order wins.
    return {};
}

PasteboardItem CaptureHarness::textItem(const QString &text)
{
    PasteboardItem item;
    item.setString(PasteboardType::string, text);
    return item;
}

PasteboardItem CaptureHarness::fileItem(const QString &path)
{
    PasteboardItem item;
    item.setData(PasteboardType::fileURL, QUrl::fromLocalFile(path).toEncoded());
    return item;
}

RunningApplication CaptureHarness::editor()
{
    RunningApplication app;
    app.localizedName = QStringLiteral("Text Editor");
    app.bundleIdentifier = QStringLiteral("org.gnome.TextEditor");
    app.bundlePath = QStringLiteral("/usr/share/applications/org.gnome.TextEditor.desktop");
    return app;
}

PBCategory CaptureHarness::userCategory(const QString &name, bool locked)
{
    PBCategory category(std::nullopt, name, Qt::blue, Qt::white, PBDefaultCategory::custom, false, false);
    categories->add(category);
    if (locked) {
        category.setLocked(true);
        categories->update(category);
    }
    return category;
}
