#!/usr/bin/env python3
"""Generate the Velora-72 colour themes: resources/skin/1.skn ... 48.skn.

Standard library only. Output is deterministic: re-running reproduces the
files byte for byte.

Every foreground/background pair is checked against the WCAG 2.x contrast
formula; the script refuses to write anything if a text pair falls below
4.5:1 or a non-text pair (radio and check indicators, the focus ring, input
borders) below 3:1. Colours are built in HSL and lightness is nudged until
the target contrast is met, so every theme keeps Persian text readable and
shows what is chosen and what has the focus. Each theme carries the Persian
name the theme panel shows beside its number.

Usage:  python3 tools/make_skins.py [output_dir]
"""

import colorsys
import os
import sys

MIN_CONTRAST = 4.5     # hard floor (WCAG AA, normal text)
TEXT_TARGET = 7.0      # ordinary text aims for WCAG AAA
ACCENT_TARGET = 5.0    # buttons, highlight, header aim a bit above the floor

KEYS = [
    "window", "text", "panel", "panelText", "button", "buttonText",
    "buttonHover", "buttonPressed", "input", "inputText", "highlight",
    "highlightText", "header", "border",
    "disabled", "disabledText", "indicator", "focus", "inputBorder",
]

# Non-text parts (radio and check indicators, the focus ring, the borders of
# input boxes) need 3:1 against what they stand on; a little is added so the
# rendered pixels, not only the file, clear the floor.
NONTEXT_MIN = 3.0
NONTEXT_TARGET = 3.4
DISABLED_TARGET = 4.8

PAIRS = [
    ("text", "window"),
    ("panelText", "panel"),
    ("buttonText", "button"),
    ("buttonText", "buttonHover"),
    ("buttonText", "buttonPressed"),
    ("inputText", "input"),
    ("highlightText", "highlight"),
    ("header", "window"),
    ("disabledText", "disabled"),
    ("disabledText", "window"),
    ("disabledText", "panel"),
    ("disabledText", "input"),
]

# (foreground, background, floor) for the parts that are not text.
NONTEXT_PAIRS = [
    ("indicator", "window"),
    ("indicator", "panel"),
    ("indicator", "input"),
    ("focus", "window"),
    ("focus", "panel"),
    ("focus", "border"),
    ("inputBorder", "window"),
    ("inputBorder", "panel"),
    ("inputBorder", "input"),
]


# --------------------------------------------------------------- colour maths

def clamp(x, lo=0.0, hi=1.0):
    return max(lo, min(hi, x))


def hsl(h, s, l):
    """h in degrees, s and l in 0..1 -> (r, g, b) ints 0..255."""
    r, g, b = colorsys.hls_to_rgb((h % 360) / 360.0, clamp(l), clamp(s))
    return (int(round(r * 255)), int(round(g * 255)), int(round(b * 255)))


def hexstr(rgb):
    return "#%02X%02X%02X" % rgb


def parse_hex(s):
    s = s.lstrip("#")
    return (int(s[0:2], 16), int(s[2:4], 16), int(s[4:6], 16))


def luminance(rgb):
    def chan(c):
        c = c / 255.0
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (chan(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    if la < lb:
        la, lb = lb, la
    return (la + 0.05) / (lb + 0.05)


# ----------------------------------------------------------- contrast fitting

def fit_fg(h, s, l, bg, target):
    """Move the foreground lightness away from bg until contrast >= target."""
    step = 0.01 if luminance(hsl(h, s, l)) >= luminance(bg) else -0.01
    # pick the direction that can actually reach the target
    if luminance(bg) > 0.18 and step > 0 and contrast((255, 255, 255), bg) < target:
        step = -0.01
    if luminance(bg) <= 0.18 and step < 0 and contrast((0, 0, 0), bg) < target:
        step = 0.01
    while contrast(hsl(h, s, l), bg) < target and 0.0 < l < 1.0:
        l = clamp(l + step)
    return hsl(h, s, l)


def fit_trio(h, s, l, offsets, fg, target):
    """Move a group of backgrounds (base lightness l plus offsets) away from
    the foreground fg until every member reaches the target contrast."""
    step = -0.01 if luminance(fg) > 0.18 else 0.01
    def trio(base):
        return [hsl(h, s, base + o) for o in offsets]
    while min(contrast(fg, c) for c in trio(l)) < target and 0.0 < l < 1.0:
        l = clamp(l + step)
    return trio(l)


def fit_many(h, s, l, bgs, target):
    """Like fit_fg against several backgrounds at once: lightness moves away
    from all of them (darker on light grounds, lighter on dark ones) until the
    worst pair reaches the target; the other way when that way cannot."""
    dark_ground = sum(luminance(b) for b in bgs) / len(bgs) <= 0.18
    for step in ((0.01, -0.01) if dark_ground else (-0.01, 0.01)):
        x = l
        while min(contrast(hsl(h, s, x), b) for b in bgs) < target and 0.0 < x < 1.0:
            x = clamp(x + step)
        if min(contrast(hsl(h, s, x), b) for b in bgs) >= target:
            return hsl(h, s, x)
    return hsl(h, s, l)


def add_states(t, h, s, dark):
    """Disabled captions, indicators, the focus ring and input borders, in
    the theme's own hue, lifted only as far as contrast needs."""
    if dark:
        t["disabled"] = hsl(h, s * 0.25, 0.20)
        t["disabledText"] = fit_many(h, s * 0.15, 0.62,
                                     [t["disabled"], t["window"], t["panel"], t["input"]],
                                     DISABLED_TARGET)
        t["indicator"] = fit_many(h, s * 0.9, 0.66, [t["window"], t["panel"], t["input"]],
                                  NONTEXT_TARGET)
        t["focus"] = fit_many((h + 30) % 360, max(s, 0.7), 0.70,
                              [t["window"], t["panel"], t["border"]], NONTEXT_TARGET)
        t["inputBorder"] = fit_many(h, s * 0.30, 0.50, [t["window"], t["panel"], t["input"]],
                                    NONTEXT_TARGET)
    else:
        t["disabled"] = hsl(h, s * 0.25, 0.88)
        t["disabledText"] = fit_many(h, s * 0.15, 0.42,
                                     [t["disabled"], t["window"], t["panel"], t["input"]],
                                     DISABLED_TARGET)
        t["indicator"] = fit_many(h, s, 0.38, [t["window"], t["panel"], t["input"]],
                                  NONTEXT_TARGET)
        t["focus"] = fit_many((h + 30) % 360, max(s, 0.7), 0.36,
                              [t["window"], t["panel"], t["border"]], NONTEXT_TARGET)
        t["inputBorder"] = fit_many(h, s * 0.30, 0.55, [t["window"], t["panel"], t["input"]],
                                    NONTEXT_TARGET)
    return t


def pick_text(h, bgs, light_l=0.98, dark_l=0.10):
    """Tinted near-white or near-black, whichever reads better on bgs."""
    light = hsl(h, 0.25, light_l)
    dark = hsl(h, 0.35, dark_l)
    cl = min(contrast(light, b) for b in bgs)
    cd = min(contrast(dark, b) for b in bgs)
    return light if cl >= cd else dark


# ------------------------------------------------------------------ variants

def variant_light(h, s):
    t = {}
    window = hsl(h, s * 0.30, 0.955)
    panel = hsl(h, s * 0.25, 0.99)
    inp = (255, 255, 255)
    t["window"] = window
    t["text"] = fit_fg(h, s * 0.35, 0.16, window, TEXT_TARGET)
    t["panel"] = panel
    t["panelText"] = fit_fg(h, s * 0.35, 0.16, panel, TEXT_TARGET)
    btn = hsl(h, s, 0.40)
    btext = pick_text(h, [btn])
    t["button"], t["buttonHover"], t["buttonPressed"] = fit_trio(
        h, s, 0.40, (0.0, -0.05, -0.10) if luminance(btext) > 0.18
        else (0.0, 0.05, 0.10), btext, ACCENT_TARGET)
    t["buttonText"] = btext
    t["input"] = inp
    t["inputText"] = fit_fg(h, s * 0.30, 0.12, inp, TEXT_TARGET)
    hl = hsl(h, s * 0.9, 0.45)
    htext = pick_text(h, [hl])
    t["highlight"] = fit_trio(h, s * 0.9, 0.45, (0.0,), htext, ACCENT_TARGET)[0]
    t["highlightText"] = htext
    t["header"] = fit_fg(h, s, 0.30, window, ACCENT_TARGET + 1.0)
    t["border"] = hsl(h, s * 0.30, 0.74)
    return add_states(t, h, s, False)


def variant_soft(h, s):
    t = {}
    window = hsl(h, s * 0.55, 0.875)
    panel = hsl(h, s * 0.45, 0.93)
    inp = hsl(h, s * 0.30, 0.985)
    t["window"] = window
    t["text"] = fit_fg(h, s * 0.45, 0.13, window, TEXT_TARGET)
    t["panel"] = panel
    t["panelText"] = fit_fg(h, s * 0.45, 0.13, panel, TEXT_TARGET)
    btext = hsl(h, 0.20, 0.98)
    t["button"], t["buttonHover"], t["buttonPressed"] = fit_trio(
        h, s * 0.65, 0.33, (0.0, -0.04, -0.08), btext, ACCENT_TARGET)
    t["buttonText"] = btext
    t["input"] = inp
    t["inputText"] = fit_fg(h, s * 0.35, 0.12, inp, TEXT_TARGET)
    htext = hsl(h, 0.20, 0.98)
    t["highlight"] = fit_trio(h, s * 0.75, 0.36, (0.0,), htext, ACCENT_TARGET)[0]
    t["highlightText"] = htext
    t["header"] = fit_fg(h, s * 0.8, 0.24, window, ACCENT_TARGET + 1.0)
    t["border"] = hsl(h, s * 0.40, 0.68)
    return add_states(t, h, s, False)


def variant_dark(h, s):
    t = {}
    window = hsl(h, s * 0.30, 0.13)
    panel = hsl(h, s * 0.28, 0.17)
    inp = hsl(h, s * 0.25, 0.095)
    t["window"] = window
    t["text"] = fit_fg(h, s * 0.20, 0.90, window, TEXT_TARGET)
    t["panel"] = panel
    t["panelText"] = fit_fg(h, s * 0.20, 0.90, panel, TEXT_TARGET)
    btext = hsl(h, 0.20, 0.97)
    t["button"], t["buttonHover"], t["buttonPressed"] = fit_trio(
        h, s * 0.60, 0.32, (0.0, 0.04, -0.05), btext, ACCENT_TARGET)
    t["buttonText"] = btext
    t["input"] = inp
    t["inputText"] = fit_fg(h, s * 0.20, 0.92, inp, TEXT_TARGET)
    hl = hsl(h, s * 0.85, 0.62)
    htext = hsl(h, 0.35, 0.08)
    t["highlight"] = fit_trio(h, s * 0.85, 0.62, (0.0,), htext, ACCENT_TARGET)[0]
    t["highlightText"] = htext
    t["header"] = fit_fg(h, s * 0.85, 0.72, window, ACCENT_TARGET + 1.0)
    t["border"] = hsl(h, s * 0.25, 0.32)
    return add_states(t, h, s, True)


def variant_night(h, s):
    t = {}
    window = hsl(h, s * 0.45, 0.065)
    panel = hsl(h, s * 0.40, 0.105)
    inp = hsl(h, s * 0.40, 0.045)
    t["window"] = window
    t["text"] = fit_fg(h, s * 0.30, 0.84, window, TEXT_TARGET)
    t["panel"] = panel
    t["panelText"] = fit_fg(h, s * 0.30, 0.84, panel, TEXT_TARGET)
    btext = hsl(h, 0.40, 0.07)
    t["button"], t["buttonHover"], t["buttonPressed"] = fit_trio(
        h, s * 0.55, 0.62, (0.0, 0.06, -0.05), btext, ACCENT_TARGET)
    t["buttonText"] = btext
    t["input"] = inp
    t["inputText"] = fit_fg(h, s * 0.25, 0.88, inp, TEXT_TARGET)
    htext = hsl(h, 0.20, 0.97)
    t["highlight"] = fit_trio(h, s * 0.70, 0.30, (0.0,), htext, ACCENT_TARGET)[0]
    t["highlightText"] = htext
    t["header"] = fit_fg(h, s, 0.66, window, ACCENT_TARGET + 1.0)
    t["border"] = hsl(h, s * 0.35, 0.26)
    return add_states(t, h, s, True)


# colour families: name, hue (degrees), saturation
FAMILIES = [
    ("Blue", 212, 0.50),
    ("Teal", 180, 0.50),
    ("Green", 135, 0.38),
    ("Olive", 68, 0.42),
    ("Amber", 40, 0.85),
    ("Orange", 24, 0.80),
    ("Red", 356, 0.62),
    ("Rose", 336, 0.55),
    ("Purple", 280, 0.40),
    ("Indigo", 234, 0.45),
    ("Slate", 210, 0.14),
    ("Brown", 26, 0.34),
]

# The names the theme panel shows beside the number.
PERSIAN = {
    "Blue": "آبی", "Teal": "فیروزه‌ای", "Green": "سبز", "Olive": "زیتونی",
    "Amber": "کهربایی", "Orange": "نارنجی", "Red": "قرمز", "Rose": "گلی",
    "Purple": "بنفش", "Indigo": "نیلی", "Slate": "سربی", "Brown": "قهوه‌ای",
    "light": "روشن", "soft": "ملایم", "dark": "تیره", "night": "شب",
    "High contrast black": "پرکنتراست سیاه", "High contrast white": "پرکنتراست سفید",
    "High contrast yellow": "پرکنتراست زرد", "High contrast navy": "پرکنتراست سرمه‌ای",
}


def persian_name(name):
    if name in PERSIAN:
        return PERSIAN[name]
    family, variant = name.rsplit(" ", 1)
    return PERSIAN[family] + " " + PERSIAN[variant]

NIGHT_FAMILIES = ["Blue", "Teal", "Green", "Olive", "Purple", "Indigo",
                  "Slate", "Brown"]


def high_contrast():
    themes = []
    themes.append(("High contrast black", {
        "window": "#000000", "text": "#FFFFFF",
        "panel": "#0A0A0A", "panelText": "#FFFFFF",
        "button": "#1A1A1A", "buttonText": "#FFFFFF",
        "buttonHover": "#333333", "buttonPressed": "#000000",
        "input": "#000000", "inputText": "#FFFFFF",
        "highlight": "#FFFF00", "highlightText": "#000000",
        "header": "#FFFF00", "border": "#FFFFFF",
        "disabled": "#1A1A1A", "disabledText": "#C8C8C8", "indicator": "#FFFFFF", "focus": "#FF00FF", "inputBorder": "#FFFFFF",
    }))
    themes.append(("High contrast white", {
        "window": "#FFFFFF", "text": "#000000",
        "panel": "#FFFFFF", "panelText": "#000000",
        "button": "#000000", "buttonText": "#FFFFFF",
        "buttonHover": "#1F1F1F", "buttonPressed": "#00005A",
        "input": "#FFFFFF", "inputText": "#000000",
        "highlight": "#000080", "highlightText": "#FFFFFF",
        "header": "#00006E", "border": "#000000",
        "disabled": "#E6E6E6", "disabledText": "#4D4D4D", "indicator": "#000000", "focus": "#C00000", "inputBorder": "#000000",
    }))
    themes.append(("High contrast yellow", {
        "window": "#000000", "text": "#FFFF00",
        "panel": "#0D0D00", "panelText": "#FFFF00",
        "button": "#FFFF00", "buttonText": "#000000",
        "buttonHover": "#FFFF80", "buttonPressed": "#E6E600",
        "input": "#000000", "inputText": "#FFFF00",
        "highlight": "#00FFFF", "highlightText": "#000000",
        "header": "#FFFFFF", "border": "#FFFF00",
        "disabled": "#1A1A00", "disabledText": "#C8C878", "indicator": "#FFFF00", "focus": "#FF0000", "inputBorder": "#FFFF00",
    }))
    themes.append(("High contrast navy", {
        "window": "#001233", "text": "#FFFFFF",
        "panel": "#001A4D", "panelText": "#FFFFFF",
        "button": "#FFD700", "buttonText": "#001233",
        "buttonHover": "#FFE34D", "buttonPressed": "#E6C200",
        "input": "#000A1F", "inputText": "#FFFFFF",
        "highlight": "#FFFFFF", "highlightText": "#001233",
        "header": "#FFD700", "border": "#FFFFFF",
        "disabled": "#0A2452", "disabledText": "#C0C8D8", "indicator": "#FFD700", "focus": "#FF00FF", "inputBorder": "#FFFFFF",
    }))
    return [(n, {k: parse_hex(v) for k, v in d.items()}) for n, d in themes]


def build_themes():
    themes = []
    # Theme 1 is the default: Blue light (calm, professional).
    for name, h, s in FAMILIES:
        themes.append((name + " light", variant_light(h, s)))
    for name, h, s in FAMILIES:
        themes.append((name + " soft", variant_soft(h, s)))
    for name, h, s in FAMILIES:
        themes.append((name + " dark", variant_dark(h, s)))
    for name, h, s in FAMILIES:
        if name in NIGHT_FAMILIES:
            themes.append((name + " night", variant_night(h, s)))
    themes.extend(high_contrast())
    return themes


def render(name, t):
    lines = ["# Velora-72 skin", "name=" + persian_name(name)]
    for k in KEYS:
        lines.append("%s=%s" % (k, hexstr(t[k])))
    return "\n".join(lines) + "\n"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        here, "..", "resources", "skin")
    themes = build_themes()

    # Validate everything before writing anything.
    failures = []
    overall_min = None
    seen = {}
    for i, (name, t) in enumerate(themes, 1):
        missing = [k for k in KEYS if k not in t]
        if missing:
            failures.append("%d (%s): missing %s" % (i, name, ", ".join(missing)))
            continue
        for fg, bg in PAIRS:
            r = contrast(t[fg], t[bg])
            if overall_min is None or r < overall_min[0]:
                overall_min = (r, i, name, fg, bg)
            if r < MIN_CONTRAST:
                failures.append("%d (%s): %s on %s = %.2f"
                                % (i, name, fg, bg, r))
        for fg, bg in NONTEXT_PAIRS:
            r = contrast(t[fg], t[bg])
            if r < NONTEXT_MIN:
                failures.append("%d (%s): %s on %s = %.2f (non-text)"
                                % (i, name, fg, bg, r))
        sig = tuple(t[k] for k in KEYS)
        if sig in seen:
            failures.append("%d (%s) duplicates theme %d" % (i, name, seen[sig]))
        seen[sig] = i
    if failures:
        sys.stderr.write("refusing to write skins:\n  " + "\n  ".join(failures) + "\n")
        return 1

    os.makedirs(out_dir, exist_ok=True)
    for i, (name, t) in enumerate(themes, 1):
        path = os.path.join(out_dir, "%d.skn" % i)
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            f.write(render(name, t))
    r, i, name, fg, bg = overall_min
    print("wrote %d skins to %s" % (len(themes), os.path.normpath(out_dir)))
    print("minimum contrast ratio: %.2f (theme %d '%s', %s on %s)"
          % (r, i, name, fg, bg))
    return 0


if __name__ == "__main__":
    sys.exit(main())
