/*
 * Answers questions about the programs on the X display: which application is frontmost, which
 * ones are running, and which one a clipboard copy came from. It also opens URLs and finds
 * application and file icons. Queries go through m_connection, guarded by m_mutex. A second,
 * optional connection has its own event loop that follows _NET_ACTIVE_WINDOW on the root and
 * remembers the last active window of another process. activateOtherApplication later asks the
 * window manager to activate that window. Applications are described from the window's process,
 * WM_CLASS, GTK application id and desktop entries, and cached per window until another process
 * owns that id.
 */
#include "platform/x11/X11Workspace.h"

#include "platform/DesktopEntries.h"
#include "platform/Strings.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileSystemWatcher>
#include <QTemporaryDir>
#include <QTimer>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

#include <cstring>
#include <unistd.h>

namespace {
// When the cache is full it is emptied entirely rather than trimmed.
constexpr int kCacheLimit = 256;
// How long the desktop's opener has to say that no program takes a URL.
constexpr int kOpenerDeadlineMs = 15000;

// Follows the process's /proc link. It is empty for a non-positive pid, or when the link cannot be
// read.
QString executableOf(qint64 pid)
{
    if (pid <= 0)
        return {};
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
}

// The desktop file name when one is set, otherwise a fixed name.
QString ownIdentifier()
{
    const QString desktopName = QGuiApplication::desktopFileName();
    return desktopName.isEmpty() ? QStringLiteral("tavipaste") : desktopName;
}
} // namespace

std::unique_ptr<X11Workspace> X11Workspace::create()
{
    std::unique_ptr<XcbConnection> connection = XcbConnection::open();
    if (!connection)
        return nullptr;
    // The second connection may fail to open. The workspace then works without watching the active
    // window.
    return std::unique_ptr<X11Workspace>(new X11Workspace(std::move(connection), XcbConnection::open()));
}

X11Workspace::X11Workspace(std::unique_ptr<XcbConnection> connection, std::unique_ptr<XcbConnection> watchConnection)
    : m_ownName(QGuiApplication::applicationDisplayName()),
      m_ownIdentifier(ownIdentifier()),
      m_connection(std::move(connection)),
      m_watchConnection(std::move(watchConnection))
{
    if (!m_watchConnection)
        return;
    const xcb_atom_t activeAtom = m_watchConnection->atom("_NET_ACTIVE_WINDOW");
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // The root's event mask is set and flushed before the first read, so a change made just after
    // that read still arrives as an event.
    xcb_change_window_attributes(m_watchConnection->raw(), m_watchConnection->root(), XCB_CW_EVENT_MASK, &mask);
    m_watchConnection->flush();
    // Runs before the loop starts, so it does not race the loop's own calls.
    noteActiveWindow(*m_watchConnection);
    m_watchLoop = std::make_unique<XcbEventLoop>(*m_watchConnection, QStringLiteral("active window"));
    m_watchLoop->start([this, activeAtom](const xcb_generic_event_t &event) {
        if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return;
        const auto &notify = reinterpret_cast<const xcb_property_notify_event_t &>(event);
        if (notify.window == m_watchConnection->root() && notify.atom == activeAtom)
            activeWindowChanged();
    });
}

X11Workspace::~X11Workspace()
{
    if (m_watchLoop)
        m_watchLoop->stop();
}

void X11Workspace::noteActiveWindow(XcbConnection &connection)
{
    const std::optional<xcb_window_t> active =
        connection.windowProperty(connection.root(), connection.atom("_NET_ACTIVE_WINDOW"));
    // Windows of this process are never remembered. A missing or empty property keeps the previous
    // window.
    if (active && *active != XCB_WINDOW_NONE && connection.processOfWindow(*active) != ::getpid())
        m_lastOtherWindow = *active;
}

// Returns false when no other window is known, when nothing is watched, or when the window is
// gone. It returns true when another program already has focus, or once the request is sent.
bool X11Workspace::activateOtherApplication()
{
    const xcb_window_t target = m_lastOtherWindow;
    if (target == XCB_WINDOW_NONE || !m_watchLoop)
        return false;
    std::lock_guard lock(m_mutex);
    const xcb_window_t active = readActiveWindow();
    xcb_connection_t *c = m_connection->raw();
    // Already with another program, unless the keyboard is still ours: the window manager names
    // the new active window only once it has handled the focus change, so the name can be stale.
    if (active != XCB_WINDOW_NONE && m_connection->processOfWindow(active) != ::getpid()) {
        XcbReply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        const xcb_window_t input = focus ? focus->focus : xcb_window_t(XCB_WINDOW_NONE);
        // Focus values at or below PointerRoot (None and PointerRoot) are not windows of this
        // process, so the keyboard is not ours.
        if (input <= XCB_INPUT_FOCUS_POINTER_ROOT || m_connection->processOfWindow(input) != ::getpid())
            return true;
    }
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, target), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return false; // closed or minimised since
    // Asked as a pager would (source 2): window managers honour it without focus-stealing rules.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = target;
    message.type = m_connection->atom("_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2;
    message.data.data32[1] = XCB_CURRENT_TIME;
    // Per the EWMH convention, this field names the window active at the time of the request.
    message.data.data32[2] = active;
    // Sent to the root with the substructure masks, as EWMH requires, so that the window manager
    // receives it.
    xcb_send_event(c, 0, m_connection->root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    m_connection->flush();
    return true;
}

// Runs on the watch loop thread. The observer is called there under m_observerMutex, so replacing
// it waits for a call in progress.
void X11Workspace::activeWindowChanged()
{
    noteActiveWindow(*m_watchConnection);
    std::lock_guard lock(m_observerMutex);
    if (m_observer)
        m_observer();
}

bool X11Workspace::setFrontmostApplicationObserver(std::function<void()> changed)
{
    std::lock_guard lock(m_observerMutex);
    m_observer = std::move(changed);
    // Tells the caller whether changes will be reported at all.
    return m_watchLoop != nullptr;
}

// The caller holds m_mutex.
xcb_window_t X11Workspace::readActiveWindow()
{
    const std::optional<xcb_window_t> active =
        m_connection->windowProperty(m_connection->root(), m_connection->atom("_NET_ACTIVE_WINDOW"));
    return active ? *active : xcb_window_t(XCB_WINDOW_NONE);
}

bool X11Workspace::isDesktopWindow(xcb_window_t window)
{
    std::lock_guard lock(m_mutex);
    const QByteArray types = m_connection->property(window, m_connection->atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM);
    const xcb_atom_t desktop = m_connection->atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    // The property is a list of 32-bit atoms. A trailing partial entry is ignored.
    for (qsizetype i = 0; i + 4 <= types.size(); i += 4) {
        xcb_atom_t type = 0;
        std::memcpy(&type, types.constData() + i, 4);
        if (type == desktop)
            return true;
    }
    return false;
}

// Tries the active window first, unless it is none, the root, a desktop window or ours, then the
// owner, then the owner's client. For example, owner 0x04a0001c with resource_id_mask 0x001fffff
// gives base 0x04a00000 and the id "0x4a00000", which every window of that client shares.
RunningApplication X11Workspace::applicationForClipboardOwner(xcb_window_t owner, xcb_window_t active)
{
    if (active != XCB_WINDOW_NONE && active != m_connection->root() && !isDesktopWindow(active)) {
        if (std::optional<RunningApplication> app = applicationForWindow(active);
            app && app->processIdentifier != ::getpid())
            return *app;
    }
    if (std::optional<RunningApplication> app = applicationForWindow(owner))
        return *app;
    // Nothing names the owner (a remote client without class or process): its client stands in.
    RunningApplication client;
    const uint32_t base = owner & ~xcb_get_setup(m_connection->raw())->resource_id_mask;
    const QString id = QStringLiteral("0x%1").arg(base, 0, 16);
    client.localizedName = Strings::text("Workspace.XClient").arg(id);
    client.bundleIdentifier = QStringLiteral("x11-client-") + id;
    return client;
}

RunningApplication X11Workspace::describe(xcb_window_t window, qint64 pid)
{
    RunningApplication app;
    app.processIdentifier = pid;
    app.executablePath = executableOf(pid);
    // This process is named from the application's own name and identifier, not from its windows.
    if (pid == ::getpid()) {
        app.localizedName = m_ownName;
        app.bundleIdentifier = m_ownIdentifier;
        app.bundlePath = app.executablePath;
        return app;
    }
    const QByteArray classValue = m_connection->property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    // WM_CLASS holds the instance and the class as two null-terminated strings. value() gives an
    // empty part when one is missing.
    const QList<QByteArray> parts = classValue.split('\0');
    const QString instance = QString::fromLocal8Bit(parts.value(0));
    const QString windowClass = QString::fromLocal8Bit(parts.value(1));
    const QString gtkId = QString::fromUtf8(m_connection->property(window, m_connection->atom("_GTK_APPLICATION_ID")));

    DesktopEntries &entries = DesktopEntries::shared();
    std::optional<DesktopEntry> entry;
    // Desktop entries are tried in order: GTK id, class, instance, then executable path.
    if (!gtkId.isEmpty())
        entry = entries.byId(gtkId);
    if (!entry)
        entry = entries.byWindowClass(windowClass);
    if (!entry)
        entry = entries.byWindowClass(instance);
    if (!entry && !app.executablePath.isEmpty())
        entry = entries.byProgram(app.executablePath);

    const QString programName = QFileInfo(app.executablePath).fileName();
    if (entry) {
        app.localizedName = entry->name;
        app.bundleIdentifier = entry->id;
        app.bundlePath = entry->path;
        app.iconName = entry->icon;
    } else {
        // Without an entry, the class or the program's file name stands in for the name and
        // identifier.
        app.localizedName = !windowClass.isEmpty() ? windowClass : programName;
        app.bundleIdentifier = !gtkId.isEmpty() ? gtkId : !windowClass.isEmpty() ? windowClass : programName;
        app.bundlePath = app.executablePath;
    }
    return app;
}

std::optional<RunningApplication> X11Workspace::applicationForWindow(xcb_window_t window)
{
    if (window == XCB_WINDOW_NONE)
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    // The pid is read on every call. A cached description counts only while the same process owns
    // the window id, since ids can be reused.
    const qint64 pid = m_connection->processOfWindow(window);
    const auto cached = m_cache.constFind(window);
    if (cached != m_cache.constEnd() && cached->processIdentifier == pid)
        return *cached;
    RunningApplication app = describe(window, pid);
    // A window with nothing to name it gives none and is not cached.
    if (app.bundleIdentifier.isEmpty() && app.localizedName.isEmpty())
        return std::nullopt;
    if (m_cache.size() >= kCacheLimit)
        m_cache.clear();
    m_cache.insert(window, app);
    return app;
}

std::optional<RunningApplication> X11Workspace::frontmostApplication()
{
    xcb_window_t window = XCB_WINDOW_NONE;
    {
        std::lock_guard lock(m_mutex);
        window = readActiveWindow();
        if (window == XCB_WINDOW_NONE) {
            // No window manager keeps the active window: the program that copied last stands in.
            xcb_connection_t *c = m_connection->raw();
            XcbReply<xcb_get_selection_owner_reply_t> owner(
                xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, m_connection->atom("CLIPBOARD")), nullptr));
            if (owner)
                window = owner->owner;
        }
    }
    return applicationForWindow(window);
}

// The lock is held only for reading the client list. applicationForWindow takes it again for each
// window.
QList<RunningApplication> X11Workspace::runningApplications()
{
    QByteArray list;
    {
        std::lock_guard lock(m_mutex);
        list = m_connection->property(m_connection->root(), m_connection->atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    }
    QList<RunningApplication> result;
    // Duplicates by identifier and process are skipped, so several windows of one program give one
    // entry.
    auto add = [&result](const RunningApplication &app) {
        for (const RunningApplication &known : result) {
            if (known.bundleIdentifier == app.bundleIdentifier && known.processIdentifier == app.processIdentifier)
                return;
        }
        result.append(app);
    };
    for (qsizetype i = 0; i + 4 <= list.size(); i += 4) {
        xcb_window_t window = 0;
        std::memcpy(&window, list.constData() + i, 4);
        if (std::optional<RunningApplication> app = applicationForWindow(window))
            add(*app);
    }
    RunningApplication own;
    own.localizedName = m_ownName;
    own.bundleIdentifier = m_ownIdentifier;
    own.processIdentifier = ::getpid();
    own.executablePath = executableOf(own.processIdentifier);
    own.bundlePath = own.executablePath;
    // This process is always listed, even without a managed window.
    add(own);
    return result;
}

QString X11Workspace::ownBundleIdentifier() const { return m_ownIdentifier; }

bool X11Workspace::openUrl(const QUrl &url)
{
    if (!url.isValid())
        return false;
    // The desktop's opener, and the program it starts, complain on standard error quoting the URL
    // (a copied address or folder) when nothing handles it: their output is discarded. Without
    // one, Qt looks for another opener, and its complaint goes through the log's redaction.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return QDesktopServices::openUrl(url);
    QProcess process;
    process.setProgram(opener);
    // The URL goes as one encoded argument, never through a shell.
    process.setArguments({QString::fromLatin1(url.toEncoded())});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // Reports only whether the opener started, not whether anything took the URL.
    return process.startDetached();
}

// Calls outcome once. With an invalid URL, no opener or no temporary folder, it reports openUrl's
// result at once.
void X11Workspace::openUrlAndTell(const QUrl &url, std::function<void(bool opened)> outcome)
{
    const auto tell = [outcome](bool opened) {
        if (outcome)
            outcome(opened);
    };
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    auto folder = std::make_shared<QTemporaryDir>();
    if (!url.isValid() || opener.isEmpty() || !folder->isValid()) {
        tell(openUrl(url));
        return;
    }
    // The opener may run the program it starts until that program ends. A shell started apart
    // from this program runs it and names an empty file in a private folder after its exit status
    // (with the shell's own commands alone: a file is made whole or not at all), so a desktop
    // without a program for the URL is told while a browser it starts is never this program's to
    // end. Still running at the deadline: a program has taken the URL.
    const QString script = QStringLiteral("umask 077; \"$0\" \"$1\" </dev/null >/dev/null 2>&1; : > \"$2/status.$?\"");
    if (!QProcess::startDetached(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, opener,
                                                             QString::fromLatin1(url.toEncoded()), folder->path()})) {
        tell(false);
        return;
    }
    // The watcher belongs to qApp until settle deletes it, and the deadline belongs to the
    // watcher. The lambdas share the folder, which lives as long as they do.
    auto *watcher = new QFileSystemWatcher({folder->path()}, qApp);
    auto *deadline = new QTimer(watcher);
    deadline->setSingleShot(true);
    const auto settle = [watcher, deadline, folder, tell](bool late) {
        const QStringList ended = QDir(folder->path()).entryList({QStringLiteral("status.*")}, QDir::Files);
        if (!late && ended.isEmpty())
            return;
        // No file at the deadline means the opener still runs, which counts as opened. A finished
        // run counts as opened only with status 0.
        const bool opened = ended.isEmpty() || ended.constFirst() == QLatin1String("status.0");
        // Both connections are cut before tell, so a later change or timeout cannot report a
        // second time.
        watcher->disconnect();
        deadline->disconnect();
        watcher->deleteLater();
        tell(opened);
    };
    QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, watcher, [settle] { settle(false); });
    QObject::connect(deadline, &QTimer::timeout, watcher, [settle] { settle(true); });
    deadline->start(kOpenerDeadlineMs);
    // It may have ended before the watch began.
    settle(false);
}

// A path ending in .desktop is read as a file, with its base name as the id. Anything else is
// looked up as an id.
QIcon X11Workspace::iconForApplication(const QString &bundlePathOrIdentifier)
{
    std::optional<DesktopEntry> entry;
    if (bundlePathOrIdentifier.endsWith(QLatin1String(".desktop")))
        entry = DesktopEntry::read(bundlePathOrIdentifier, QFileInfo(bundlePathOrIdentifier).completeBaseName());
    else
        entry = DesktopEntries::shared().byId(bundlePathOrIdentifier);
    if (entry && !entry->icon.isEmpty()) {
        // An absolute icon path is loaded as a file, any other name from the icon theme.
        const QIcon icon = QFileInfo(entry->icon).isAbsolute() ? QIcon(entry->icon) : QIcon::fromTheme(entry->icon);
        if (!icon.isNull())
            return icon;
    }
    const QIcon generic = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    // Falls back to the theme's generic program icon, then to the plain file icon.
    return generic.isNull() ? QFileIconProvider().icon(QFileIconProvider::File) : generic;
}

QIcon X11Workspace::iconForFile(const QString &path) { return QFileIconProvider().icon(QFileInfo(path)); }
