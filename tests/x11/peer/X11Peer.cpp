// A small X client the X11 tests drive as "another program":
//   hang              owns the clipboard and never answers a request (prints ASKED: for each)
//   window CLASS NAME maps a window with that WM_CLASS and title
//   field             a text field; prints every change of its text
//   copy TEXT         copies TEXT as an ordinary program does
//   secret TEXT       copies TEXT as a password manager does (with the password hint)
//   mute-hint TEXT    owns the clipboard, answers for the text but never for the password hint
//   slow-text BYTES MS  owns the clipboard with a text of BYTES bytes that it sends in small parts
//                     (INCR), paced so that the whole takes at least MS milliseconds; says
//                     SENDING once its parts are arriving
//   stop-text BYTES   the same text, but it stops sending after the first part
//   burst COUNT MS DELAYS TEXT  copies "TEXT #i" COUNT times, one every MS milliseconds, each from
//                     a window of its own; the owner of copy i answers the list of its targets
//                     DELAYS[i % n] ms late (a comma-separated list), even once a newer copy has
//                     replaced it, and its text at once; prints COPIED:i for each and DONE:COUNT
//   grab LETTER       holds Shift+Super+LETTER on the root window, as a desktop's own hot key
//   fullscreen        a green window shown full screen; the lines "normal" and "full" on its
//                     input take it out of full screen and back; prints each state it reaches
// Each prints one line when it is ready.

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Interns the atom, creating it if the server does not have it yet; a failed request yields
// XCB_ATOM_NONE, and freeing the null reply is harmless.
xcb_atom_t intern(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// An unmapped 1 x 1 window to own a selection with.
xcb_window_t hiddenWindow(xcb_connection_t *c)
{
    // Takes the first screen of the setup, which is the one the DISPLAY variable normally picks.
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    // An InputOnly window with zero border and no attributes is never drawn or mapped, so it
    // exists only as a named owner for selections.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    return window;
}

// Exits with 2 when no X connection can be made; otherwise it never returns.
int hang()
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 2;
    const xcb_window_t window = hiddenWindow(c);
    const xcb_atom_t clipboard = intern(c, "CLIPBOARD");
    // The get_selection_owner round trip that follows both waits for the server to process this
    // request and checks that no other client won it; OWNED:0 is printed when ownership was lost.
    xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr);
    const bool owned = owner && owner->owner == window;
    std::free(owner);
    std::printf("OWNED:%u\n", owned ? window : 0);
    std::fflush(stdout);
    // Each request is told of and left unanswered.
    while (xcb_generic_event_t *event = xcb_wait_for_event(c)) {
        // Masking with 0x7f clears the bit the server sets on events delivered through SendEvent,
        // so those match the plain event codes too.
        if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
            std::printf("ASKED:%u\n", reinterpret_cast<xcb_selection_request_event_t *>(event)->target);
            std::fflush(stdout);
        }
        std::free(event);
    }
    // The loop ends only when the connection breaks; the process then stays alive until the test
    // kills it.
    for (;;)
        ::pause();
}

// Owns the clipboard and offers TARGETS, UTF8_STRING and the password hint; a requestor that asks
// for the hint gets no SelectionNotify at all and must give up on its own timeout.
int muteHint(const char *text)
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 2;
    const xcb_window_t window = hiddenWindow(c);
    const xcb_atom_t clipboard = intern(c, "CLIPBOARD");
    const xcb_atom_t targets = intern(c, "TARGETS");
    const xcb_atom_t utf8 = intern(c, "UTF8_STRING");
    const xcb_atom_t hint = intern(c, "x-kde-passwordManagerHint");
    xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
    xcb_flush(c);
    std::printf("OWNED:%u\n", window);
    std::fflush(stdout);
    while (xcb_generic_event_t *event = xcb_wait_for_event(c)) {
        if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
            auto *request = reinterpret_cast<xcb_selection_request_event_t *>(event);
            xcb_atom_t property = XCB_ATOM_NONE;
            if (request->target == targets) {
                // Three atoms of format 32, so the count passed below is 3 elements, not bytes.
                const xcb_atom_t offered[] = {targets, utf8, hint};
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, request->property, XCB_ATOM_ATOM, 32,
                                    3, offered);
                property = request->property;
            } else if (request->target == utf8) {
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, request->property, utf8, 8,
                                    uint32_t(std::strlen(text)), text);
                property = request->property;
            } else if (request->target == hint) {
                std::free(event);
                // Freeing here and skipping the SelectionNotify below is what leaves the hint
                // request unanswered.
                continue; // never answered
            }
            // Targets not handled above reach this point with property None, which tells the
            // requestor the conversion was refused.
            xcb_selection_notify_event_t notify{};
            notify.response_type = XCB_SELECTION_NOTIFY;
            notify.time = request->time;
            notify.requestor = request->requestor;
            notify.selection = request->selection;
            notify.target = request->target;
            notify.property = property;
            // An empty event mask sends the event to the client that created the requestor window,
            // as selection replies require.
            xcb_send_event(c, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&notify));
            xcb_flush(c);
        }
        std::free(event);
    }
    return 0;
}

// The text a slow owner sends: numbered lines, cut to the length asked for.
std::string slowText(size_t bytes)
{
    // Reserves 32 bytes past the limit because the last line can overrun before resize cuts it;
    // for 30 bytes the two lines make 38 characters, cut to 30, and for 0 bytes the text stays
    // empty.
    std::string text;
    text.reserve(bytes + 32);
    for (size_t i = 0; text.size() < bytes; ++i)
        text += "slowly sent line " + std::to_string(i) + '\n';
    text.resize(bytes);
    return text;
}

// Owns the clipboard with a text sent incrementally: after the INCR announcement each part goes
// when the reader has taken the one before, no sooner than its share of `totalMs`. With
// `stopAfter` parts sent, the owner goes silent and never answers again.
int incrementalText(size_t bytes, int totalMs, int stopAfter)
{
    // Each incremental part carries at most 64 KiB.
    constexpr size_t kPart = 64 * 1024;
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 2;
    const xcb_window_t window = hiddenWindow(c);
    const xcb_atom_t clipboard = intern(c, "CLIPBOARD");
    const xcb_atom_t targets = intern(c, "TARGETS");
    const xcb_atom_t utf8 = intern(c, "UTF8_STRING");
    const xcb_atom_t incr = intern(c, "INCR");
    const std::string text = slowText(bytes);
    // Number of non-empty parts, rounded up: 150000 bytes make (150000 + 65535) / 65536 = 3 parts,
    // the last of 18928 bytes; an empty zero-length part always follows them.
    const size_t parts = (bytes + kPart - 1) / kPart;
    xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
    xcb_flush(c);
    std::printf("OWNED:%u\n", window);
    std::fflush(stdout);

    // Only one reader is served at a time; a UTF8_STRING request that arrives while a transfer is
    // running falls through and is refused with property None.
    struct Transfer {
        xcb_window_t requestor = XCB_WINDOW_NONE;
        xcb_atom_t property = XCB_ATOM_NONE;
        size_t sent = 0; // parts sent, the final empty one included
        std::chrono::steady_clock::time_point started;
    } transfer;
    while (xcb_generic_event_t *event = xcb_wait_for_event(c)) {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_SELECTION_REQUEST) {
            auto *request = reinterpret_cast<xcb_selection_request_event_t *>(event);
            xcb_atom_t property = XCB_ATOM_NONE;
            if (request->target == targets) {
                const xcb_atom_t offered[] = {targets, utf8};
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, request->property, XCB_ATOM_ATOM, 32,
                                    2, offered);
                property = request->property;
            } else if (request->target == utf8 && transfer.requestor == XCB_WINDOW_NONE) {
                // Parts are asked for by deleting the property: watch the reader's window.
                const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
                // Selects property-change events on the reader's window from this connection, so
                // the owner sees the deletions that ask for each next part.
                xcb_change_window_attributes(c, request->requestor, XCB_CW_EVENT_MASK, &mask);
                const uint32_t size = uint32_t(bytes);
                // The INCR property holds the total size as one 32-bit value; the first part goes
                // only after the reader deletes this property.
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, request->property, incr, 32, 1,
                                    &size);
                property = request->property;
                // The start time anchors the pacing of every part of this transfer.
                transfer = {request->requestor, request->property, 0, std::chrono::steady_clock::now()};
            }
            xcb_selection_notify_event_t notify{};
            notify.response_type = XCB_SELECTION_NOTIFY;
            notify.time = request->time;
            notify.requestor = request->requestor;
            notify.selection = request->selection;
            notify.target = request->target;
            notify.property = property;
            xcb_send_event(c, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&notify));
            xcb_flush(c);
        } else if (type == XCB_PROPERTY_NOTIFY) {
            auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(event);
            // The sent <= parts bound also ignores deletions after a stop, since a stop pushes
            // sent past it.
            if (notify->window == transfer.requestor && notify->atom == transfer.property
                && notify->state == XCB_PROPERTY_DELETE && transfer.sent <= parts) {
                // stopAfter is -1 for slow-text, so that mode never stops; stop-text passes 1 and
                // goes silent at the deletion that follows the first part.
                if (stopAfter >= 0 && transfer.sent >= size_t(stopAfter)) {
                    std::printf("STOPPED:%zu\n", transfer.sent);
                    std::fflush(stdout);
                    transfer.sent = parts + 1; // silent from now on
                } else {
                    // Part k is due at totalMs * (k + 1) / (parts + 1) after the start: with 3000
                    // ms and 2 parts, the parts go no sooner than 1000 and 2000 ms, and the empty
                    // end at 3000 ms. The arithmetic is done in long.
                    const auto due =
                        transfer.started
                        + std::chrono::milliseconds(long(totalMs) * long(transfer.sent + 1) / long(parts + 1));
                    const auto wait = due - std::chrono::steady_clock::now();
                    if (wait > std::chrono::steady_clock::duration::zero())
                        ::usleep(useconds_t(std::chrono::duration_cast<std::chrono::microseconds>(wait).count()));
                    const size_t offset = transfer.sent * kPart;
                    // Once every byte has been sent, the offset reaches the text's length and the
                    // length becomes 0; that empty part ends the transfer for the reader.
                    const size_t length = offset < bytes ? std::min(kPart, bytes - offset) : 0;
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, transfer.requestor, transfer.property, utf8, 8,
                                        uint32_t(length), text.data() + offset);
                    xcb_flush(c);
                    // The second part is written only after the reader has taken the first, so
                    // SENDING means the reader is actively pulling parts.
                    if (++transfer.sent == 2) {
                        std::printf("SENDING:%zu\n", transfer.sent); // its parts are arriving
                        std::fflush(stdout);
                    }
                    if (transfer.sent > parts) {
                        // Clearing the transfer lets the next UTF8_STRING request start a new one.
                        transfer = {}; // done: it may be asked for again
                        std::printf("SENT:%zu\n", bytes);
                        std::fflush(stdout);
                    }
                }
            }
        }
        std::free(event);
    }
    return 0;
}

// Exits with 2 without a connection; otherwise it runs until the connection breaks.
int window(const char *windowClass, const char *title)
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 2;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    // Exposure and structure-notify events are selected so that the MapNotify awaited below
    // arrives on this connection.
    const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 100, 100, 300, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                      values);
    std::string wmClass = std::string(windowClass);
    std::string instance = wmClass;
    for (char &ch : instance)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    // WM_CLASS holds the instance name and then the class, each terminated by NUL: "TaviProbe"
    // becomes "taviprobe\0TaviProbe\0".
    const std::string classValue = instance + '\0' + wmClass + '\0';
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        uint32_t(classValue.size()), classValue.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        uint32_t(std::strlen(title)), title);
    const uint32_t pid = uint32_t(::getpid());
    // _NET_WM_PID lets a reader of the window map it back to this process.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, intern(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    xcb_map_window(c, window);
    xcb_flush(c);
    bool announced = false;
    while (xcb_generic_event_t *event = xcb_wait_for_event(c)) {
        // The line is printed only for the first MapNotify, because a window manager may unmap and
        // remap the window later.
        if (!announced && (event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            std::printf("WINDOW:%u\n", window);
            std::fflush(stdout);
            announced = true;
        }
        std::free(event);
    }
    return 0;
}

// Answers a request for the clipboard with `text` under UTF8_STRING, or with the list of targets.
void answer(xcb_connection_t *c, const xcb_selection_request_event_t &request, const std::string &text,
            xcb_atom_t targets, xcb_atom_t utf8)
{
    xcb_atom_t property = XCB_ATOM_NONE;
    if (request.target == targets) {
        const xcb_atom_t offered[] = {targets, utf8};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, request.property, XCB_ATOM_ATOM, 32, 2,
                            offered);
        property = request.property;
    } else if (request.target == utf8) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, request.property, utf8, 8,
                            uint32_t(text.size()), text.data());
        property = request.property;
    }
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = property;
    xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&notify));
}

// Copy i is made at i * everyMs milliseconds after the start. Each copy owns the clipboard from a
// window of its own, which is never destroyed, so older owners keep answering requests after they
// have lost the selection.
int burst(int count, int everyMs, const char *delayList, const char *prefix)
{
    using Clock = std::chrono::steady_clock;
    std::vector<int> delays;
    // Parses "100,0,250" into {100, 0, 250}: atoi stops at each comma, and the pointer moves past
    // the comma or to an empty string at the end.
    for (const char *at = delayList; *at;) {
        delays.push_back(std::atoi(at));
        at = std::strchr(at, ',');
        at = at ? at + 1 : "";
    }
    // An empty list means no delay for any copy.
    if (delays.empty())
        delays.push_back(0);
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 2;
    const xcb_atom_t clipboard = intern(c, "CLIPBOARD");
    const xcb_atom_t targets = intern(c, "TARGETS");
    const xcb_atom_t utf8 = intern(c, "UTF8_STRING");
    struct Copy {
        xcb_window_t window;
        std::string text;
        int delayMs;
    };
    std::vector<Copy> copies;
    struct Late {
        Clock::time_point due;
        xcb_selection_request_event_t request;
        std::string text;
    };
    std::vector<Late> late;
    const auto started = Clock::now();
    for (;;) {
        auto now = Clock::now();
        const int made = int(copies.size());
        // Catches up on copies that are overdue; the continue below skips request handling until
        // the schedule is met, so copies made late come back to back.
        if (made < count && now >= started + std::chrono::milliseconds(long(everyMs) * made)) {
            const xcb_window_t window = hiddenWindow(c);
            copies.push_back(
                {window, std::string(prefix) + " #" + std::to_string(made), delays[size_t(made) % delays.size()]});
            xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
            xcb_flush(c);
            std::printf("COPIED:%d\n", made);
            if (made + 1 == count)
                std::printf("DONE:%d\n", count);
            std::fflush(stdout);
            continue;
        }
        // Sends every late answer whose time has come, in the order the requests arrived, and
        // drops each one once it is sent.
        for (auto it = late.begin(); it != late.end();) {
            if (it->due > now) {
                ++it;
                continue;
            }
            answer(c, it->request, it->text, targets, utf8);
            it = late.erase(it);
        }
        xcb_flush(c);
        // Polling never blocks; the wait happens in poll below, so copies and late answers keep
        // their times.
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
                // The Late entry copies the request by value, so it outlives the event freed
                // further down.
                const auto &request = *reinterpret_cast<xcb_selection_request_event_t *>(event);
                const auto copy = std::find_if(copies.cbegin(), copies.cend(),
                                               [&](const Copy &each) { return each.window == request.owner; });
                // A request addressed to an owner window that is not in the list is answered with
                // empty text.
                const std::string text = copy != copies.cend() ? copy->text : std::string();
                // Only the list of targets is delayed; the text itself is always answered at once.
                const int delay = copy != copies.cend() && request.target == targets ? copy->delayMs : 0;
                if (delay > 0)
                    late.push_back({Clock::now() + std::chrono::milliseconds(delay), request, text});
                else
                    answer(c, request, text, targets, utf8);
            }
            std::free(event);
        }
        xcb_flush(c);
        // Exits with 2 once the connection breaks; otherwise the loop never ends.
        if (xcb_connection_has_error(c))
            return 2;
        // Sleeps until the next copy, the next late answer or the next request.
        now = Clock::now();
        // Sleeps at most one second even when nothing is scheduled.
        auto wake = now + std::chrono::seconds(1);
        if (int(copies.size()) < count)
            wake = std::min(wake, started + std::chrono::milliseconds(long(everyMs) * long(copies.size())));
        for (const Late &each : late)
            wake = std::min(wake, each.due);
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&fd, 1, int(std::max<long>(0, long(std::chrono::ceil<std::chrono::milliseconds>(wake - now).count()))));
    }
}

int grabKey(char letter)
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 2;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(c);
    // The lowercase character is used as the keysym, which matches the Latin-letter keysyms; the
    // returned array ends with XCB_NO_SYMBOL, and a letter with no keycode exits with 3.
    xcb_keycode_t *codes =
        xcb_key_symbols_get_keycode(symbols, xcb_keysym_t(std::tolower(static_cast<unsigned char>(letter))));
    if (!codes || codes[0] == XCB_NO_SYMBOL)
        return 3;
    // The grab matches only this exact modifier set, Shift plus Mod4; asynchronous modes keep the
    // keyboard from freezing. The checked variant reports BadAccess when another client already
    // holds the combination.
    const xcb_void_cookie_t cookie = xcb_grab_key_checked(c, 1, screen->root, XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4,
                                                          codes[0], XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    std::free(codes);
    // Exit code 4 means the grab was refused.
    if (xcb_generic_error_t *error = xcb_request_check(c, cookie)) {
        std::free(error);
        return 4;
    }
    std::printf("GRABBED\n");
    std::fflush(stdout);
    while (xcb_generic_event_t *event = xcb_wait_for_event(c))
        std::free(event);
    xcb_key_symbols_free(symbols);
    return 0;
}

int field(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLineEdit edit;
    edit.setWindowTitle(QStringLiteral("Tavi Peer Field"));
    edit.resize(400, 40);
    // Prints every change of the text, including those made by another program pasting or typing
    // into the field.
    QObject::connect(&edit, &QLineEdit::textChanged, [](const QString &text) {
        std::printf("TEXT:%s\n", text.toUtf8().constData());
        std::fflush(stdout);
    });
    edit.show();
    // Waits 300 ms after show so the window is mapped before the field asks for activation and
    // focus; READY carries the window id that tests target.
    QTimer::singleShot(300, &edit, [&edit] {
        edit.activateWindow();
        edit.setFocus();
        std::printf("READY:%llu\n", static_cast<unsigned long long>(edit.winId()));
        std::fflush(stdout);
    });
    return app.exec();
}

// argv[2] is the text to copy. QClipboard takes ownership of the mime data; the concealed variant
// adds the password manager hint format.
int copy(int argc, char **argv, bool concealed)
{
    QApplication app(argc, argv);
    auto *mime = new QMimeData;
    mime->setText(QString::fromUtf8(argv[2]));
    if (concealed)
        mime->setData(QStringLiteral("x-kde-passwordManagerHint"), "secret");
    QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
    // A zero-delay timer prints COPIED:1 only once the event loop runs, after setMimeData has
    // returned.
    QTimer::singleShot(0, [] {
        std::printf("COPIED:1\n");
        std::fflush(stdout);
    });
    return app.exec();
}

// Tells each state as the window manager has it (Qt follows _NET_WM_STATE).
class FullScreenWindow : public QWidget {
protected:
    // Reports each window state change after the base class has applied it.
    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::WindowStateChange)
            tell();
    }
    // Reports the state the window has when first shown, so a reader sees a line even if no state
    // change follows.
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        tell();
    }

private:
    void tell()
    {
        // winId() gives the native window id that tests use to address this window.
        std::printf("STATE:%s %llu\n", isFullScreen() ? "full" : "normal", static_cast<unsigned long long>(winId()));
        std::fflush(stdout);
    }
};

int fullScreen(int argc, char **argv)
{
    QApplication app(argc, argv);
    FullScreenWindow window;
    window.setWindowTitle(QStringLiteral("Tavi Peer Full Screen"));
    QPalette palette = window.palette();
    // A solid green background with autofill makes the full-screen window easy to recognize on
    // screen.
    palette.setColor(QPalette::Window, QColor(0x00, 0xff, 0x00));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.resize(500, 400);
    // Watches standard input (fd 0) for the lines "normal" and "full".
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&window, &input] {
        char line[64] = {};
        // Each read takes at most 63 bytes, and only the start of what one read returns is
        // compared.
        const ssize_t read = ::read(0, line, sizeof line - 1);
        // At end of input or on an error, the notifier is turned off; a readable descriptor at EOF
        // would otherwise fire again and again.
        if (read <= 0) {
            input.setEnabled(false);
            return;
        }
        if (std::strncmp(line, "normal", 6) == 0)
            window.showNormal();
        else if (std::strncmp(line, "full", 4) == 0)
            window.showFullScreen();
    });
    // The window starts full screen; its first STATE line comes from showEvent.
    window.showFullScreen();
    return app.exec();
}

} // namespace

// Picks the mode from argv[1] once enough arguments are present; exit code 1 prints the usage, 2
// means no X connection, and 3 and 4 come from grab.
int main(int argc, char **argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "hang") == 0)
        return hang();
    if (argc >= 4 && std::strcmp(argv[1], "window") == 0)
        return window(argv[2], argv[3]);
    if (argc >= 3 && std::strcmp(argv[1], "mute-hint") == 0)
        return muteHint(argv[2]);
    if (argc >= 4 && std::strcmp(argv[1], "slow-text") == 0)
        return incrementalText(std::strtoul(argv[2], nullptr, 10), std::atoi(argv[3]), -1);
    // stop-text passes no pacing time and stops after one part, so the reader gets the first part
    // at once and nothing after it.
    if (argc >= 3 && std::strcmp(argv[1], "stop-text") == 0)
        return incrementalText(std::strtoul(argv[2], nullptr, 10), 0, 1);
    if (argc >= 3 && std::strcmp(argv[1], "secret") == 0)
        return copy(argc, argv, true);
    if (argc >= 3 && std::strcmp(argv[1], "copy") == 0)
        return copy(argc, argv, false);
    if (argc >= 6 && std::strcmp(argv[1], "burst") == 0)
        return burst(std::atoi(argv[2]), std::atoi(argv[3]), argv[4], argv[5]);
    if (argc >= 3 && std::strcmp(argv[1], "grab") == 0)
        return grabKey(argv[2][0]);
    if (argc >= 2 && std::strcmp(argv[1], "field") == 0)
        return field(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "fullscreen") == 0)
        return fullScreen(argc, argv);
    std::fprintf(stderr,
                 "usage: %s hang | window CLASS TITLE | field | copy TEXT | secret TEXT | mute-hint TEXT | slow-text "
                 "BYTES MS | stop-text BYTES | burst COUNT MS DELAYS TEXT | grab LETTER | fullscreen\n",
                 argv[0]);
    return 1;
}
