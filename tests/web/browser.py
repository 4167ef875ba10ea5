"""Debian's Chromium, headless, driven through chromium-driver by Selenium:
the browser terminal's page as an operator's browser has it."""
import os
import shutil
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

CHROMIUM = "/usr/bin/chromium"
DRIVER = "/usr/bin/chromedriver"


class Browser:
    def __init__(self, *extra_flags):
        for tool in (CHROMIUM, DRIVER):
            if not os.path.exists(tool):
                raise SystemExit(f"the browser tests need {tool}: run bash scripts/setup.sh --tests")
        # A new, empty profile every run, and nothing that reaches out.
        self.profile = tempfile.mkdtemp(prefix="zor-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--user-data-dir=" + self.profile,
                     "--window-size=900,1000", *extra_flags):
            options.add_argument(flag)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")  # Chromium's sandbox refuses root
        self.driver = webdriver.Chrome(service=Service(DRIVER), options=options)

    def open(self, url):
        self.driver.get(url)

    def element(self, css):
        return self.driver.find_element(By.CSS_SELECTOR, css)

    def rows(self):
        """The screen's 25 rows as the page shows them."""
        return self.driver.execute_script(
            "return Array.from(document.querySelectorAll('#screen .row'), r => r.textContent);")

    def cursor(self):
        """The cursor's (row, column) as the page draws it, or None when hidden."""
        return self.driver.execute_script(
            "const c = document.querySelector('#screen .cursor'); if (!c) return null;"
            "const row = c.parentElement;"
            "return [Array.prototype.indexOf.call(row.parentElement.querySelectorAll('div.row'), row),"
            "        Array.prototype.indexOf.call(row.children, c)];")

    def wait_cursor(self, row, col, timeout=20):
        self.wait(lambda: self.cursor() == [row, col], f"the cursor at {row},{col}", timeout)

    def state(self):
        return self.driver.execute_script("return document.body.dataset.state;")

    def wait(self, condition, what, timeout=20):
        deadline = time.monotonic() + timeout
        while True:
            if condition():
                return
            if time.monotonic() > deadline:
                raise AssertionError(f"{what} did not come; the page's screen:\n" +
                                     "\n".join(self.rows()))
            time.sleep(0.05)

    def wait_row(self, r, text, timeout=20):
        self.wait(lambda: self.rows()[r].rstrip() == text.rstrip(), f"row {r} {text!r}", timeout)

    def wait_row_has(self, r, text, timeout=20):
        self.wait(lambda: text in self.rows()[r], f"row {r} with {text!r}", timeout)

    def wait_state(self, state, timeout=20):
        self.wait(lambda: self.state() == state, f"the page's state {state!r}", timeout)

    def close(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)
