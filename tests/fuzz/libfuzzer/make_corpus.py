"""Seed inputs of the libFuzzer harnesses: settings files of each kind, and
page and script files with the install's anchors."""
import json
import os
import sys

SEP = b"\xfe\xff"
out = sys.argv[1]
settings = [
    b"", b"{}", b"[]", b"\n", b"null", b"{", b"\"text\"",
    json.dumps({"Quorvex_prog": "Scaled Progression B", "wait": "12", "Quorvex_type": "DC", "x": 1}).encode(),
    json.dumps({"Quorvex_prog": "Fibonacci", "wait": 8, "Quorvex_type": "Sections"}).encode(),
    b'{"wait": "\\ud800", "Quorvex_prog": null}', b"\xef\xbb\xbf{}", b"\xff{}",
]
page = (b'<select>\n    <option value="Vestrel">Vestrel</option> \n</select>\n<div>\n' + b" " * 40 +
        b'<input type="number" id="zornik_center_input">\n    </div>\n</div>\n')
script = b'toggleTesselOptions();\nfunction z() {\n    if (x) {\n        zornikInput.value = "";\n    }\n  });\n}\n'
installer = []
for op in range(5):
    for content in (page, script, b"", b"a\r\nb\rc\n", b"\xff\xfe\n"):
        if op < 3:
            for anchor in (b'<option value="Vestrel">Vestrel</option> ', b"toggleTesselOptions();", b"", b"zz"):
                installer.append(bytes([op]) + content + SEP + b"\nX\n" + SEP + anchor)
        else:
            for markers in (b"<div", b"{|function", b"", b"Vestrel"):
                installer.append(bytes([op]) + content + SEP + markers)
    installer.append(bytes([op | 0x80]) + SEP + b"x" + SEP + b"y")
    # A name too long for a temporary file beside it; a block its encoding refuses.
    installer.append(bytes([op | 0x40]) + page + SEP + b"\nX\xed\xa0\x80\n" + SEP +
                     b'<option value="Vestrel">Vestrel</option> ')
    installer.append(bytes([op | 0x40]) + script + SEP + b"{|zornik" + SEP + b"")
for name, seeds in (("settings", settings), ("installer", installer)):
    d = os.path.join(out, name)
    os.makedirs(d, exist_ok=True)
    for i, s in enumerate(seeds):
        with open(os.path.join(d, "seed%03d" % i), "wb") as f:
            f.write(s)
