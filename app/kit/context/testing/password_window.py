#!/usr/bin/python3
# A GTK window for the secure-input tests: a label, a user entry and a password entry that has the
# focus. "--title TEXT" names the window; "--rows N" adds a list of N rows below, for reads of a
# large accessible list.
import argparse

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("--title", default="Password window")
parser.add_argument("--rows", type=int, default=0)
args = parser.parse_args()

window = Gtk.Window(title=args.title)
window.connect("destroy", Gtk.main_quit)
box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6)
box.pack_start(Gtk.Label(label="Sign in to the archive"), False, False, 0)
user = Gtk.Entry()
user.set_text("marguerite")
box.pack_start(user, False, False, 0)
password = Gtk.Entry()
password.set_visibility(False)
box.pack_start(password, False, False, 0)
if args.rows > 0:
    rows = Gtk.ListBox()
    for i in range(args.rows):
        rows.add(Gtk.Label(label="Ledger row %d" % i))
    scroller = Gtk.ScrolledWindow()
    scroller.set_min_content_height(400)
    scroller.add(rows)
    box.pack_start(scroller, True, True, 0)
window.add(box)
window.set_default_size(500, 600 if args.rows > 0 else 200)
window.move(60, 60)
window.show_all()
password.grab_focus()
Gtk.main()
