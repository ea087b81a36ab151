#!/usr/bin/env python3
"""Edits the JavaScript glue that emscripten writes beside a web module: usage web-glue.py FILE.js

The glue's file system makes one Error at every start, as the prototype of its own errors.
Chromium records a detailed stack for each Error made, with the position of every frame, and
one frame is the glue's whole body: the browser then parses all of the glue a second time
just for those positions, a few milliseconds of every start. A prototype made from
Error.prototype itself is an Error all the same (instanceof, name, message) and records no
stack. The build fails when the glue no longer holds the line, so that a new emscripten is
looked at rather than passed over."""
import sys

MADE = "FS.ErrnoError.prototype=new Error;"
INSTEAD = "FS.ErrnoError.prototype=Object.create(Error.prototype);"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    path = sys.argv[1]
    with open(path, encoding="utf-8") as f:
        glue = f.read()
    if glue.count(MADE) != 1:
        sys.exit(f"{path}: the glue does not make its errors' prototype as {MADE!r} once; "
                 "see whether tools/web-glue.py still applies")
    with open(path, "w", encoding="utf-8") as f:
        f.write(glue.replace(MADE, INSTEAD))


main()
