#!/usr/bin/python3
# What a screen reader hears over the accessibility bus from the reader
# running the Orders sample: run by accessibility_bus.sh inside its own X
# server and session bus.
#   accessibility_bus.py PROGRAM ORDERS_CONFIG TABLE_CONFIG WORK
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

program, config, table_config, work = sys.argv[1:5]
failures = []
heard = []  # (event type, source name, source role, text carried)


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def on_event(event):
    try:
        source = event.source
        heard.append((event.type, source.name if source else "", source.getRoleName() if source else "",
                      str(event.any_data) if event.any_data is not None else ""))
    except Exception:  # an object gone before its event is read
        pass


def pump(seconds):
    # Events reach the listeners from the main loop only.
    end = time.time() + seconds
    context = GLib.MainContext.default()
    while time.time() < end:
        while context.pending():
            context.iteration(False)
        time.sleep(0.02)


def find_app(name, seconds=30):
    end = time.time() + seconds
    while time.time() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == name:
                return app
        pump(0.2)
    return None


def walk(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def find(app, role, name=None):
    for node in walk(app):
        if node.getRoleName() == role and (name is None or node.name == name):
            return node
    return None


def wait_for(app, role, name, seconds=10):
    end = time.time() + seconds
    while time.time() < end:
        node = find(app, role, name)
        if node is not None:
            return node
        pump(0.2)
    return None


def labelled_by(node):
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            return relation.getTarget(0).name
    return None


def states(node):
    return node.getState()


for kind in ("object:text-changed", "object:state-changed", "object:property-change:accessible-name", "focus:"):
    pyatspi.Registry.registerEventListener(on_event, kind)

# The X server, whatever platform the tests around run on.
env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")


def start(name, arguments):
    err = open(os.path.join(work, name + ".err"), "w")
    return subprocess.Popen([program, "--cache-dir", os.path.join(work, name)] + arguments, env=env,
                            stdout=subprocess.DEVNULL, stderr=err)


def stop(reader):
    reader.terminate()
    try:
        reader.wait(10)
    except subprocess.TimeoutExpired:
        reader.kill()


def check_orders(app):
    # Names, roles and labels of the order frame.
    expected = [
        ("label", "Customer", None),
        ("text", "Customer", "Customer"),
        ("password text", "PIN", "PIN"),
        ("combo box", "Product", "Product"),
        ("text", "Deliver by", "Deliver by"),
        ("text", "Notes", "Notes"),
        ("panel", "Customer", None),
        ("link", "See the product", None),
        ("push button", "Send", None),
        ("menu item", "Options", None),
    ]
    for role, name, label in expected:
        node = find(app, role, name)
        if node is None:
            fail("no %s named %r" % (role, name))
        elif label is not None and labelled_by(node) != label:
            fail("%s %r is labelled by %r" % (role, name, labelled_by(node)))
    title = find(app, "text", "Orders - new order")
    if title is None:
        fail("the title strip does not read the frame's title")
    status = find(app, "status bar")
    if status is None or not status.name:
        fail("the status strip has no message")

    # The password field: its characters reach no listener, neither as
    # text nor in the events that tell of the change.
    pin = find(app, "password text", "PIN")
    if pin is not None:
        heard.clear()
        pin.queryEditableText().insertText(0, "4711", 4)
        pump(1.0)
        text = pin.queryText().getText(0, -1)
        if text != "****":
            fail("the password field reads %r" % text)
        told = [h for h in heard if h[0].startswith("object:text-changed") and h[2] == "password text"]
        if not told:
            fail("no text change was told for the password field")
        for h in heard:
            if any(digit in h[3] for digit in "4711"):
                fail("an event carries the password: %r" % (h,))

    # The drop-down list: open and closed again, no item keeps the focus.
    product = find(app, "combo box", "Product")
    if product is not None:
        product.queryComponent().grabFocus()
        pump(0.5)
        focused_before = states(product).contains(pyatspi.STATE_FOCUSED)
        product.queryAction().doAction(0)
        pump(1.0)
        items = [node for node in walk(product) if node.getRoleName() == "list item"]
        if not any(states(item).contains(pyatspi.STATE_FOCUSED) for item in items):
            fail("no item of the open list has the focus")
        if not states(product).contains(pyatspi.STATE_EXPANDED):
            fail("the open list's combo box is not expanded")
        pyatspi.Registry.generateKeyboardEvent(0xff1b, None, pyatspi.KEY_SYM)  # Escape
        pump(1.0)
        if states(product).contains(pyatspi.STATE_EXPANDED):
            fail("the list did not close")
        if focused_before and not states(product).contains(pyatspi.STATE_FOCUSED):
            fail("the combo box does not have the focus back")
        print("combo box focused before the list opened: %s" % focused_before)
        for item in items:
            if states(item).contains(pyatspi.STATE_FOCUSED):
                fail("list item %r keeps the focus after the list closed" % item.name)

    # The link's action runs its task as a click: the product frame shows.
    link = find(app, "link", "See the product")
    if link is not None:
        action = link.queryAction()
        if action.nActions < 1 or action.getName(0).lower() != "press":
            fail("the link has no press action: %r" % [action.getName(i) for i in range(action.nActions)])
        else:
            heard.clear()
            action.doAction(0)
            if wait_for(app, "text", "Orders - product") is None:
                fail("the link's action did not show the product frame")
            if wait_for(app, "image", "iProduct") is None:
                fail("the picture is not an image named by its element")
            # The status strip's new message is told.
            pump(0.5)
            if not any(h[0].startswith("object:property-change:accessible-name") and h[2] == "status bar"
                       for h in heard):
                fail("the status strip's new message was not told: %r" % heard)
            status = find(app, "status bar")
            if status is None or status.name != "Widget as delivered":
                fail("the status strip reads %r" % (status.name if status else None))


def check_start_application(app):
    # The start URL field, a text area, reads its whole text under its label.
    url = wait_for(app, "text", "Startup URL")
    if url is None:
        fail("the start URL field is not named by its label")
    else:
        text = url.queryText()
        whole = text.getText(0, -1)
        if not whole or text.characterCount != len(whole):
            fail("the start URL field reads %r in %d characters" % (whole, text.characterCount))
        # What a screen reader asks at the caret and at the text's end.
        for offset in (0, text.caretOffset, text.characterCount):
            for boundary in (pyatspi.TEXT_BOUNDARY_CHAR, pyatspi.TEXT_BOUNDARY_WORD_START,
                             pyatspi.TEXT_BOUNDARY_LINE_START):
                text.getTextAtOffset(offset, boundary)
                text.getTextAfterOffset(offset, boundary)
                text.getTextBeforeOffset(offset, boundary)
            text.getCharacterExtents(offset, pyatspi.DESKTOP_COORDS)
            text.getAttributeRun(offset, False)
        pump(0.5)


def check_table(app):
    table = find(app, "table")
    if table is None:
        fail("no table")
        return
    cells = table.queryTable()
    if (cells.nRows, cells.nColumns) != (12, 2):
        fail("the table has %d rows and %d columns" % (cells.nRows, cells.nColumns))
    headings = [cells.getColumnDescription(i) for i in range(cells.nColumns)]
    if headings != ["No", "Customer"]:
        fail("the headings read %r" % headings)
    header = cells.getColumnHeader(1)
    if header is None or header.name != "Customer":
        fail("column 1 has no header cell named Customer")
    first = cells.getAccessibleAt(0, 1)
    if first is None or first.name != "Customer 0" or first.getRoleName() != "table cell":
        fail("cell (0, 1) reads %r" % (first.name if first else None))
    link = cells.getAccessibleAt(0, 0)
    if link is None or link.getRoleName() != "link" or link.name != "100":
        fail("cell (0, 0) is no link reading 100")
    far = cells.getAccessibleAt(9, 1)
    if far is None or far.getState().contains(pyatspi.STATE_SHOWING):
        fail("a row out of view is showing")
    # A text cell's action is a click: the row is selected, and that is told.
    heard.clear()
    cells.getAccessibleAt(2, 1).queryAction().doAction(0)
    pump(1.0)
    if list(cells.getSelectedRows()) != [2]:
        fail("the selected rows are %r" % list(cells.getSelectedRows()))
    if not cells.getAccessibleAt(2, 1).getState().contains(pyatspi.STATE_SELECTED):
        fail("the clicked row's cell is not selected")
    if not any(h[0].startswith("object:state-changed:selected") for h in heard):
        fail("the selection was not told: %r" % heard)
    status = find(app, "status bar")
    if status is None or status.name != "Picked row 2":
        fail("the list event did not run: the status reads %r" % (status.name if status else None))
    # A link cell's action runs its column's task, also on a row out of view.
    cells.getAccessibleAt(9, 0).queryAction().doAction(0)
    pump(1.0)
    status = find(app, "status bar")
    if status is None or status.name != "Opened 109":
        fail("the link cell's action did not run: the status reads %r" % (status.name if status else None))


for name, arguments, check, first in (("orders", [config], check_orders, ("label", "Customer")),
                                      ("table", [table_config], check_table, ("table", None)),
                                      ("start", [], check_start_application, ("label", "Startup URL"))):
    reader = start(name, arguments)
    try:
        app = find_app("tovrel")
        if app is None or wait_for(app, *first) is None:
            fail("%s: the reader's first frame never showed on the accessibility bus" % name)
            continue
        check(app)
    finally:
        stop(reader)
    pump(0.5)
    with open(os.path.join(work, name + ".err")) as err:
        for line in err:
            if "QTextCursor" in line or "out of range" in line:
                fail("%s: the reader printed: %s" % (name, line.strip()))

sys.exit(1 if failures else 0)
