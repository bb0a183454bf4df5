#!/usr/bin/python3
"""Answers the tablet page in headless Chromium, as a parent would: types the
PIN, clicks every answer, reloads in the middle and goes on, finishes.

Started by tst_remotebrowser, which opened the session and afterwards checks
that the examinee's records hold exactly what was clicked here.

  remote_browser.py --link URL --pin PIN --size 360x740 --father D72 --mother D72
                    --reload-at N --shots DIR

D72 is 72 digits, one answer per item. Exit status 0 when every step worked;
otherwise the reason is printed on stderr.
"""

import argparse
import os
import re
import sys
import time

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

ITEMS = 72


class Failed(Exception):
    pass


def browser(width, height, phone):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    options.add_argument("--headless=new")
    options.add_argument("--no-sandbox")  # the tests may run as root
    options.add_argument("--disable-dev-shm-usage")
    options.add_argument("--disable-gpu")
    options.add_argument("--no-first-run")
    options.add_argument("--lang=fa")
    if phone:
        # A phone's viewport: its width, its pixel ratio and touch.
        options.add_experimental_option(
            "mobileEmulation",
            {"deviceMetrics": {"width": width, "height": height, "pixelRatio": 2.0, "touch": True}})
    else:
        options.add_argument("--window-size=%d,%d" % (width, height))
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


class Page:
    """What the test knows of the page: the ids it is built with."""

    def __init__(self, driver, shots, timeout=20):
        self.driver = driver
        self.shots = shots
        # Polled often: each answer waits for its round trip to the clinic.
        self.wait = WebDriverWait(driver, timeout, poll_frequency=0.02)
        self.shot_number = 0
        self.answer_times = []

    def shot(self, name):
        self.shot_number += 1
        path = os.path.join(self.shots, "%02d-%s.png" % (self.shot_number, name))
        self.driver.save_screenshot(path)

    def visible(self, css):
        try:
            return self.wait.until(EC.visibility_of_element_located((By.CSS_SELECTOR, css)))
        except TimeoutException:
            raise Failed("not shown within the time: %s\n%s" % (css, self.driver.page_source[:2000]))

    def click(self, css):
        try:
            element = self.wait.until(EC.element_to_be_clickable((By.CSS_SELECTOR, css)))
        except TimeoutException:
            raise Failed("cannot be clicked: %s\n%s" % (css, self.driver.page_source[:2000]))
        element.click()
        return element

    # --- the page's own structure -------------------------------------------------
    def enter_pin(self, pin):
        box = self.visible(PIN_BOX)
        box.clear()
        box.send_keys(pin)
        self.click(PIN_SUBMIT)

    def item_on_screen(self):
        # "عبارت ۳۶ از ۷۲": the first number is the item.
        text = self.visible(ITEM_NUMBER).text
        digits = ""
        for c in text:
            if c in PERSIAN_DIGITS:
                digits += str(PERSIAN_DIGITS.index(c))
            elif c.isdigit():
                digits += c
            elif digits:
                break
        return int(digits) if digits else 0

    def wait_for_item(self, item):
        try:
            self.wait.until(lambda d: self.item_on_screen() == item)
        except TimeoutException:
            raise Failed("item %d was not shown (item %s is)" % (item, self.item_on_screen()))

    def answer(self, parent, value):
        started = time.monotonic()
        button = self.click(ANSWER % (parent, value))
        # The page marks the choice once it is stored.
        try:
            self.wait.until(lambda d: button.get_attribute(CHOSEN_ATTRIBUTE) == "true")
        except TimeoutException:
            raise Failed("the %s's answer %d was not marked as stored" % (parent, value))
        self.answer_times.append(time.monotonic() - started)


PIN_BOX = "#pinBox"
PIN_SUBMIT = "#pinSend"
ITEM_NUMBER = "#itemNumber"
ANSWER = "#%s-%d"
CHOSEN_ATTRIBUTE = "aria-pressed"
NEXT = "#next"
BACK = "#back"
FINISH = "#finish"
FINISH_PAGE = "#donePage"
PERSIAN_DIGITS = "۰۱۲۳۴۵۶۷۸۹"


def check_fit(page, phone):
    d = page.driver
    overflow = d.execute_script(
        "return document.documentElement.scrollWidth - document.documentElement.clientWidth;")
    if overflow > 1:
        raise Failed("the page is %d px wider than the screen" % overflow)
    direction = d.execute_script("return getComputedStyle(document.body).direction;")
    if direction != "rtl":
        raise Failed("the page is laid out %s, not right to left" % direction)
    if phone:
        # A thumb's target: at least 44 CSS pixels each way.
        sizes = d.execute_script(
            "return Array.from(document.querySelectorAll(arguments[0])).filter(b => b.offsetParent)"
            ".map(b => [b.getBoundingClientRect().width, b.getBoundingClientRect().height]);",
            "button")
        small = [s for s in sizes if s[0] < 44 or s[1] < 44]
        if small:
            raise Failed("buttons smaller than 44 px on a phone: %s" % small)


def check_reading(page, where):
    """The page's Persian as a browser draws it in whatever font it has: no
    Arabic yeh or kaf, no verb cut from its prefix by a space (a line could
    break there), and «پدر» and «مادر» inside their boxes, not on the border."""
    d = page.driver
    text = d.execute_script("return document.body.innerText;")
    arabic = sorted(set(c for c in text if c in "\u064a\u0643"))
    if arabic:
        raise Failed("%s: Arabic letters %s on the page:\n%s" % (where, arabic, text[:600]))
    broken = re.search(r"(^|\s)(ن?می) \S+", text)
    if broken:
        raise Failed("%s: a verb written apart: %s" % (where, broken.group(0)))
    outside = d.execute_script(
        "return Array.from(document.querySelectorAll('fieldset')).filter(f => f.offsetParent).filter(f => {"
        "  const l = f.querySelector('legend').getBoundingClientRect(), b = f.getBoundingClientRect();"
        "  return l.top < b.top + parseFloat(getComputedStyle(f).borderTopWidth) || l.bottom > b.bottom;"
        "}).map(f => f.querySelector('legend').textContent);")
    if outside:
        raise Failed("%s: drawn on the box's border, where a taller font loses its tops: %s" % (where, outside))


def button_look(page, css):
    return page.driver.execute_script(
        "const s = getComputedStyle(document.querySelector(arguments[0]));"
        "return [s.opacity, s.cursor, s.backgroundColor, s.color].join(' ');", css)


def without_own_font(page, item):
    """The page as a device shows it before the program's font has arrived,
    or never gets it: the browser's own fonts only."""
    d = page.driver
    d.execute_cdp_cmd("Network.enable", {})
    d.execute_cdp_cmd("Network.setBlockedURLs", {"urls": ["*/assets/font.ttf"]})
    d.refresh()
    page.wait_for_item(item)
    check_reading(page, "without the program's font")
    page.shot("item-%d-without-font" % item)
    d.execute_cdp_cmd("Network.setBlockedURLs", {"urls": []})
    d.refresh()
    page.wait_for_item(item)


def run(args):
    width, height = (int(v) for v in args.size.split("x"))
    phone = width < 600
    os.makedirs(args.shots, exist_ok=True)
    driver = browser(width, height, phone)
    try:
        page = Page(driver, args.shots)
        driver.get(args.link)
        page.shot("pin")
        page.enter_pin(args.pin)
        page.wait_for_item(1)
        check_fit(page, phone)
        check_reading(page, "item 1")
        page.shot("item-1")
        if phone:
            without_own_font(page, 1)
        back_disabled = button_look(page, BACK)
        item = 1
        while item <= ITEMS:
            page.wait_for_item(item)
            if item == 2 and button_look(page, BACK) == back_disabled:
                raise Failed("«قبلی» looks the same disabled and enabled: %s" % back_disabled)
            page.answer("father", int(args.father[item - 1]))
            page.answer("mother", int(args.mother[item - 1]))
            if item in (1, ITEMS // 2, ITEMS):
                page.shot("item-%d-answered" % item)
            if item == args.reload_at:
                # A dropped connection or a closed tab: the page comes back on
                # the item it showed, with its stored answers marked, and asks
                # no PIN again.
                driver.refresh()
                page.wait_for_item(item)
                if driver.find_elements(By.CSS_SELECTOR, PIN_BOX) and driver.find_element(By.CSS_SELECTOR, PIN_BOX).is_displayed():
                    raise Failed("the PIN was asked again after a reload")
                for parent, answers in (("father", args.father), ("mother", args.mother)):
                    marked = driver.find_element(By.CSS_SELECTOR, ANSWER % (parent, int(answers[item - 1])))
                    if marked.get_attribute(CHOSEN_ATTRIBUTE) != "true":
                        raise Failed("after the reload the %s's answer to item %d is not marked" % (parent, item))
                page.shot("resumed-at-%d" % item)
            page.click(NEXT)
            item += 1
        # After the last item: the review, then the end.
        page.shot("review")
        page.click(FINISH)
        page.visible(FINISH_PAGE)
        check_fit(page, phone)
        page.shot("finished")
        times = sorted(page.answer_times)
        print("answer clicked to stored and shown: median %.0f ms, slowest %.0f ms"
              % (1000 * times[len(times) // 2], 1000 * times[-1]))
    finally:
        driver.quit()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--link", required=True)
    parser.add_argument("--pin", required=True)
    parser.add_argument("--size", required=True)
    parser.add_argument("--father", required=True)
    parser.add_argument("--mother", required=True)
    parser.add_argument("--reload-at", type=int, default=ITEMS // 2)
    parser.add_argument("--shots", required=True)
    args = parser.parse_args()
    started = time.monotonic()
    try:
        run(args)
    except Failed as failure:
        print(str(failure), file=sys.stderr)
        return 1
    print("answered %d items in %.1f s" % (ITEMS, time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())
