#!/usr/bin/env python3
"""Makes the page one self-contained file: usage make-single-page.py SITE_FOLDER OUTPUT.html

The site folder's index.html with its style sheet, its scripts and the WebAssembly module
(as base64, which the page compiles itself) written into it, so the file opens from the disk
and can be sent on its own."""
import base64
import re
import sys


def read(folder, name):
    with open(f"{folder}/{name}", encoding="utf-8") as f:
        return f.read()


def inline_script(code, name):
    # A script's text ends at the first "</script" whatever the JavaScript around it means.
    if re.search(r"</script", code, re.IGNORECASE):
        sys.exit(f"{name} holds '</script' and cannot be written into the page")
    return code


def replace_once(html, old, new):
    if html.count(old) != 1:
        sys.exit(f"index.html: expected one {old!r}")
    return html.replace(old, new)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    site, output = sys.argv[1], sys.argv[2]
    html = read(site, "index.html")
    with open(f"{site}/korvan.wasm", "rb") as f:
        wasm = base64.b64encode(f.read()).decode("ascii")
    html = replace_once(html, '<link rel="stylesheet" href="style.css">',
                        "<style>\n" + read(site, "style.css") + "</style>")
    html = replace_once(html, '<script src="page.js"></script>',
                        "<script>\n" + inline_script(read(site, "page.js"), "page.js") + "</script>")
    loader = re.search(r'<script src="korvan.js"[^>]*></script>', html)
    if not loader:
        sys.exit("index.html: no <script src=\"korvan.js\">")
    program = inline_script(read(site, "korvan.js"), "korvan.js")
    html = (html[:loader.start()] +
            '<script type="application/octet-stream" id="korvan-wasm">' + wasm + "</script>\n" +
            "<script>\n" + program + "\nkorvanPage.start();\n</script>" +
            html[loader.end():])
    with open(output, "w", encoding="utf-8") as f:
        f.write(html)


main()
