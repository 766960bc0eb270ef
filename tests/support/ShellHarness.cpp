/*
 * Builds and tears down the shell for a test. The constructor gives each test its own XDG home and
 * a reset store. It then builds a category manager on the store's context and a history manager
 * over the in-memory pasteboard and fake workspace. It installs recording doubles as the shared
 * hot-key, key-posting and accessibility backends, keeping plain pointers to them. The destructor
 * settles pending work and releases things in reverse: the sound observer, the delegate, the
 * shared registries, the managers, then the store.
 */
#include "support/ShellHarness.h"

#include "core/store/CoreDataStack.h"
#include "history/HistoryScenes.h"
#include "platform/ShortcutBinder.h"
#include "platform/SoundPlayer.h"
#include "shell/AppDelegate.h"
#include "shell/ShellSeams.h"

#include <QCoreApplication>

ShellHarness::ShellHarness()
{
    home = std::make_unique<ScopedXdgHome>();
    CoreDataStack::resetShared();
    categories = std::make_unique<PBCategoryManager>(CoreDataStack::shared().managedContext());
    // The frontmost application is set before the manager is built on the workspace.
    workspace.setFrontmostApplication(editor());
    manager = std::make_unique<TaviPBManager>(pasteboard, workspace, *categories);

    // Ownership passes to the shared slot while the harness keeps a raw pointer to the same
    // object; the pointer stays valid until that slot is replaced.
    auto monitor = std::make_unique<RecordingShortcutMonitor>();
    shortcuts = monitor.get();
    ShortcutMonitor::setShared(std::move(monitor));
    auto poster = std::make_unique<RecordingKeyEventPoster>();
    keys = poster.get();
    KeyEventPoster::setShared(std::move(poster));
    auto fakeTrust = std::make_unique<FakeAccessibilityTrust>();
    trust = fakeTrust.get();
    AccessibilityTrust::setShared(std::move(fakeTrust));
    ShortcutBinder::shared().reset();
    ShellSeams::shared().reset();
    HistoryScenes::registerAll();
    // The observer captures this, which is why the destructor clears it first.
    SoundPlayer::setObserver([this](const QString &name) { sounds.append(name); });
}

ShellHarness::~ShellHarness()
{
    SoundPlayer::setObserver({});
    // The delegate, built from the manager, is released before the manager.
    settle(); // no read for the digit keys outlives the manager
    delegate.reset();
    ShortcutBinder::shared().reset();
    ShellSeams::shared().reset();
    manager.reset();
    categories.reset();
    CoreDataStack::resetShared();
}

AppDelegate &ShellHarness::makeDelegate()
{
    // A second call replaces the delegate, destroying the one made before it.
    delegate = std::make_unique<AppDelegate>(*manager);
    return *delegate;
}

AppDelegate &ShellHarness::launchWith(const QStringList &texts)
{
    AppDelegate &launched = makeDelegate();
    launched.applicationDidFinishLaunching();
    for (const QString &text : texts)
        copyText(text);
    settle();
    return launched;
}

void ShellHarness::copyText(const QString &text)
{
    PasteboardItem item;
    item.setString(PasteboardType::string, text);
    // Each copy its own millisecond, so the newest is the last copied whatever the machine's speed.
    waitForTheClockToMove();
    pasteboard.simulateCopy({item});
    // One poll of the pasteboard, so each copy is picked up before the next one.
    manager->retreivePasteboardInfo();
    settle();
}

void ShellHarness::settle()
{
    // Several passes let work that queues further events run through.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    // Pastes read the items off the GUI thread.
    if (manager && waitUntil([&] { return !manager->isCopyingOut(); }, 10000)) {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    // The digit keys' items are read off the GUI thread.
    if (delegate && waitUntil([&] { return !delegate->isQuickSelectionRefreshing(); }, 10000)) {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
}

PBItem ShellHarness::item(const QString &text)
{
    // Returns the first item whose provider's text matches exactly, or a default-constructed item
    // when none does.
    for (const PBItem &item : manager->getAllItems()) {
        if (item.dataProvider() && item.dataProvider()->representedText() == text)
            return item;
    }
    return {};
}

QString ShellHarness::clipboardText()
{
    const auto items = pasteboard.items();
    // A null or empty item list gives an empty string, as does a first item that has no plain
    // text.
    if (!items || items->isEmpty())
        return {};
    return items->first().string(PasteboardType::string).value_or(QString());
}

RunningApplication ShellHarness::editor()
{
    RunningApplication app;
    app.localizedName = QStringLiteral("Text Editor");
    app.bundleIdentifier = QStringLiteral("org.gnome.TextEditor");
    app.processIdentifier = 4242;
    return app;
}
