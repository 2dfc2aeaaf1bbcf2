#!/usr/bin/env python3
"""Checks that scripts/deps.sh names every Debian package the program and its tests load.

A `qml6-module-*` package is pulled in by nothing else, and a missing one fails only at run
time, so a machine provisioned by hand can hide a short list. This judges the list, not the
machine:

- every QML module that the QML of the project imports (Qt's qmlimportscanner), and every module
  that those modules' own `qmldir` files import or depend on, is either one of the project's own
  modules or lies in a folder whose package (`dpkg -S` on its `qmldir`) the list names;
- a module that is not installed here fails too, with the package that would hold it;
- the Qt plugins the program loads at run time (a fixed list below) come from a package that the
  list names or that a listed package depends on.

`qml6-module-*` packages must be named in the list itself; other packages (Qt's libraries)
count when a listed package pulls them in.

  python3 scripts/check_packages.py [--deps FILE] [--qml-root DIR ...]

Exits 0 when the list is whole, 1 with a line per missing package otherwise.
"""

import argparse
import json
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
QT_QML = "/usr/lib/x86_64-linux-gnu/qt6/qml"
QT_PLUGINS = "/usr/lib/x86_64-linux-gnu/qt6/plugins"
SCANNER = "/usr/lib/qt6/libexec/qmlimportscanner"
QML_ROOTS = ["qml", "app", "core", "ext"]

# The plugins the program loads at run time: the platforms it runs on (a desktop's X server, and
# offscreen for tests and screenshots), the TLS backend of its https calls, the image formats of
# its images and program icons, the connectivity backend, and the platform themes that bring the
# desktop's own file dialogs (GTK's, and the XDG desktop portal's).
# Each with the package that holds it on Debian 12, named when the plugin is not installed here.
PLUGINS = {
    "platforms/libqxcb.so": "libqt6gui6",
    "platforms/libqoffscreen.so": "libqt6gui6",
    "tls/libqopensslbackend.so": "libqt6network6",
    "imageformats/libqsvg.so": "libqt6svg6",
    "imageformats/libqico.so": "libqt6gui6",
    "iconengines/libqsvgicon.so": "libqt6svg6",
    "networkinformation/libqglib.so": "libqt6network6",
    "platformthemes/libqgtk3.so": "qt6-gtk-platformtheme",
    "platformthemes/libqxdgdesktopportal.so": "qt6-xdgdesktopportal-platformtheme",
}

# Controls styles of other platforms: QtQuick.Controls names them as optional imports, and
# they exist only there.
OTHER_PLATFORM_STYLES = re.compile(r"^QtQuick\.Controls\.(Windows|macOS|iOS)(\.|$)")


def listed_packages(deps_file):
    with open(deps_file, encoding="utf-8") as f:
        text = f.read()
    m = re.search(r'^PACKAGES="([^"]*)"', text, re.M)
    if not m:
        sys.exit(f"check_packages: no PACKAGES=\"...\" in {deps_file}")
    return set(m.group(1).split())


def project_modules():
    """The QML modules this project builds: the URIs of its QML modules and the module names it
    registers from C++."""
    names = set()
    uri = re.compile(r"\bURI\s+([A-Za-z_][\w.]*)")
    registered = re.compile(r'qmlRegister\w*(?:<[^>]*>)?\(\s*"([A-Za-z_][\w.]*)"')
    files = subprocess.run(["git", "-C", ROOT, "ls-files", "*CMakeLists.txt", "*.cmake",
                            "*.cpp", "*.h"], capture_output=True, text=True, check=True)
    for rel in files.stdout.split():
        with open(os.path.join(ROOT, rel), encoding="utf-8", errors="replace") as f:
            text = f.read()
        pattern = uri if rel.endswith((".txt", ".cmake")) else registered
        names.update(pattern.findall(text))
    return names


def packages_of(paths):
    """The package that owns each of the paths (None for a path no package owns), asked at once."""
    owners = dict.fromkeys(paths)
    if paths:
        out = subprocess.run(["dpkg", "-S", *paths], capture_output=True, text=True)
        for line in out.stdout.splitlines():
            package, sep, path = line.partition(": ")
            if sep and path in owners:
                owners[path] = package.split(",")[0].split(":")[0].strip()
    return owners


def package_for_module(name):
    """The package that would hold a QML module Debian names the usual way."""
    name = name.lower()
    if name.startswith("qt.labs."):
        name = "qt-labs-" + name[len("qt.labs."):]
    return "qml6-module-" + name.replace(".", "-")


def depends_closure(packages):
    """Every installed package that the given ones depend on, directly or not."""
    out = subprocess.run(["dpkg-query", "-W", "-f", "${Package}\t${Depends}, ${Pre-Depends}\n"],
                         capture_output=True, text=True, check=True)
    depends = {}
    for line in out.stdout.splitlines():
        name, _, deps = line.partition("\t")
        # Of alternatives ("a | b"), each counts: only installed ones are followed further.
        depends[name] = [re.sub(r"\(.*?\)", "", alt).strip().split(":")[0]
                         for group in deps.split(",") for alt in group.split("|")]
    seen = set()
    todo = list(packages)
    while todo:
        p = todo.pop()
        if p and p not in seen:
            seen.add(p)
            todo += depends.get(p, [])
    return seen


def scanned_modules(roots):
    args = [SCANNER]
    for d in roots:
        if os.path.isdir(d):
            args += ["-rootPath", d]
    args += ["-importPath", QT_QML]
    out = subprocess.run(args, capture_output=True, text=True, check=True)
    return [(m["name"], m.get("path")) for m in json.loads(out.stdout) if m.get("type") == "module"]


QML_IMPORT = re.compile(r"^\s*import\s+([A-Za-z_][\w.]*)", re.M)


def module_imports(path):
    """The modules a module loads: what its qmldir imports or depends on, and what the QML files
    in its folder import (QtQuick.Dialogs' file dialog is QML that imports QtQuick.Layouts)."""
    found = []
    try:
        with open(os.path.join(path, "qmldir"), encoding="utf-8") as f:
            for line in f:
                words = line.split()
                if words[:1] in (["optional"], ["default"]):
                    words = words[1:]
                if len(words) >= 2 and words[0] in ("import", "depends"):
                    found.append(words[1])
    except OSError:
        pass
    for folder, dirs, files in os.walk(path):
        # Qt Design Studio's property panels ("designer") are never loaded by a program, and a
        # folder with a qmldir of its own is another module (QtQuick/Dialogs in QtQuick), loaded
        # only when something imports it.
        dirs[:] = [d for d in dirs
                   if d != "designer" and not os.path.isfile(os.path.join(folder, d, "qmldir"))]
        for name in files:
            if name.endswith(".qml"):
                with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                    found += QML_IMPORT.findall(f.read())
    return found


def module_path(name):
    path = os.path.join(QT_QML, *name.split("."))
    return path if os.path.isfile(os.path.join(path, "qmldir")) else None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--deps", default=os.path.join(ROOT, "scripts", "deps.sh"),
                        help="the script whose PACKAGES list is judged")
    parser.add_argument("--qml-root", action="append", dest="roots",
                        help="a folder whose QML is scanned (default: the project's)")
    args = parser.parse_args()

    shown = os.path.relpath(args.deps, ROOT) if args.deps.startswith(ROOT + os.sep) else args.deps
    listed = listed_packages(args.deps)
    pulled_in = depends_closure(listed)
    own = project_modules()
    missing = {}  # package -> what needs it

    def need(package, what, must_be_listed):
        ok = package in listed or (not must_be_listed and package in pulled_in)
        if not ok:
            missing.setdefault(package, set()).add(what)

    # Level by level, so dpkg is asked once per level.
    todo = scanned_modules(args.roots or [os.path.join(ROOT, d) for d in QML_ROOTS])
    done = set()
    while todo:
        level = {}
        for name, path in todo:
            if name in done or name in own or OTHER_PLATFORM_STYLES.match(name):
                continue
            done.add(name)
            path = path or module_path(name)
            if path:
                level[name] = path
            else:
                need(package_for_module(name), f"QML module {name} (not installed here)", True)
        owners = packages_of([os.path.join(p, "qmldir") for p in level.values()])
        todo = []
        for name, path in level.items():
            package = owners[os.path.join(path, "qmldir")]
            if package is None:
                need(package_for_module(name), f"QML module {name} (no package owns {path})",
                     True)
                continue
            need(package, f"QML module {name}", package.startswith("qml6-module-"))
            todo += [(dep, None) for dep in module_imports(path)]

    paths = {p: os.path.join(QT_PLUGINS, p) for p in PLUGINS}
    owners = packages_of([path for path in paths.values() if os.path.exists(path)])
    for plugin, path in paths.items():
        package = owners.get(path)
        where = "" if package else " (not installed here)"
        need(package or PLUGINS[plugin], f"Qt plugin {plugin}{where}", False)

    if missing:
        for package in sorted(missing):
            print(f"missing from {shown}: {package}"
                  f" — for {', '.join(sorted(missing[package]))}")
        return 1
    print(f"{shown} names every package: {len(done)} QML modules,"
          f" {len(PLUGINS)} plugins")
    return 0


if __name__ == "__main__":
    sys.exit(main())
