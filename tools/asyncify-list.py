#!/usr/bin/env python3
"""The functions of the web build that can be on the stack while the program waits for the
browser, for ASYNCIFY_ONLY: usage asyncify-list.py MODULE.wasm [LIST] [ADVICE]

MODULE.wasm is the program linked with its function names (--profiling-funcs). A function
waits when it calls one of the imports that give the browser the thread, or a function that
waits: directly, through emscripten's invoke_* wrappers (calls inside a try or a cleanup, whose
target is a constant), or through a call by pointer in our own code (the machine's host, the
program's callbacks, std::function), where any function of the table of the same type that
waits counts. The C and C++ libraries call back into the program only through those.

Without LIST the list is printed. With LIST (the list kept in the repository) the two are
compared, and with ADVICE (what an ASYNCIFY_ADVISE build with ASYNCIFY_IGNORE_INDIRECT and
ASYNCIFY_ADD=@LIST said) also what asyncify's own analysis instruments; any difference fails."""
import collections
import re
import subprocess
import sys

# The imports that give the browser the thread (EM_ASYNC_JS, and fsync, which may wait for a
# file system that syncs).
WAITING_IMPORTS = {"korvan_rest", "korvan_fill_drive", "korvan_file_changed", "__wasi_fd_sync"}
# Where a call by pointer may reach a function that waits.
OWN_CODE = ("app::", "dialog::", "kit::", "platform::", "pc::", "host::", "main",
            "std::__2::__function::")
KINDS = {"i32": "i", "i64": "j", "f32": "f", "f64": "d"}


def signature(text):
    params = " ".join(re.findall(r"\(param ([^)]*)\)", text)).split()
    result = re.search(r"\(result ([^)]*)\)", text)
    return ((KINDS[result.group(1).strip()] if result else "v") +
            "".join(KINDS[p] for p in params if not p.startswith("$")))


def readable(name):
    # The names section's escapes; a name made unique with ".N" is matched by a wildcard,
    # since emscripten reads a "." in the list as a space.
    name = re.sub(r"\\([0-9a-f]{2})", lambda m: chr(int(m.group(1), 16)), name)
    return re.sub(r"\.\d+$", "*", name)


def waiting_functions(wasm):
    lines = subprocess.run(["wasm-dis", wasm], check=True, capture_output=True,
                           text=True).stdout.split("\n")
    types, sigs, table, start = {}, {}, [], 0
    calls = collections.defaultdict(set)
    by_pointer = collections.defaultdict(set)
    current = None
    for i, line in enumerate(lines):
        if line.startswith(" (type "):
            found = re.match(r" \(type (\$\S+) \(func(.*)\)\)$", line)
            types[found.group(1)] = signature(found.group(2))
        elif line.startswith(" (import "):
            found = re.search(r"\(func \$(\S+)(.*)\)\)$", line)
            if found:
                sigs[found.group(1)] = signature(found.group(2))
        elif line.startswith(" (func "):
            found = re.match(r" \(func \$(\S+)(.*)$", line)
            current = found.group(1)
            sigs[current] = signature(found.group(2))
        elif line.startswith(" (elem "):
            start = int(re.match(r" \(elem \(i32.const (\d+)\)", line).group(1))
            table = [n[1:].rstrip(")") for n in line.split()[3:] if n.startswith("$")]
        elif current and "(call $" in line:
            callee = re.search(r"\(call \$(\S+)", line).group(1).rstrip(")")
            invoke = re.match(r"(?:legalimport\$)?invoke_(\w+)$", callee)
            if invoke:
                target = re.match(r"\(i32.const (\d+)\)", lines[i + 1].strip())
                if target:
                    calls[current].add(table[int(target.group(1)) - start])
                else:
                    by_pointer[current].add(invoke.group(1))
            else:
                calls[current].add(callee)
        elif current and "(call_indirect" in line:
            by_pointer[current].add(types[re.search(r"\(type (\$\S+?)\)", line).group(1)])
    in_table = collections.defaultdict(set)
    for name in table:
        in_table[sigs[name]].add(name)
    waits = set(WAITING_IMPORTS)
    grown = True
    while grown:
        grown = False
        reached = {s for s, names in in_table.items() if names & waits}
        for name in sigs:
            if name in waits:
                continue
            if calls[name] & waits or (name.startswith(OWN_CODE) and by_pointer[name] & reached):
                waits.add(name)
                grown = True
    return sorted({readable(n) for n in waits - WAITING_IMPORTS})


def advised(path):
    names = set()
    for line in open(path, encoding="utf-8", errors="replace"):
        found = re.match(r"\[asyncify\] (\S+) (?:can change the state|is in the add-list)", line)
        if found and found.group(1) not in WAITING_IMPORTS:
            names.add(readable(found.group(1)))
    return names


def main():
    if len(sys.argv) not in (2, 3, 4):
        sys.exit(__doc__)
    found = waiting_functions(sys.argv[1])
    if len(sys.argv) == 2:
        print("\n".join(found))
        return
    kept = [line.strip() for line in open(sys.argv[2]) if line.strip()]
    failures = []
    for what, names in [("the call graph", set(found))] + (
            [("asyncify's advice", advised(sys.argv[3]))] if len(sys.argv) == 4 else []):
        missing, extra = sorted(names - set(kept)), sorted(set(kept) - names)
        if missing or extra:
            failures.append(f"{sys.argv[2]} differs from {what}:\n" +
                            "".join(f"  missing: {n}\n" for n in missing) +
                            "".join(f"  not waiting: {n}\n" for n in extra))
    if failures:
        sys.exit("".join(failures) + "Write it anew with tools/asyncify-list.py MODULE.wasm.")


main()
