"""Real labels: zint encodes a pallet's GS1 data as a GS1-128 barcode, a GS1
QR code and an ISO/IEC 15434 envelope in a QR code; zbarimg reads each image
back, and the scanner's message is what it decoded behind the AIM symbology
identifier a scanner set to send one puts first (]C1, ]Q3, ]Q1)."""
import base64
import os
import shutil
import subprocess
import tempfile
import xml.etree.ElementTree as ET

GS, RS, EOT = "\x1d", "\x1e", "\x04"

# The pallet's elements in label order; each label below carries them with
# an SSCC of its own, so that each books a pallet of its own.
GTIN, EXPIRY, LOT, COUNT = "09501101530003", "260600", "LOT-77", "24"
SSCCS = {"gs1_128": "340123450000000017", "gs1_qr": "340123450000000024",
         "iso15434_qr": "340123450000000031"}


def gs1_brackets(sscc):
    """The element string as zint takes it: each AI in brackets."""
    return f"[00]{sscc}[02]{GTIN}[17]{EXPIRY}[10]{LOT}[37]{COUNT}"


def envelope(sscc):
    """A 15434 message of one format 05 (a GS1 element string), written with
    zint's escapes: \\R RS, \\G GS, \\E EOT."""
    return f"[)>\\R05\\G00{sscc}02{GTIN}17{EXPIRY}10{LOT}\\G37{COUNT}\\R\\E"


# label name -> zint's arguments
LABELS = {
    "gs1_128": lambda: ["-b", "16", "-d", gs1_brackets(SSCCS["gs1_128"])],
    "gs1_qr": lambda: ["-b", "58", "--gs1", "-d", gs1_brackets(SSCCS["gs1_qr"])],
    "iso15434_qr": lambda: ["-b", "58", "--esc", "-d", envelope(SSCCS["iso15434_qr"])],
}

# zbar's symbology and modifiers -> the AIM identifier a scanner sends
IDENTIFIERS = {("CODE-128", "GS1"): "]C1", ("QR-Code", "GS1"): "]Q3", ("QR-Code", ""): "]Q1"}


def tools_missing():
    return [t for t in ("zint", "zbarimg") if not shutil.which(t)]


def scanned(name):
    """What a scanner sends for the label `name`: encoded by zint, decoded
    by zbarimg, its identifier first."""
    missing = tools_missing()
    if missing:
        raise AssertionError(f"{' and '.join(missing)} not found: run bash scripts/setup.sh --tests")
    with tempfile.TemporaryDirectory(prefix="zor-label-") as folder:
        image = os.path.join(folder, name + ".png")
        made = subprocess.run(["zint", "-o", image] + LABELS[name](), capture_output=True, text=True)
        assert made.returncode == 0, f"zint {name}: {made.stderr}"
        read = subprocess.run(["zbarimg", "--xml", "-q", image], capture_output=True, text=True)
        assert read.returncode == 0, f"zbarimg {name}: {read.stderr}"
    ns = {"z": "http://zbar.sourceforge.net/2008/barcode"}
    symbols = ET.fromstring(read.stdout).findall(".//z:symbol", ns)
    assert len(symbols) == 1, f"{name}: zbarimg read {len(symbols)} symbols"
    symbol = symbols[0]
    data = symbol.find("z:data", ns)
    text = (base64.b64decode(data.text) if data.get("format") == "base64" else data.text.encode()).decode()
    identifier = IDENTIFIERS[(symbol.get("type"), symbol.get("modifiers", ""))]
    return identifier + text


def expected_pallets(location):
    """The export's lines for the three labels booked at `location`."""
    return "".join(f"{sscc};4711-A;{GTIN};{LOT};{EXPIRY};{COUNT};{location}\n"
                   for sscc in sorted(SSCCS.values()))
