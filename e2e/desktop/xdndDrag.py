#!/usr/bin/python3
# Drags one file (as text/uri-list) from a small GTK window to a point of the
# screen through XDND, as a file manager would: the pointer is moved there in
# steps, held there (moving by a pixel) until the window under it accepts the
# drag, and the drop is sent. Exits 0 when the drop was taken, 1 when the drag
# failed or nothing under the pointer accepted it within 10 s.
# Usage: xdndDrag.py FILE-URI ROOT-X ROOT-Y
import sys
import gi
gi.require_version('Gtk', '3.0')
gi.require_version('Gdk', '3.0')
from gi.repository import Gdk, GLib, Gtk

uri, x, y = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
window = Gtk.Window(title='drag source')
window.set_default_size(60, 60)
window.move(0, 0)
target = Gtk.TargetEntry.new('text/uri-list', 0, 0)
window.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [target], Gdk.DragAction.COPY)
window.connect('drag-data-get', lambda _w, _c, data, _i, _t: data.set_uris([uri]))
result = {'code': 2}

def finished(*_args):
    # A failed drag ends too: its failure stands.
    if result['code'] == 2:
        result['code'] = 0
    Gtk.main_quit()

window.connect('drag-end', finished)
window.connect('drag-failed', lambda *_a: (result.update(code=1), Gtk.main_quit(), False)[2])

def start():
    seat = Gdk.Display.get_default().get_default_seat()
    pointer = seat.get_pointer()
    screen = Gdk.Screen.get_default()
    pointer.warp(screen, 20, 20)
    context = window.drag_begin_with_coordinates(Gtk.TargetList.new([target]), Gdk.DragAction.COPY, 1, None, 20, 20)
    steps = [(20 + (x - 20) * i // 10, 20 + (y - 20) * i // 10) for i in range(1, 11)]

    waited = {'ticks': 0}

    def step():
        if steps:
            px, py = steps.pop(0)
            pointer.warp(screen, px, py)
            return True
        GLib.timeout_add(100, hold)
        return False

    # The window under the pointer answers each position with whether it takes the drag; on a
    # busy machine that answer comes late, and a drop sent before it is refused.
    def hold():
        if context.get_selected_action() != 0:
            Gdk.drag_drop(context, Gdk.CURRENT_TIME)
            return False
        waited['ticks'] += 1
        if waited['ticks'] > 100:
            result['code'] = 1
            Gdk.drag_abort(context, Gdk.CURRENT_TIME)
            Gtk.main_quit()
            return False
        pointer.warp(screen, x + waited['ticks'] % 2, y)
        return True

    GLib.timeout_add(100, step)
    return False

window.show_all()
GLib.timeout_add(500, start)
GLib.timeout_add(20000, lambda: (Gtk.main_quit(), False)[1])
Gtk.main()
sys.exit(result['code'])
