#!/usr/bin/python3
# Drags one file (as text/uri-list) from a small GTK window to a point of the
# screen through XDND, as a file manager would: the pointer is moved there in
# steps and the drop is sent. Exits 0 when the drag ended, 1 when it failed.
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

    def step():
        if steps:
            px, py = steps.pop(0)
            pointer.warp(screen, px, py)
            return True
        GLib.timeout_add(300, lambda: (Gdk.drag_drop(context, Gdk.CURRENT_TIME), False)[1])
        return False

    GLib.timeout_add(100, step)
    return False

window.show_all()
GLib.timeout_add(500, start)
GLib.timeout_add(15000, lambda: (Gtk.main_quit(), False)[1])
Gtk.main()
sys.exit(result['code'])
