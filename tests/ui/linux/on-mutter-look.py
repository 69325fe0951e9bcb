#!/usr/bin/env python3
"""Where the demo's windows are on the screen of a nested compositor, read
from the X server's frame buffer (xwd -root) that shows its output.

  on-mutter-look.py title PICTURES -- DEMO ARGS...
      runs the demo (with --time-title); says when the title picture is at
      the screen's centre, from its first paint, and whether it stays.
  on-mutter-look.py walk PICTURES -- DEMO ARGS...
      runs the demo's walkthrough; finds the main window and each pop-up,
      checks the main window centred on the screen and each pop-up placed
      over it as a dialog of it (QUELT_ATTACHED=true: as a modal dialog
      attached to it).

PICTURES: the same walkthrough's pictures made on Qt's offscreen platform,
where every pop-up is centred in the main window's picture (so its own
picture is where that picture differs from the screen before it).
Prints PASSED/FAILED lines; the demo's output follows.
"""
import os
import re
import subprocess
import sys
import time

CLOSE = 24  # colour distance (sum over channels) still taken as the same
MATCH = 0.9  # share of a picture's points that must match


def load_png(path):
    """(width, height, BGR bytes) of a picture, by ImageMagick."""
    size = subprocess.run(["identify", "-format", "%w %h", path], check=True, capture_output=True, text=True).stdout
    w, h = map(int, size.split())
    data = subprocess.run(["convert", path, "-depth", "8", "BGR:-"], check=True, capture_output=True).stdout
    return w, h, data


def capture(x0, y0, w, h):
    """The frame buffer's (x0, y0, w, h) as BGR bytes."""
    raw = subprocess.run(["xwd", "-root", "-silent"], check=True, capture_output=True).stdout
    f = [int.from_bytes(raw[i : i + 4], "big") for i in range(0, 100, 4)]
    header, width, height, bpp, line, ncolors = f[0], f[4], f[5], f[11], f[12], f[19]
    if bpp != 32:
        raise SystemExit("FAILED: the frame buffer has %d bits a pixel" % bpp)
    data = memoryview(raw)[header + 12 * ncolors :]
    if x0 == 0 and w == width and line == width * 4:
        rows = [data[y0 * line : (y0 + h) * line]]
    else:
        rows = [data[(y0 + y) * line + x0 * 4 : (y0 + y) * line + (x0 + w) * 4] for y in range(h)]
    out = bytearray(w * h * 3)
    at = 0
    for row in map(bytes, rows):
        n = len(row) // 4 * 3
        for k in range(3):
            out[at + k : at + n : 3] = row[k::4]
        at += n
    return bytes(out)


class Picture:
    """A window's picture, or part of one, to find on the screen: its
    stable part (what stays while it is shown) and a distinctive run of
    pixels in it to look for first."""

    def __init__(self, name, w, h, data, stable):
        self.name, self.w, self.h, self.data = name, w, h, data
        sx, sy, sw, sh = stable
        self.points = [
            (sx + (2 * i + 1) * sw // 48, sy + (2 * j + 1) * sh // 48) for i in range(24) for j in range(24)
        ]
        best = None
        for y in range(sy, sy + sh, 3):
            for x in range(sx, sx + sw - 32, 8):
                seg = data[(y * w + x) * 3 : (y * w + x + 32) * 3]
                n = len({seg[k : k + 3] for k in range(0, 96, 3)})
                if best is None or n > best[0]:
                    best = (n, x, y, seg)
        _, self.sx, self.sy, self.seg = best

    def matches_at(self, screen, sw, sh, ox, oy):
        if ox < 0 or oy < 0 or ox + self.w > sw or oy + self.h > sh:
            return False
        good = 0
        for x, y in self.points:
            a = self.data[(y * self.w + x) * 3 : (y * self.w + x) * 3 + 3]
            p = ((oy + y) * sw + ox + x) * 3
            b = screen[p : p + 3]
            good += sum(abs(a[k] - b[k]) for k in range(3)) <= CLOSE
        return good >= MATCH * len(self.points)

    def find(self, screen, sw, sh):
        at = screen.find(self.seg)
        while at >= 0:
            if at % 3 == 0:
                y, x = divmod(at // 3, sw)
                ox, oy = x - self.sx, y - self.sy
                if self.matches_at(screen, sw, sh, ox, oy):
                    return ox, oy
            at = screen.find(self.seg, at + 1)
        return None


def diff_box(a, b, w, h):
    """Bounding box of where two pictures of one size differ."""
    xs, ys = [], []
    for y in range(h):
        ra, rb = a[y * w * 3 : (y + 1) * w * 3], b[y * w * 3 : (y + 1) * w * 3]
        if ra == rb:
            continue
        cols = [x for x in range(w) if sum(abs(ra[3 * x + k] - rb[3 * x + k]) for k in range(3)) > CLOSE]
        if cols:
            ys.append(y)
            xs += [cols[0], cols[-1]]
    return (min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1) if xs else None


def pictures(folder):
    """The title, the main window's screens and the pop-ups (their own
    pictures cut from the main window's), from a walkthrough folder."""
    title, screens, popups = None, [], []
    previous = None
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".png"):
            continue
        stem = re.sub(r"^\d+-", "", name[:-4])
        w, h, data = load_png(os.path.join(folder, name))
        if stem == "title":
            title = Picture(stem, w, h, data, (0, 0, w, h))
        elif stem.startswith("popup-"):
            box = diff_box(previous[2], data, w, h)
            bx, by, bw, bh = box
            cut = b"".join(data[((by + y) * w + bx) * 3 : ((by + y) * w + bx + bw) * 3] for y in range(bh))
            # The heading and first lines: a progress pop-up's bar below
            # them moves.
            popups.append(Picture(stem, bw, bh, cut, (0, 0, bw, bh * 2 // 5)))
        else:
            previous = (w, h, data)
            # Above the pop-ups' place: they cover its middle.
            screens.append(Picture(stem, w, h, data, (0, 0, w, h // 8)))
    return title, screens, popups


def since_start(pid):
    """Milliseconds since the process started, on its own clock
    (the demo's --time-title counts the same way)."""
    with open("/proc/%d/stat" % pid) as f:
        start = int(f.read().rsplit(")", 1)[1].split()[19])
    return time.clock_gettime(time.CLOCK_BOOTTIME) * 1000.0 - start * 1000.0 / os.sysconf("SC_CLK_TCK")


def main():
    mode, folder = sys.argv[1], sys.argv[2]
    attached = os.environ.get("QUELT_ATTACHED") == "true"
    demo = sys.argv[sys.argv.index("--") + 1 :]
    geometry = subprocess.run(["xwininfo", "-root", "-children"], check=True, capture_output=True, text=True).stdout
    m = re.search(r'"mutter[^"]*": \([^)]*\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(\d+)\+(\d+)', geometry)
    if not m:
        print(geometry)
        raise SystemExit("FAILED: no window of the nested compositor on the X screen")
    sw, sh, x0, y0 = map(int, m.groups())
    title, screens, popups = pictures(folder)
    log = open(os.environ.get("QUELT_LOOK_LOG", "/dev/null"), "w")
    proc = subprocess.Popen(demo, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    looks, failed = [], False
    main_at = main_last = None
    seen = {}
    while proc.poll() is None:
        # The time is taken after the capture: the picture was there then.
        try:
            if mode == "title":
                cx, cy = (sw - title.w) // 2, (sh - title.h) // 2
                screen = capture(x0 + cx, y0 + cy, title.w, title.h)
            else:
                screen = capture(x0, y0, sw, sh)
            ms = since_start(proc.pid)
        except (FileNotFoundError, ProcessLookupError, subprocess.CalledProcessError):
            break
        if mode == "title":
            looks.append((ms, title.matches_at(screen, title.w, title.h, 0, 0)))
            print(round(ms), looks[-1][1], file=log, flush=True)
            continue
        if main_at is None or not main_at[0].matches_at(screen, sw, sh, *main_at[1]):
            main_at = None
            for p in screens:
                at = p.find(screen, sw, sh)
                if at is not None:
                    main_at = main_last = (p, at)
                    break
        for p in popups:
            at = p.find(screen, sw, sh)
            print(round(ms), p.name, at, main_at and (main_at[0].name, main_at[1]), file=log, flush=True)
            if at is None or main_at is None:
                continue
            seen.setdefault(re.sub(r"-\d+$", "", p.name), []).append((at, p.w, p.h, main_at[1], main_at[0]))
        looks.append(ms)
    out = proc.stdout.read()
    status = proc.wait()
    print(out, end="")
    if status != 0:
        print("FAILED: the demo ended with status %d" % status)
        return 1
    if mode == "title":
        m = re.search(r"^title painted (\d+) ms after process start$", out, re.M)
        if not m:
            print("FAILED: the demo did not say when it painted the title")
            return 1
        painted = int(m.group(1))
        shown = [ms for ms, ok in looks if ok]
        if not shown:
            print("FAILED: the title was never at the screen's centre in %d looks" % len(looks))
            return 1
        first = shown[0] - painted
        gone = [ms for ms, ok in looks if not ok and shown[0] < ms <= painted + 1000]
        print("title at the screen's centre %d ms after its first paint (%d looks)" % (max(first, 0), len(looks)))
        if first > 300:
            print("FAILED: the title reached the screen %d ms after its first paint (at most 300)" % first)
            return 1
        if gone:
            print("FAILED: the title left the screen %d ms after its first paint" % (gone[0] - painted))
            return 1
        print("PASSED: title on the screen in %d ms, still there a second later" % max(first, 0))
        return 0
    if main_last is None:
        print("FAILED: the main window was never found on the screen in %d looks" % len(looks))
        return 1
    kinds = sorted({re.sub(r"-\d+$", "", p.name) for p in popups})
    for kind in kinds:
        if kind not in seen:
            print("FAILED: pop-up %s was never seen over the main window in %d looks" % (kind, len(looks)))
            failed = True
            continue
        (px, py), pw, ph, (mx, my), screen_pic = seen[kind][0]
        mw, mh = screen_pic.w, screen_pic.h
        # The compositor's place for a dialog over its parent: centred
        # across; down, centred when attached to it (GNOME Shell's
        # setting), else a third of the free height above it and two below.
        dx = (px + pw / 2) - (mx + mw / 2)
        dy = py - (my + (mh - ph) // (2 if attached else 3))
        print(
            "pop-up %s at %d,%d %dx%d over the main window at %d,%d %dx%d: %+.0f across, "
            "%+d down from a%s dialog's place, %+.0f from the main window's centre"
            % (kind, px, py, pw, ph, mx, my, mw, mh, dx, dy, "n attached" if attached else "",
               (py + ph / 2) - (my + mh / 2))
        )
        if abs(dx) > 2 or abs(dy) > 2:
            print("FAILED: pop-up %s is not placed over the main window as its dialog" % kind)
            failed = True
    # The main window, as last found, centred on the screen.
    pic, (mx, my) = main_last
    ex, ey = (mx + pic.w / 2) - sw / 2, (my + pic.h / 2) - sh / 2
    print("main window at %d,%d %dx%d on a %dx%d screen: %+.0f, %+.0f from its centre" % (mx, my, pic.w, pic.h, sw, sh, ex, ey))
    if abs(ex) > 2 or abs(ey) > 2:
        print("FAILED: the main window is not centred on the screen")
        failed = True
    if failed:
        return 1
    print("PASSED: main window centred, %d pop-ups over it as dialogs, in %d looks" % (len(kinds), len(looks)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
