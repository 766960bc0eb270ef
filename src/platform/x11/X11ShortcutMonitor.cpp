/*
 * Holds global key combinations on the X root window and runs their actions when one is pressed.
 * Each registration maps a key code and modifier flags to the grab made for it and its action.
 * m_mutex guards the registrations and the suspended flag, which callers and the loop thread
 * share. Grabs are made and released as tasks on the event loop's thread, through post or
 * postAndWait. A keyboard mapping change grabs again the combinations whose key or modifiers
 * moved. Suspending releases every grab but keeps the registrations, so that resuming can grab
 * them again. Presses are matched on the loop thread, and their actions run on the main queue.
 */
#include "platform/x11/X11ShortcutMonitor.h"

#include "platform/DispatchQueue.h"
#include "platform/Log.h"
#include "platform/x11/QtEventTime.h"

using namespace std::chrono_literals;

namespace {
// Bound on each wait for a task on the loop thread. Past it the caller goes on without an answer,
// though the posted task may still run later.
constexpr auto kServerTimeout = 1000ms;
// Error code with which the server refuses a grab that another client already holds. grab() uses
// it to tell that case from other failures.
constexpr uint8_t kBadAccess = 10;
} // namespace

// Returns null when no X connection opens. The constructor starts the loop, so the monitor listens
// as soon as it exists.
std::unique_ptr<X11ShortcutMonitor> X11ShortcutMonitor::create()
{
    std::unique_ptr<XcbConnection> connection = XcbConnection::open();
    if (!connection)
        return nullptr;
    return std::unique_ptr<X11ShortcutMonitor>(new X11ShortcutMonitor(std::move(connection)));
}

X11ShortcutMonitor::X11ShortcutMonitor(std::unique_ptr<XcbConnection> connection)
    : m_connection(std::move(connection)),
      m_keyboard(std::make_unique<X11Keyboard>(*m_connection)),
      m_loop(*m_connection, QStringLiteral("hot keys"))
{
    // handleEvent runs on the loop's own thread, never on the caller's.
    m_loop.start([this](const xcb_generic_event_t &event) { handleEvent(event); });
}

X11ShortcutMonitor::~X11ShortcutMonitor()
{
    // Grabs are released while the loop still runs, because ungrabbing happens in tasks posted to
    // it.
    unregisterAllShortcuts();
    m_loop.stop();
}

// Every grab is repeated with none, Caps Lock, Num Lock, and both, so a lock key that is on does
// not stop the server from delivering the press.
QList<uint16_t> X11ShortcutMonitor::lockVariants() const
{
    const uint16_t numLock = m_keyboard->numLockMask();
    return {0, XCB_MOD_MASK_LOCK, numLock, uint16_t(numLock | XCB_MOD_MASK_LOCK)};
}

// Goes from the Qt key to a keysym, and from the keysym to a key code on the current keyboard. It
// gives none when no key produces the keysym. Modifier bits come from the current mapping too, so
// after a mapping change the same shortcut may need other bits.
std::optional<X11ShortcutMonitor::Grab> X11ShortcutMonitor::target(const Shortcut &shortcut) const
{
    const xcb_keysym_t keysym = X11Keyboard::keysymForQtKey(Shortcut::qtKey(shortcut.keyCode));
    const std::optional<xcb_keycode_t> keycode = m_keyboard->keycodeFor(keysym);
    if (!keycode)
        return std::nullopt;
    return Grab{*keycode, m_keyboard->modifiersFor(shortcut.modifierFlags)};
}

std::optional<X11ShortcutMonitor::Grab> X11ShortcutMonitor::grab(const Shortcut &shortcut)
{
    const std::optional<Grab> wanted = target(shortcut);
    if (!wanted) {
        LOG_WARNING("X11ShortcutMonitor::grab()",
                    QStringLiteral("No key on this keyboard for %1").arg(shortcut.displayText()));
        return std::nullopt;
    }
    const Grab result = *wanted;
    xcb_connection_t *c = m_connection->raw();
    QList<xcb_void_cookie_t> cookies;
    // All variants are sent as checked requests before any is checked, so their errors are
    // gathered in one pass.
    for (uint16_t variant : lockVariants())
        cookies.append(xcb_grab_key_checked(c, 1, m_connection->root(), uint16_t(result.modifiers | variant),
                                            result.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    bool taken = false;
    bool failed = false;
    for (const xcb_void_cookie_t &cookie : cookies) {
        // A single failed variant fails the whole grab. A BadAccess among the failures means
        // another program holds the combination.
        if (XcbReply<xcb_generic_error_t> error{xcb_request_check(c, cookie)}) {
            failed = true;
            taken = taken || error->error_code == kBadAccess;
        }
    }
    if (failed) {
        // Releases the variants that did succeed, so a combination is never left half held.
        ungrab(result);
        LOG_WARNING("X11ShortcutMonitor::grab()",
                    taken ? QStringLiteral("%1 is already used by another program").arg(shortcut.displayText())
                          : QStringLiteral("%1 could not be registered").arg(shortcut.displayText()));
        return std::nullopt;
    }
    return result;
}

void X11ShortcutMonitor::ungrab(const Grab &grab)
{
    xcb_connection_t *c = m_connection->raw();
    for (uint16_t variant : lockVariants())
        xcb_ungrab_key(c, grab.keycode, m_connection->root(), uint16_t(grab.modifiers | variant));
    // Answered once the server has let go, so that another program can have the combination as
    // soon as this returns.
    XcbReply<xcb_get_input_focus_reply_t> done(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Returns true when the combination is held. Registering a combination that is already registered
// only replaces its action, without asking the server again.
bool X11ShortcutMonitor::registerShortcut(const Shortcut &shortcut, std::function<void()> action)
{
    if (!shortcut.isValid())
        return false;
    const Key key{shortcut.keyCode, shortcut.modifierFlags};
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_registrations.find(key);
        if (found != m_registrations.end()) {
            found->second.second = std::move(action);
            return true;
        }
    }
    // The task may outlive a timed-out wait: it owns what it uses.
    auto registered = std::make_shared<std::atomic<bool>>(false);
    // The grab runs on the loop thread, and the caller blocks for at most kServerTimeout.
    const bool answered = m_loop.postAndWait(
        [this, shortcut, key, action = std::move(action), registered] {
            if (std::optional<Grab> grabbed = grab(shortcut)) {
                std::lock_guard lock(m_mutex);
                // Suspended: the grab only asked whether another program holds the combination.
                if (m_suspended)
                    ungrab(*grabbed);
                // A suspended registration still records its grab, so that unregistering and
                // resuming know its key code.
                m_registrations[key] = {*grabbed, action};
                *registered = true;
            }
        },
        kServerTimeout);
    if (!answered)
        LOG_WARNING("X11ShortcutMonitor::registerShortcut()", QStringLiteral("The X server did not answer in time"));
    // A timeout gives false even if the task registers the combination afterwards.
    return answered && *registered;
}

// Drops the registration at once. The ungrab is posted without waiting for it, and nothing is sent
// while suspended, because nothing is held then.
void X11ShortcutMonitor::unregisterShortcut(const Shortcut &shortcut)
{
    std::optional<Grab> grab;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_registrations.find({shortcut.keyCode, shortcut.modifierFlags});
        if (found == m_registrations.end())
            return;
        grab = found->second.first;
        m_registrations.erase(found);
        if (m_suspended)
            return;
    }
    m_loop.post([this, grab = *grab] { ungrab(grab); });
}

// Waits for the ungrabs, so the server has let go before the destructor stops the loop.
void X11ShortcutMonitor::unregisterAllShortcuts()
{
    QList<Grab> grabs;
    {
        std::lock_guard lock(m_mutex);
        if (!m_suspended)
            for (const auto &entry : m_registrations)
                grabs.append(entry.second.first);
        m_registrations.clear();
    }
    if (!grabs.isEmpty())
        m_loop.postAndWait(
            [this, grabs] {
                for (const Grab &grab : grabs)
                    ungrab(grab);
            },
            kServerTimeout);
}

// Asking for the current state does nothing. Resuming grabs each registration again and drops any
// that can no longer be held.
void X11ShortcutMonitor::setSuspended(bool suspended)
{
    QList<Grab> grabs;
    {
        std::lock_guard lock(m_mutex);
        if (m_suspended == suspended)
            return;
        m_suspended = suspended;
        for (const auto &entry : m_registrations)
            grabs.append(entry.second.first);
    }
    if (suspended) {
        m_loop.postAndWait(
            [this, grabs] {
                for (const Grab &grab : grabs)
                    ungrab(grab);
            },
            kServerTimeout);
        return;
    }
    // The keyboard may have changed meanwhile, and another program may have taken a combination.
    m_loop.postAndWait(
        [this] {
            std::lock_guard lock(m_mutex);
            // If setSuspended(true) came while this task waited in the queue, the later call wins
            // and nothing is grabbed.
            if (m_suspended)
                return;
            for (auto it = m_registrations.begin(); it != m_registrations.end();) {
                const Shortcut shortcut(it->first.first, it->first.second);
                if (const std::optional<Grab> grabbed = grab(shortcut)) {
                    it->second.first = *grabbed;
                    ++it;
                } else {
                    LOG_WARNING("X11ShortcutMonitor::setSuspended()",
                                QStringLiteral("%1 could not be held again").arg(shortcut.displayText()));
                    it = m_registrations.erase(it);
                }
            }
        },
        kServerTimeout);
}

bool X11ShortcutMonitor::isSuspended() const
{
    std::lock_guard lock(m_mutex);
    return m_suspended;
}

bool X11ShortcutMonitor::isShortcutRegistered(const Shortcut &shortcut) const
{
    std::lock_guard lock(m_mutex);
    return m_registrations.count({shortcut.keyCode, shortcut.modifierFlags}) > 0;
}

void X11ShortcutMonitor::handleEvent(const xcb_generic_event_t &event)
{
    // The top bit of response_type marks events sent by another client. Masking it handles those
    // events like the server's own.
    const uint8_t type = event.response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY) {
        auto mapping = reinterpret_cast<const xcb_mapping_notify_event_t &>(event);
        if (mapping.request == XCB_MAPPING_POINTER)
            return;
        // The server also says so when only the sending keyboard changes (XTest, say): a shortcut
        // whose key and modifiers stay keeps its grab, so it is never missing for a moment. One
        // whose key moved is grabbed on its new code before the old grab goes.
        std::lock_guard lock(m_mutex);
        // The keyboard tables are refreshed under the same lock as the registrations they are
        // matched against.
        m_keyboard->refresh(&mapping);
        if (m_suspended)
            return; // resuming grabs every combination on the keyboard of that moment
        for (auto it = m_registrations.begin(); it != m_registrations.end();) {
            const Shortcut shortcut(it->first.first, it->first.second);
            const Grab old = it->second.first;
            const std::optional<Grab> wanted = target(shortcut);
            if (wanted && wanted->keycode == old.keycode && wanted->modifiers == old.modifiers) {
                ++it;
                continue;
            }
            // For example, if a key moves from code 38 to 40, the grab on 40 is made before 38 is
            // released. If the new grab fails, the old one is still released and the registration
            // is dropped.
            const std::optional<Grab> grabbed = wanted ? grab(shortcut) : std::nullopt;
            ungrab(old);
            if (grabbed) {
                it->second.first = *grabbed;
                ++it;
            } else {
                it = m_registrations.erase(it);
            }
        }
        return;
    }
    if (type == XCB_KEY_RELEASE) {
        const auto &release = reinterpret_cast<const xcb_key_release_event_t &>(event);
        // The release time is kept per key code, so the next press of that key can be checked
        // against it.
        m_lastRelease.insert(release.detail, release.time);
        return;
    }
    if (type != XCB_KEY_PRESS)
        return;
    const auto &press = reinterpret_cast<const xcb_key_press_event_t &>(event);
    // Auto-repeat sends a release and a press with one time stamp: one press, one action.
    if (m_lastRelease.value(press.detail, 0) == press.time)
        return;
    // Lock keys are left out of the comparison, matching the lock variants grabbed. For example,
    // Control+C pressed with Caps Lock on arrives as Control|Lock, masks to Control, and matches.
    const uint16_t relevant =
        XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | m_keyboard->altMask() | m_keyboard->superMask();
    const uint16_t state = press.state & relevant;
    std::function<void()> action;
    {
        std::lock_guard lock(m_mutex);
        for (const auto &entry : m_registrations) {
            const Grab &grab = entry.second.first;
            // The first registration with the same key code and modifiers wins.
            if (grab.keycode == press.detail && grab.modifiers == state) {
                action = entry.second.second;
                break;
            }
        }
    }
    // The action is copied out under the lock and run on the main queue outside it. The press time
    // is handed to QtEventTime before the action runs.
    if (action)
        MainQueue::async([action = std::move(action), time = press.time] {
            QtEventTime::userActed(time);
            action();
        });
}
