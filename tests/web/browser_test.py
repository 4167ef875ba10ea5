"""The browser terminal in a real browser, Chromium headless; one case of
the table per CTest test.

  receipt  one receipt booked in the goods-receiving demo through the page,
           with the keyboard, the on-screen keys, the scan field and a
           keyboard-wedge scan, reading the screen from the page: the
           receipt is the one the headless run of the same steps
           (browser_receipt.events) books
  wedge    keyboard-wedge sequences typed into the page: one device message,
           or the keys as typed
  token    the page asks for the secret, refuses a wrong one, keeps the right
           one for the tab
  behind_tls_proxy  the page over HTTPS under a path of its own, through
           a real nginx running the manual's site
  charset  bytes above 127 drawn as the code page's characters, and the
           page's letters beyond ASCII given to the script as its bytes
"""
import os
import shutil
import subprocess
import sys
import time

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

import web_support
from browser import Browser
from nginx_server import Nginx


def headless_receipts(zorhost, folder):
    web_support.receiving_data(folder)
    events = os.path.join(web_support.SOURCE, "browser_receipt.events")
    run = subprocess.run([zorhost, web_support.receiving_script(), "--headless", "--events", events,
                          "--data", folder], capture_output=True, text=True, timeout=120,
                         env=web_support.ENVIRONMENT)
    assert run.returncode == 0, run.stderr
    return web_support.booked_receipts(zorhost, folder)


def browser_receipts(zorhost, folder):
    web_support.receiving_data(folder)
    with web_support.Server(zorhost, web_support.receiving_script(), "--data", folder,
                            "--wedge", "^B,^M") as server:
        browser = Browser()
        try:
            book_one_receipt(browser, server)
        finally:
            browser.close()
        assert server.stop() == 0, "".join(server.log)
    return web_support.booked_receipts(zorhost, folder)


def book_one_receipt(b, server):
    keys = lambda *k: ActionChains(b.driver).send_keys(*k).perform()
    on_screen = lambda label: b.element(f'#keys button[data-key="{label}"]').click()

    b.open(server.url)
    b.wait_row(0, "GOODS RECEIVING         F1 help F10 OK")
    b.wait_state("connected")
    assert b.element("#terminal-id").text == server.terminal_id + "-01"
    # Emphasised cells are drawn as such; the cursor is on the part number.
    assert "a1" in b.element("#screen div.row:nth-of-type(1) span").get_attribute("class")
    b.wait_cursor(3, 15)

    # The part number from a keyboard-wedge scanner: Ctrl-B, the label, Enter.
    wedge_scan(b, "P4711-A")
    b.wait_row(3, " Part number : 4711-A______")
    keys("12.5")
    on_screen("Tab")
    b.wait_row(5, " Quantity    : 000012.50")
    # The lot from the scan field (a hand-held's camera, or a paste).
    b.element("#scan").send_keys("1T04800223")
    b.element('#scan-form button[type="submit"]').click()
    b.wait_row(7, " Lot number  : 04800223")
    b.element("#screen").click()
    keys("01012000", Keys.TAB)
    b.wait_row(9, " Received    : 01-01-2000")
    on_screen("F1")
    b.wait_row_has(2, "|LOCATION              |")
    # The box takes only an Enter pressed once it is up, as an operator
    # who has read it does: the page may show it a moment before.
    time.sleep(0.5)
    web_support.press_until(lambda: keys(Keys.ENTER), lambda seconds: b.wait(
        lambda: "LOCATION" not in b.rows()[2], "the help box's end", seconds))
    keys("A1-12-03", Keys.TAB)
    b.wait_row_has(11, "A1-12-03")
    keys("DN 4711")
    on_screen("Tab")
    keys("good")
    on_screen("F10")
    b.wait_row(2, "  |Does not match format |")
    # The refusal sounds the signal: the page counts it and shows its time.
    b.wait(lambda: int(b.element("#screen").get_attribute("data-signals")) > 0, "the signal")
    assert b.element("#signal-time").text.startswith("signal "), b.element("#signal-time").text
    b.wait(lambda: "Does not match" not in b.rows()[2], "the message's end")
    on_screen("F8")  # Clear
    keys("AB-12-03", Keys.F10)
    b.wait_row(2, "  |Receipt booked        |")
    b.wait_row(1, "Receipts booked: 1")
    # The next receipt's panel has started when the cursor stands on its
    # first field; an operator presses Esc on it.
    b.wait_cursor(3, 15)
    on_screen("Escape")
    b.wait_state("ended")
    assert "Session ended: the script ended." in b.element("#overlay-text").text


def wedge_scan(b, text):
    ActionChains(b.driver).key_down(Keys.CONTROL).send_keys("b").key_up(Keys.CONTROL) \
        .send_keys(text, Keys.ENTER).perform()


def case_receipt(zorhost):
    work = web_support.temporary_folder("zor-web-browser-")
    expected = headless_receipts(zorhost, os.path.join(work, "headless"))
    booked = browser_receipts(zorhost, os.path.join(work, "browser"))
    print("headless:", expected, "browser: ", booked, sep="\n")
    assert booked == expected, f"the browser booked\n{booked}\nthe headless run\n{expected}"
    print("the same receipt")


# The terminal's table of wedge sequences, typed into the page. The manual's
# stock-count panel shows which way the keys went: a scan's data identifier
# I routes it to the item field without the I; typed, the I stays. Each
# step is sent in one go (well within the 200 ms between characters);
# PAUSE is far longer than that.
COUNT_PANEL = os.path.join(web_support.SOURCE, "..", "..", "docs", "examples", "getting-started")
PAUSE = 1.0
CTRL = lambda letter: ("ctrl", letter)
WEDGE_CASES = [
    ("prefix, characters and suffix", "^B,^M", [(CTRL("b"), "I4711", CTRL("m"))], "4711____"),
    ("the same too slowly", "^B,^M", [(CTRL("b"), "I47"), PAUSE, ("11", CTRL("m"))], "I4711___"),
    ("a prefix alone", "^B,^M", [(CTRL("b"),), PAUSE, ("A1",)], "A1______"),
    ("a suffix without a prefix", "^B,^M", [("I4711", CTRL("m"))], "I4711___"),
    ("named characters", "STX,ETX", [(CTRL("b"), "I4711", CTRL("c"))], "4711____"),
    ("Enter as the suffix", "^B,Enter", [(CTRL("b"), "I4711", Keys.ENTER)], "4711____"),
    ("no suffix: the gap ends the scan", "^B", [(CTRL("b"), "I4711")], "4711____"),
]


def case_wedge(zorhost):
    folder = web_support.temporary_folder("zor-web-wedge-")
    shutil.copytree(COUNT_PANEL, os.path.join(folder, "count"))
    script = os.path.join(folder, "count", "count.lua")
    b = Browser()
    try:
        for what, rule, steps, item in WEDGE_CASES:
            with web_support.Server(zorhost, script, "--wedge", rule) as server:
                b.open(server.url)
                b.wait_row(4, "  Item      : ________")
                b.element("#screen").click()
                for step in steps:
                    if isinstance(step, float):
                        time.sleep(step)
                        continue
                    chain = ActionChains(b.driver)
                    for part in step:
                        if isinstance(part, tuple):
                            chain.key_down(Keys.CONTROL).send_keys(part[1]).key_up(Keys.CONTROL)
                        else:
                            chain.send_keys(part)
                    chain.perform()
                try:
                    b.wait_row_has(4, "  Item      : " + item, timeout=10)
                except AssertionError as e:
                    raise AssertionError(f"{what} (--wedge {rule}): {e}") from None
                server.stop()
    finally:
        b.close()


# With --token the page asks for the secret, says when it is wrong, and
# keeps the right one for the tab: a reload connects without asking.
def case_token(zorhost):
    folder = web_support.temporary_folder("zor-web-token-")
    token_file = web_support.token_file(folder, "a-secret-of-the-site")
    data = web_support.receiving_data(os.path.join(folder, "data"))
    b = Browser()
    try:
        with web_support.Server(zorhost, web_support.receiving_script(), "--data", data,
                                "--token", token_file) as server:
            b.open(server.url)
            b.wait_state("token")
            assert b.element("#overlay-text").text == "This terminal needs its token."
            assert b.element("#token").get_attribute("type") == "password"
            b.element("#token").send_keys("a-wrong-guess-at-it", Keys.ENTER)
            b.wait(lambda: b.element("#overlay-text").text == "That token is wrong.",
                   "the wrong token's notice")
            assert b.state() == "token"
            b.element("#token").send_keys("a-secret-of-the-site", Keys.ENTER)
            b.wait_state("connected")
            b.wait_row(0, "GOODS RECEIVING         F1 help F10 OK")
            b.driver.refresh()
            b.wait_state("connected")
            b.wait_row(0, "GOODS RECEIVING         F1 help F10 OK")
            assert "a-secret" not in "".join(server.log)
            server.stop()
    finally:
        b.close()


# Across a site: behind nginx running the manual's site, which serves the
# terminal under a path of its own, the page loads over HTTPS, opens its
# WebSocket beside itself (wss://.../receiving/ws), passes the origin check
# and works.
def case_behind_tls_proxy(zorhost):
    folder = web_support.temporary_folder("zor-web-proxy-")
    os.chmod(folder, 0o711)  # for nginx's own user, in a folder of its own in here
    token_file = web_support.token_file(folder, "a-secret-of-the-site")
    data = web_support.receiving_data(os.path.join(folder, "data"))
    # The test's own certificate, which Chromium is told to take.
    b = Browser("--ignore-certificate-errors")
    try:
        with web_support.Server(zorhost, web_support.receiving_script(), "--data", data,
                                "--token", token_file) as server:
            with Nginx(os.path.join(folder, "nginx"), "nginx-site.conf", [server.port]) as proxy:
                b.open(proxy.url + "receiving/")
                b.wait_state("token")
                b.element("#token").send_keys("a-secret-of-the-site", Keys.ENTER)
                b.wait_state("connected")
                b.wait_row(0, "GOODS RECEIVING         F1 help F10 OK")
                b.element("#scan").send_keys("P4711-A", Keys.ENTER)
                b.wait_row(3, " Part number : 4711-A______")
            server.stop()
            assert "another site" not in "".join(server.log), "".join(server.log)
    finally:
        b.close()


# Bytes above 127 on the screen, drawn as the --charset's characters; the
# page's letters beyond ASCII, from the scan field and from a wedge scan,
# reach the script as that code page's bytes (shown in hexadecimal).
CHARSET_SCRIPT = r'''local u = zor.load("utilmod")
zor.write(3, 0, "\xDA\xC4\xBF \x81ber Stra\xE1e \x80\x9B", 1)
zor.write(4, 0, "scanned", 2)
zor.scan_to(5)
for n = 1, 2 do
  zor.clear_var(5)
  u:command(zor.fields("WAIT_UV", 14, "05", 21, "060"))
  local v = zor.var(5)
  zor.write(5 + n, 0, (("%02X"):rep(#v, " ")):format(v:byte(1, -1)))
end
'''
# (options, row 3 drawn, the scan field's "Größe €", the wedge's "Öl€"):
# a character the code page lacks is given as "?".
CHARSET_CASES = [
    ([], "┌─┐ über Straße Ç¢", "47 72 94 E1 65 20 3F", "99 6C 3F"),
    (["--charset", "cp1252"], "ÚÄ¿ ?ber Straáe €›", "47 72 F6 DF 65 20 80", "D6 6C 80"),
]


def case_charset(zorhost):
    folder = web_support.temporary_folder("zor-web-charset-")
    script = os.path.join(folder, "charset.lua")
    with open(script, "w", encoding="latin-1") as f:
        f.write(CHARSET_SCRIPT)
    b = Browser()
    try:
        for args, drawn, scanned, wedged in CHARSET_CASES:
            with web_support.Server(zorhost, script, "--wedge", "^B,^M", *args) as server:
                b.open(server.url)
                b.wait_row(3, drawn)
                # Emphasised cells and device input are drawn as such.
                assert "a1" in b.element("#screen div.row:nth-of-type(4) span").get_attribute("class")
                assert "a2" in b.element("#screen div.row:nth-of-type(5) span").get_attribute("class")
                b.element("#scan").send_keys("Größe €")
                b.element('#scan-form button[type="submit"]').click()
                b.wait_row(6, scanned)
                wedge_scan(b, "Öl€")
                b.wait_row(7, wedged)
                server.stop()
    finally:
        b.close()


if __name__ == "__main__":
    sys.exit(web_support.run_cases(globals()))
