/*
 * Empties a window's title under X11 by replacing its title properties with zero-length strings
 * over Qt's own xcb connection; on any other platform it does nothing.
 */
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <cstring>

#include "ui/window_title.h"

namespace {

// Blocks for the server's reply. With only_if_exists 0 an unknown name is created, so
// XCB_ATOM_NONE means the request failed.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

}  // namespace

void ClearWindowTitle(QWidget* window) {
    // X11 only: on Wayland the compositor draws the title, and offscreen has none.
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return;
    // winId() creates the native window if there is none yet.
    const auto id = static_cast<xcb_window_t>(window->winId());
    for (const char* property : {"_NET_WM_NAME", "_NET_WM_VISIBLE_NAME"}) {
        const xcb_atom_t atom = Atom(connection, property);
        if (atom != XCB_ATOM_NONE)
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom,
                                Atom(connection, "UTF8_STRING"), 8, 0, "");
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        0, "");
    // xcb only queues the changes; without the flush they could sit unsent in its buffer.
    xcb_flush(connection);
}
