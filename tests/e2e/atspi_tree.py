"""Prints the accessible tree of a running application as screen readers get
it over AT-SPI: one line per element, "role<TAB>name<TAB>description<TAB>text".

    atspi_tree.py APP_NAME SECONDS ROLE:NAME...

Waits up to SECONDS until the tree of the application named APP_NAME holds
an element of each ROLE:NAME given (windows come over one by one, and each is
listed before it is filled), then prints it; exits 1, printing what there
was, when that does not happen. Needs the system's python3 with pyatspi.
"""
import sys
import time

import pyatspi


def walk(acc, out):
    try:
        role, name, desc = acc.getRoleName(), acc.name, acc.description
    except Exception:  # the element went away while we looked
        return
    text = ""
    try:
        text = acc.queryText().getText(0, -1)
    except NotImplementedError:
        pass
    out.append((role, name, desc, text))
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            walk(child, out)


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
        done = wanted <= {(role, name) for role, name, _, _ in out}
        if done or time.monotonic() > deadline:
            break
        time.sleep(0.2)
    for role, name, desc, text in out:
        print("\t".join(s.replace("\t", " ").replace("\n", " ") for s in (role, name, desc, text)))
    return 0 if done else 1


if __name__ == "__main__":
    sys.exit(main())
