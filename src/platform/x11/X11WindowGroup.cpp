#include "platform/WindowGroup.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

namespace WindowGroup {

void keepAboveOwnWindows(QWidget *window)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    window->winId(); // the native window, whose showing is followed below
    QWindow *handle = window->windowHandle();
    if (!handle)
        return;
    // Qt names its client leader, a window no window manager manages, as the transient parent of
    // a tool window without one; the root window is what names the whole group. Qt writes its own
    // at each showing, after the window says it is visible: this runs once the showing is done.
    QObject::connect(
        handle, &QWindow::visibleChanged, handle,
        [handle, connection](bool visible) {
            if (!visible)
                return;
            xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(handle->winId()),
                                XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &root);
            xcb_flush(connection);
        },
        Qt::QueuedConnection);
}

} // namespace WindowGroup
