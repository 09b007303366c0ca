"""Prints the accessible tree of a running application as screen readers get
it over AT-SPI: one line per element, depth first,
"role<TAB>name<TAB>description<TAB>text<TAB>states<TAB>depth<TAB>spoken", the
states comma-separated as AT-SPI names them ("focused,is-default"), the depth
0 for the application, and for an element with text the part of it that a
screen reader speaks as a line: it walks the runs of text attributes (the run
at an offset, then on from the run's end) and speaks from the first run's
start to the last one's end, as Orca does.

    atspi_tree.py APP_NAME SECONDS ROLE:NAME...

Waits up to SECONDS until the tree of the application named APP_NAME holds
an element of each ROLE:NAME given (windows come over one by one, and each is
listed before it is filled), then prints it; exits 1, printing what there
was, when that does not happen. Needs the system's python3 with pyatspi.
"""
import sys
import time

import pyatspi


def reader_line(iface):
    count = iface.characterCount
    first = last = None
    offset = 0
    while offset < count:
        _, start, end = iface.getAttributeRun(offset, False)
        first = max(start, offset) if first is None else first
        last = end
        offset = max(end, offset + 1)
    return iface.getText(first, last) if first is not None else ""


def walk(acc, out, depth=0):
    try:
        role, name, desc = acc.getRoleName(), acc.name, acc.description
        states = ",".join(sorted(pyatspi.stateToString(s).replace(" ", "-")
                                 for s in acc.getState().getStates()))
    except Exception:  # the element went away while we looked
        return
    text = spoken = ""
    try:
        iface = acc.queryText()
        text = iface.getText(0, -1)
        spoken = reader_line(iface)
    except NotImplementedError:
        pass
    out.append((role, name, desc, text, states, str(depth), spoken))
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            walk(child, out, depth + 1)


def main():
    app_name, seconds = sys.argv[1], float(sys.argv[2])
    wanted = {tuple(arg.split(":", 1)) for arg in sys.argv[3:]}
    deadline = time.monotonic() + seconds
    out = []
    while True:
        out = []
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == app_name:
                walk(app, out)
        done = wanted <= {(line[0], line[1]) for line in out}
        if done or time.monotonic() > deadline:
            break
        time.sleep(0.2)
    for line in out:
        print("\t".join(s.replace("\t", " ").replace("\n", " ") for s in line))
    return 0 if done else 1


if __name__ == "__main__":
    sys.exit(main())
