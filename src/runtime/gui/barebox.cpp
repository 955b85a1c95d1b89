/*
 * Shows a message without the toolkit's event loop: the text and button are drawn into an image by
 * Qt, and a plain window on a separate xcb connection shows that image. The button's rectangle
 * comes out of the drawing step and is later used to judge clicks. The keyboard table is fetched
 * before the window is mapped. After that one blocking loop repaints on exposure and tests each
 * release, key and close request until one ends the box.
 */
#include "runtime/gui/barebox.h"

#include <xcb/xcb.h>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace qf::rt {

namespace {

// Keys that end the box: Return, Enter, Escape, space.
constexpr xcb_keysym_t kEndingKeys[] = {0xff0d, 0xff8d, 0xff1b, 0x0020};

// The xcb library allocates replies and events with malloc and leaves them to the caller, so they
// are released with free, not delete.
struct Reply {
    void operator()(void* reply) const { std::free(reply); }
};

// Waits for the server's answer, one round trip a call. The 0 asks the server to create a name it
// does not have yet; a failed request gives XCB_ATOM_NONE.
xcb_atom_t atomOf(xcb_connection_t* c, const char* name) {
    const std::unique_ptr<xcb_intern_atom_reply_t, Reply> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The box's face, drawn by the toolkit into an image: the text, wrapped,
// and the OK button at `button`.
QImage faceOf(const QString& text, QRect* button) {
    const QFont font = QGuiApplication::font();
    const QFontMetrics metrics(font);
    const int margin = metrics.height();
    const int width = 44 * metrics.averageCharWidth();
    // The 10000 is only room to wrap in; the result has the height the text really takes.
    const QRect bounds =
        metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap | Qt::AlignLeft, text);
    const QSize buttonSize(metrics.horizontalAdvance(QStringLiteral("OK")) + 4 * margin,
                           metrics.height() + margin / 2);
    // Three margins: above the text, between text and button, and below the button. With a line
    // height of 16 and an average character width of 7, one line of text gives a face of 340 by 88
    // and a button 24 high with its top at 48.
    const QSize size(width + 2 * margin, bounds.height() + buttonSize.height() + 3 * margin);
    *button = QRect(QPoint((size.width() - buttonSize.width()) / 2,
                           size.height() - margin - buttonSize.height()),
                    buttonSize);
    // Four bytes a pixel, so rows follow each other without padding and can be sent as they lie in
    // memory.
    QImage face(size, QImage::Format_RGB32);
    face.fill(Qt::white);
    QPainter p(&face);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRect(margin, margin, width, bounds.height()), Qt::TextWordWrap | Qt::AlignLeft,
               text);
    p.fillRect(*button, QColor(225, 225, 225));
    // A one pixel outline reaches one pixel past the rectangle's width and height, so it is drawn
    // one smaller to stay inside the button.
    p.drawRect(button->adjusted(0, 0, -1, -1));
    p.drawText(*button, Qt::AlignCenter, QStringLiteral("OK"));
    return face;
}

// Copies `face` onto `window`, in strips each within one request.
void paint(xcb_connection_t* c, xcb_window_t window, xcb_gcontext_t gc, uint8_t depth,
           const QImage& face) {
    // The limit is counted in units of four bytes; the 64 bytes leave room for the request's
    // header. A limit of 65535 units leaves 262076 bytes, which is 192 rows of a face 340 pixels
    // wide.
    const uint32_t most = xcb_get_maximum_request_length(c) * 4 - 64;
    // At least one row, or the loop below would never advance.
    const int rows = std::max(1, int(most / uint32_t(face.bytesPerLine())));
    for (int y = 0; y < face.height(); y += rows) {
        const int h = std::min(rows, face.height() - y);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, uint16_t(face.width()), uint16_t(h),
                      0, int16_t(y), 0, depth, uint32_t(face.bytesPerLine() * h),
                      face.constScanLine(y));
    }
    // Requests wait in a buffer, and the caller goes back to blocking on events, so they are
    // pushed out here.
    xcb_flush(c);
}

// The keysyms of each keycode of the display's keyboard.
struct Keys {
    xcb_keycode_t first = 0;
    int perCode = 0;
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, Reply> map;

    // The table is flat, with perCode keysyms for each keycode from `first` on: with first 8 and
    // perCode 7, code 36 owns entries 196 to 202. A match in any column counts, so Shift and other
    // modifiers make no difference. Without a table no key ends the box, but the button and the
    // window's close still do.
    bool ends(xcb_keycode_t code) const {
        if (!map || code < first) return false;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
        const int at = (code - first) * perCode;
        if (at + perCode > xcb_get_keyboard_mapping_keysyms_length(map.get())) return false;
        for (int i = 0; i < perCode; ++i)
            for (const xcb_keysym_t key : kEndingKeys)
                if (syms[at + i] == key) return true;
        return false;
    }
};

}  // namespace

bool showBareBox(const QString& caption, const QString& text) {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns an object even when it fails, and that object has to be disconnected
    // too.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    // Screen records vary in length, so the chosen one is reached by stepping, not by index.
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    const xcb_screen_t* screen = it.data;

    QRect button;
    // Drawn before the window exists, because the window takes its size from the face.
    const QImage face = faceOf(text, &button);
    const xcb_window_t window = xcb_generate_id(c);
    // The values must stand in the order of their mask bits, background before event mask.
    const uint32_t values[] = {screen->white_pixel,
                               XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS |
                                   XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root,
                      int16_t((screen->width_in_pixels - face.width()) / 2),
                      int16_t((screen->height_in_pixels - face.height()) / 2),
                      uint16_t(face.width()), uint16_t(face.height()), 1,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const QByteArray title = caption.toUtf8();
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        uint32_t(title.size()), title.constData());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atomOf(c, "_NET_WM_NAME"),
                        atomOf(c, "UTF8_STRING"), 8, uint32_t(title.size()), title.constData());
    // Announcing WM_DELETE_WINDOW makes the window manager send a message on close; otherwise it
    // may simply cut the connection.
    const xcb_atom_t protocols = atomOf(c, "WM_PROTOCOLS");
    const xcb_atom_t close = atomOf(c, "WM_DELETE_WINDOW");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32, 1, &close);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, window, 0, nullptr);
    Keys keys;
    keys.first = setup->min_keycode;
    keys.map.reset(xcb_get_keyboard_mapping_reply(
        c,
        xcb_get_keyboard_mapping(c, setup->min_keycode,
                                 uint8_t(setup->max_keycode - setup->min_keycode + 1)),
        nullptr));
    if (keys.map) keys.perCode = keys.map->keysyms_per_keycode;
    // The event mask was set at creation, so the exposure that follows mapping is not missed and
    // brings the first paint.
    xcb_map_window(c, window);
    xcb_flush(c);

    // The face is shown only on a display of 24 bits a pixel, as the image
    // holds them; on another the box is blank but answers the same.
    const bool paints = screen->root_depth == 24 || screen->root_depth == 32;
    bool ended = false;
    while (!ended) {
        const std::unique_ptr<xcb_generic_event_t, Reply> event(xcb_wait_for_event(c));
        if (!event) break;  // the display went
        // The top bit marks events sent by another client, as the window manager's close message
        // is: type 33 arrives as 161.
        switch (event->response_type & 0x7f) {
            case XCB_EXPOSE:
                if (paints) paint(c, window, gc, screen->root_depth, face);
                break;
            case XCB_BUTTON_RELEASE: {
                const auto* release = reinterpret_cast<xcb_button_release_event_t*>(event.get());
                // The face lies at the window's origin, so event positions and `button` share
                // coordinates. A release elsewhere leaves the box open.
                ended = button.contains(release->event_x, release->event_y);
                break;
            }
            case XCB_KEY_PRESS:
                ended = keys.ends(reinterpret_cast<xcb_key_press_event_t*>(event.get())->detail);
                break;
            case XCB_CLIENT_MESSAGE: {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event.get());
                ended = message->type == protocols && message->data.data32[0] == close;
                break;
            }
            default:
                break;
        }
    }
    xcb_destroy_window(c, window);
    xcb_disconnect(c);
    return true;
}

}  // namespace qf::rt
