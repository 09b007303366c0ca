"""Prints the accessible tree of a running application as screen readers get
it over AT-SPI: one line per element, depth first,
"role<TAB>name<TAB>description<TAB>text<TAB>states<TAB>depth", the states
comma-separated as AT-SPI names them ("focused,is-default"), the depth 0 for
the application.

    atspi_tree.py APP_NAME SECONDS ROLE:NAME...

Waits up to SECONDS until the tree of the application named APP_NAME holds
an element of each ROLE:NAME given (windows come over one by one, and each is
listed before it is filled), then prints it; exits 1, printing what there
was, when that does not happen. Needs the system's python3 with pyatspi.
"""
import sys
import time

import pyatspi


def walk(acc, out, depth=0):
    try:
        role, name, desc = acc.getRoleName(), acc.name, acc.description
        states = ",".join(sorted(pyatspi.stateToString(s).replace(" ", "-")
                                 for s in acc.getState().getStates()))
    except Exception:  # the element went away while we looked
        return
    text = ""
    try:
        text = acc.queryText().getText(0, -1)
    except NotImplementedError:
        pass
    out.append((role, name, desc, text, states, str(depth)))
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
