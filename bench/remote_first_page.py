#!/usr/bin/python3
"""The tablet page's first page in Chromium with its CPU slowed four times
(DevTools Emulation.setCPUThrottlingRate), as on a cheap phone.

  remote_first_page.py --link URL --pin PIN [--runs 5]

Each run is a fresh browser (nothing cached): from the start of the
navigation to the PIN page shown and ready for typing. Once, signed in, a
reload: to the item page shown with its answers (a returning device). Times
are measured inside the page (performance.now(), from the navigation's start).
Prints one line per measure: median and slowest of the runs.
"""

import argparse
import sys

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

# Polled from the page itself every few milliseconds: the first moment the
# element is shown, in ms since the navigation began.
READY_WHEN_SHOWN = """
const id = arguments[0];
const done = arguments[arguments.length - 1];
(function poll() {
  const e = document.getElementById(id);
  if (e && !e.hidden && e.offsetParent !== null) { done(performance.now()); return; }
  setTimeout(poll, 2);
})();
"""


def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    options.add_argument("--headless=new")
    options.add_argument("--no-sandbox")
    options.add_argument("--disable-dev-shm-usage")
    options.add_argument("--disable-gpu")
    options.add_experimental_option(
        "mobileEmulation", {"deviceMetrics": {"width": 360, "height": 740, "pixelRatio": 2.0, "touch": True}})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_script_timeout(30)
    return driver


def shown_at(driver, element_id):
    return driver.execute_async_script(READY_WHEN_SHOWN, element_id)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--link", required=True)
    parser.add_argument("--pin", required=True)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()

    first, returning = [], []
    for run in range(args.runs):
        driver = browser()
        try:
            driver.get("about:blank")
            driver.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": 4})
            # Returns once the document has loaded; the PIN page comes after the
            # page's script has asked the server for the session's state.
            driver.get(args.link)
            first.append(shown_at(driver, "pinPage"))
            if run == 0:
                # Signed in (a PIN works on one device only), a reload: the
                # item page a returning device sees, measured once.
                driver.find_element(By.ID, "pinBox").send_keys(args.pin)
                driver.find_element(By.ID, "pinSend").click()
                WebDriverWait(driver, 20, poll_frequency=0.02).until(
                    lambda d: d.find_element(By.ID, "itemPage").is_displayed())
                driver.refresh()
                returning.append(shown_at(driver, "itemPage"))
        finally:
            driver.quit()

    def report(what, times):
        times = sorted(times)
        print("%s: median %.0f ms, slowest %.0f ms of %d (target 1000 ms, CPU slowed 4x)"
              % (what, times[len(times) // 2], times[-1], len(times)))
        return times[len(times) // 2] <= 1000

    ok = report("first page (PIN) ready, nothing cached", first)
    ok = report("item page ready after a reload, signed in", returning) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
