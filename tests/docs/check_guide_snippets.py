#!/usr/bin/python3
"""check_guide_snippets GUIDE ROOT [--self-test]

Keeps the examples of a guide compiled: every fenced code block of GUIDE (except
``text`` blocks) must follow a directive

    <!-- snippet: path/to/file#name -->

and equal, line for line, the region of ROOT/path/to/file between its two marker
lines "// [guide:name]" (or "# [guide:name]"), with the marker's indentation taken
off. The files are sources of test models that the build compiles and the model runs
simulate, so an example that no longer compiles or runs fails there, and one that
drifts from the code fails here. Prints one line per fault and exits 1 on any.

--self-test checks that the checker itself finds a changed line, an example without
a directive and a directive to a missing region, on copies of GUIDE."""
import os
import re
import sys
import tempfile

DIRECTIVE = re.compile(r"^<!-- snippet: (\S+)#(\w+) -->$")
FENCE = re.compile(r"^```(\w*)$")


def region(path, name):
    """The marked region of a file, or an error text."""
    try:
        lines = open(path, encoding="utf-8").read().split("\n")
    except OSError as e:
        return None, "cannot read %s (%s)" % (path, e.strerror)
    marker = re.compile(r"^( *)(//|#) \[guide:%s\]$" % re.escape(name))
    at = [(k, marker.match(l).group(1)) for k, l in enumerate(lines) if marker.match(l)]
    if len(at) != 2:
        return None, "%s has %d markers [guide:%s], not 2" % (path, len(at), name)
    (begin, indent), (end, _) = at
    body = []
    for l in lines[begin + 1:end]:
        body.append(l[len(indent):] if l.startswith(indent) else l.lstrip(" "))
    return body, None


def check(guide, root):
    """The faults of a guide, as messages."""
    faults = []
    lines = open(guide, encoding="utf-8").read().split("\n")
    k = 0
    directive = None
    while k < len(lines):
        line = lines[k]
        m = DIRECTIVE.match(line)
        if m:
            directive = (k + 1, m.group(1), m.group(2))
            k += 1
            continue
        f = FENCE.match(line)
        if f and f.group(1) != "":
            start = k
            k += 1
            block = []
            while k < len(lines) and lines[k] != "```":
                block.append(lines[k])
                k += 1
            if f.group(1) != "text":
                if directive is None or directive[0] != start:
                    faults.append("%s:%d: example without a snippet directive" % (guide, start + 1))
                else:
                    _, path, name = directive
                    body, error = region(os.path.join(root, path), name)
                    if error:
                        faults.append("%s:%d: %s" % (guide, start + 1, error))
                    elif body != block:
                        first = next((i for i in range(max(len(body), len(block)))
                                      if i >= len(body) or i >= len(block) or body[i] != block[i]))
                        faults.append("%s:%d: the example differs from %s [guide:%s] at its line %d"
                                      % (guide, start + 1, path, name, first + 1))
            directive = None
        elif line.strip() != "":
            directive = None
        k += 1
    return faults


def self_test(guide, root):
    """The checker accepts the guide and finds the three planted faults."""
    text = open(guide, encoding="utf-8").read()
    if check(guide, root):
        return ["the guide itself does not pass"]
    lines = text.split("\n")
    first_code = next(k for k, l in enumerate(lines)
                      if FENCE.match(l) and FENCE.match(l).group(1) not in ("", "text")) + 1
    changed = list(lines)
    changed[first_code] = changed[first_code] + " "
    orphan = text + "\n```cpp\nint x;\n```\n"
    missing = text.replace("#sizes -->", "#no_such_region -->", 1)
    expected = {"a changed line": (("\n".join(changed)), "differs from"),
                "an example without a directive": (orphan, "without a snippet directive"),
                "a missing region": (missing, "markers [guide:no_such_region], not 2")}
    faults = []
    with tempfile.TemporaryDirectory() as d:
        for what, (content, message) in expected.items():
            path = os.path.join(d, "guide.md")
            open(path, "w", encoding="utf-8").write(content)
            found = check(path, root)
            if len(found) != 1 or message not in found[0]:
                faults.append("%s is not reported as one fault: %s" % (what, found))
    return faults


def main(argv):
    if len(argv) not in (3, 4) or (len(argv) == 4 and argv[3] != "--self-test"):
        print("usage: check_guide_snippets GUIDE ROOT [--self-test]", file=sys.stderr)
        return 2
    faults = self_test(argv[1], argv[2]) if len(argv) == 4 else check(argv[1], argv[2])
    for f in faults:
        print(f, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
