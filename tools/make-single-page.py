#!/usr/bin/env python3
"""Makes the page one self-contained file: usage make-single-page.py SITE_FOLDER OUTPUT.html

The site folder's index.html with its style sheets and scripts written into it, and each
WebAssembly module of the folder (NAME.wasm) as base64 in an element with the id NAME-wasm,
which the page compiles itself; a script's onload code runs after its inlined text. The file
opens from the disk and can be sent on its own."""
import base64
import html as markup
import os
import re
import sys

STYLE = re.compile(r'<link rel="stylesheet" href="([^"]+)">')
SCRIPT = re.compile(r'<script src="([^"]+)"([^>]*)></script>')
ONLOAD = re.compile(r'\bonload="([^"]*)"')
FIRST_SCRIPT = re.compile(r"<script\b")


def read(folder, name):
    if "/" in name or name.startswith("."):
        sys.exit(f"index.html names {name!r}, which is not a file of the page's folder")
    with open(os.path.join(folder, name), encoding="utf-8") as f:
        return f.read()


def inline(text, name, closing):
    # An element's text ends at the first closing tag whatever the code around it means.
    if re.search(closing, text, re.IGNORECASE):
        sys.exit(f"{name} holds '{closing}' and cannot be written into the page")
    return text


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    site, output = sys.argv[1], sys.argv[2]
    page = read(site, "index.html")

    def style(match):
        name = match.group(1)
        return "<style>\n" + inline(read(site, name), name, "</style") + "</style>"

    def script(match):
        name = match.group(1)
        code = inline(read(site, name), name, "</script")
        onload = ONLOAD.search(match.group(2))
        if onload:
            code += "\n" + markup.unescape(onload.group(1)) + ";"
        return "<script>\n" + code + "\n</script>"

    page = STYLE.sub(style, page)
    modules = ""
    for name in sorted(os.listdir(site)):
        if name.endswith(".wasm"):
            with open(os.path.join(site, name), "rb") as f:
                data = base64.b64encode(f.read()).decode("ascii")
            modules += (f'<script type="application/octet-stream" id="{name[:-5]}-wasm">'
                        f"{data}</script>\n")
    # The modules come before the first script, the page's own inline ones included, so that
    # every script finds them.
    if not SCRIPT.search(page):
        sys.exit("index.html: no <script src=...>")
    first = FIRST_SCRIPT.search(page).start()
    page = page[:first] + modules + SCRIPT.sub(script, page[first:])
    with open(output, "w", encoding="utf-8") as f:
        f.write(page)


main()
