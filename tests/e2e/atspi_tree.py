#!/usr/bin/python3
"""Prints the accessibility tree of a running application as a screen reader reads it over AT-SPI,
one JSON object a line: the path, role, name, states, the names of the labels it is labelled by,
the number of children, where it is on the screen and, for lists and tables, the rows and the
selected ones.

    atspi_tree.py APPLICATION_NAME DEADLINE_SECONDS

Waits (polling) until the application has joined the accessibility bus; exits 1 when it has not
by the deadline."""

import json
import sys
import time

import pyatspi

MAX_ROWS = 40


def labels_of(node):
    names = []
    try:
        for relation in node.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                for i in range(relation.getNTargets()):
                    names.append(relation.getTarget(i).name)
    except Exception:
        pass
    return names


def describe(node, path):
    states = node.getState()
    entry = {
        "path": path,
        "role": node.getRoleName(),
        "name": node.name,
        "labelledBy": labels_of(node),
        "children": node.childCount,
        "states": [pyatspi.stateToString(s) for s in states.getStates()],
    }
    try:
        x, y, width, height = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        entry["extents"] = [x, y, width, height]
    except Exception:
        pass
    try:
        table = node.queryTable()
        entry["rows"] = table.nRows
        entry["selectedRows"] = list(table.getSelectedRows())
    except NotImplementedError:
        pass
    except Exception:
        pass
    return entry


def walk(node, path, out):
    out.append(describe(node, path))
    limit = MAX_ROWS if node.getRoleName() in ("list", "table", "tree table") else node.childCount
    for i in range(min(node.childCount, limit)):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, path + "/" + str(i), out)


def main():
    name, deadline = sys.argv[1], time.monotonic() + float(sys.argv[2])
    desktop = pyatspi.Registry.getDesktop(0)
    while True:
        for i in range(desktop.childCount):
            application = desktop.getChildAtIndex(i)
            if application is not None and application.name == name:
                out = []
                walk(application, "", out)
                for entry in out:
                    print(json.dumps(entry, ensure_ascii=False))
                return 0
        if time.monotonic() > deadline:
            return 1
        time.sleep(0.1)


sys.exit(main())
