"""Prints the folder, relative to PREFIX, where this interpreter finds a
module installed under PREFIX.

A folder of the interpreter's own search path that lies under the prefix
comes first, the one nearest the prefix (Debian's python3 searches
/usr/local/lib/python3.X/dist-packages for /usr/local and
/usr/lib/python3/dist-packages for /usr). For another prefix, the folder the
interpreter's prefix scheme names (lib/python3.X/site-packages), which
PYTHONPATH must then name.

Usage: python3 python_install_dir.py PREFIX
"""

import os
import sys
import sysconfig


def under(path, prefix):
    return os.path.commonpath([path, prefix]) == prefix and path != prefix


def main():
    prefix = os.path.normpath(os.path.abspath(sys.argv[1]))
    searched = [os.path.normpath(entry) for entry in sys.path
                if entry and os.path.basename(entry) in ("dist-packages", "site-packages")]
    candidates = [entry for entry in searched if under(entry, prefix)]
    if candidates:
        chosen = min(candidates, key=lambda entry: os.path.relpath(entry, prefix).count(os.sep))
    else:
        scheme = "posix_prefix" if "posix_prefix" in sysconfig.get_scheme_names() else None
        chosen = sysconfig.get_path("purelib", scheme, vars={"base": prefix, "platbase": prefix})
    print(os.path.relpath(chosen, prefix))


if __name__ == "__main__":
    main()
