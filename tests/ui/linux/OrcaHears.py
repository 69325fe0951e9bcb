#!/usr/bin/python3
"""What a blind user hears: the demo pressed through with Enter alone while
a real screen reader, Orca, speaks it; asserts on Orca's own record of what
it sent to speech (the "SPEECH OUTPUT" lines of its debug file) that every
screen's heading and the outcome were spoken.

Run it inside a session and accessibility bus of its own, on a display of
its own:
  with-display --private dbus-run-session -- with-atspi OrcaHears.py \
      --demo DEMO --texts DIR --scenario success|not-taken
The language is the one LC_ALL names, as for the program. Everything else
it needs it makes itself in a temporary folder: a home and XDG folders (as
root Orca and speech-dispatcher write there), openbox as the window
manager, speech-dispatcher speaking through espeak-ng into ALSA's null
device (no sound card needed), and Orca with its debug file. The texts
expected are the program's own, from its text table (DIR/<block>.txt).
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

# The language blocks this test knows, by the locale the run names.
BLOCKS = {"en": "0900", "de": "0700"}

# Each step of a scenario: the window that must show (by its heading's
# key), the text of the table that must be spoken once it shows (and be in
# its description, when it is not its heading), and whether Enter is
# pressed then. The sending pop-up ends by itself.
COMMON_STEPS = [
    ("connect.head", "connect.head", True),
    ("confirm.head", "confirm.head", True),
    ("poweroff.head", "poweroff.head", True),
    ("boot.head", "boot.head", True),
    ("sending.head", "sending.head", False),
    ("led.head", "led.head", True),
]
SCENARIOS = {
    "success": COMMON_STEPS + [
        ("updated.head", "updated.head", False),
        ("updated.head", "restart.confirmed", True),
    ],
    "not-taken": COMMON_STEPS + [
        ("updated.head", "updated.head", False),
        ("restart.nottaken.head", "restart.nottaken.head", True),
    ],
}

# How long a screen may take to be heard once it shows, and to show.
HEAR_TIMEOUT_S = 10
SHOW_TIMEOUT_S = 60


def read_texts(path):
    texts = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            key, _, text = line.rstrip("\n").partition("=")
            texts[key] = text.replace("\\n", "\n")
    return texts


def log(msg):
    print("OrcaHears: " + msg, flush=True)


class Orca:
    """Orca and what it needs, started in a folder of their own."""

    def __init__(self, root):
        self.root = root
        self.debug_file = os.path.join(root, "orca-debug.txt")
        self.procs = []
        env = dict(os.environ)
        for var, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                         ("XDG_CACHE_HOME", "cache"), ("XDG_RUNTIME_DIR", "runtime")):
            env[var] = os.path.join(root, sub)
            os.makedirs(env[var], mode=0o700, exist_ok=True)
        # No dconf here: settings stay in memory.
        env["GSETTINGS_BACKEND"] = "memory"
        # The language of the run is the program's; the helpers run in the
        # one locale every machine has (speech-dispatcher ends on a locale
        # that is not installed), Orca's own words (role names) in English.
        self.program_locale = env.get("LC_ALL", "")
        env["LANG"] = env["LC_ALL"] = "C.UTF-8"
        self.env = env

    def start(self):
        self.procs.append(subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL))
        self._start_speech()
        # Orca itself, its debug file line-buffered: as Orca opens it, the
        # last things it spoke would wait in its buffer until it says more.
        # Orca refuses to start while any other Orca of the same user runs
        # (it asks pgrep), although this one has a D-Bus session, a display
        # and a speech server of its own: the check is left out, so that a
        # run beside another test run or the user's own Orca still starts.
        launch = ("import builtins, sys\n"
                  "_open = builtins.open\n"
                  "def line_buffered(file, mode='r', *args, **kwargs):\n"
                  "    if file == sys.argv[-1].split('=', 1)[1] and mode == 'w':\n"
                  "        return _open(file, mode, 1)\n"
                  "    return _open(file, mode, *args, **kwargs)\n"
                  "builtins.open = line_buffered\n"
                  "script = '/usr/bin/orca'\n"
                  "sys.argv[0] = script\n"
                  "scope = {'__name__': 'orca_launcher', '__file__': script}\n"
                  "with _open(script, encoding='utf-8') as f:\n"
                  "    exec(compile(f.read(), script, 'exec'), scope)\n"
                  "if 'otherOrcas' not in scope:\n"
                  "    sys.exit('this Orca has no otherOrcas() to leave out')\n"
                  "scope['otherOrcas'] = lambda: []\n"
                  "sys.exit(scope['main']())\n")
        self.procs.append(subprocess.Popen(["/usr/bin/python3", "-c", launch, "--debug-file=" + self.debug_file],
                                           env=self.env, stderr=subprocess.STDOUT,
                                           stdout=open(os.path.join(self.root, "orca-stderr.txt"), "w")))
        # Ready once Orca has spoken its start message.
        end = time.monotonic() + 60
        while time.monotonic() < end:
            if "SPEECH OUTPUT" in self.text():
                return
            if self.procs[-1].poll() is not None:
                break
            time.sleep(0.1)
        with open(os.path.join(self.root, "orca-stderr.txt"), encoding="utf-8", errors="replace") as f:
            raise RuntimeError("Orca did not start; the end of its debug file:\n" + self.text()[-1500:] +
                               "\nits output (Orca runs once per user):\n" + f.read()[-3000:])

    def _start_speech(self):
        # speech-dispatcher with espeak-ng into ALSA's null device.
        conf = os.path.join(self.env["XDG_CONFIG_HOME"], "speech-dispatcher")
        shutil.copytree("/etc/speech-dispatcher", conf, dirs_exist_ok=True)
        with open(os.path.join(conf, "speechd.conf"), "a", encoding="utf-8") as f:
            f.write('\nAudioOutputMethod "alsa"\nAudioALSADevice "null"\nDefaultModule espeak-ng\n')
        logs = os.path.join(self.root, "speechd-logs")
        os.makedirs(logs)
        self.procs.append(subprocess.Popen(
            ["speech-dispatcher", "--run-single", "--config-dir", conf, "--timeout", "0", "--log-level", "1",
             "--log-dir", logs],
            env=self.env, stdout=subprocess.DEVNULL, stderr=open(os.path.join(logs, "stderr.txt"), "w")))
        sock = os.path.join(self.env["XDG_RUNTIME_DIR"], "speech-dispatcher", "speechd.sock")
        end = time.monotonic() + 30
        while not os.path.exists(sock):
            if time.monotonic() > end or self.procs[-1].poll() is not None:
                with open(os.path.join(logs, "stderr.txt"), encoding="utf-8", errors="replace") as f:
                    raise RuntimeError("speech-dispatcher did not start:\n" + f.read())
            time.sleep(0.05)

    def text(self):
        try:
            with open(self.debug_file, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def spoken(self):
        """Everything Orca sent to speech so far, in order."""
        # SPEECH OUTPUT: 'text'{voice}, the text's further lines indented.
        return re.findall(r"SPEECH OUTPUT: '(.*?)' ?(?:\{[^\n]*\})?\n", self.text(), re.S)

    def focus_latencies_ms(self):
        """How long each focus event of a window waited in Orca's queue:
        from its arrival to its handling, in ms. The program must keep the
        focus on the window at least this long."""
        def seconds(line):
            h, m, s = line[:15].split(":")
            return int(h) * 3600 + int(m) * 60 + float(s)
        arrived = {}
        waits = []
        for line in self.text().splitlines():
            m = re.match(r"(\d\d:\d\d:\d\d\.\d+) - EVENT MANAGER: object:state-changed:focused for "
                         r"\[dialog \| (.*?)\] in .*\(1, 0,", line)
            if m:
                arrived.setdefault(m.group(2), []).append(seconds(line))
            m = re.match(r"(\d\d:\d\d:\d\d\.\d+) - EVENT MANAGER: Dequeued object:state-changed:focused "
                         r"\[dialog \| (.*?)\] \(1,0,", line)
            if m and arrived.get(m.group(2)):
                waits.append(round((seconds(line) - arrived[m.group(2)].pop(0)) * 1000))
        return waits

    def stop(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()


def windows(app_name):
    """The names and descriptions of the program's shown windows, through
    AT-SPI."""
    import pyatspi
    names = []
    try:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is None or app.name != app_name:
                continue
            for window in app:
                if window is not None and window.getState().contains(pyatspi.STATE_SHOWING):
                    names.append((window.name, normalise(window.description)))
    except Exception:  # a window that goes while it is read
        pass
    return names


def normalise(text):
    # Orca speaks the texts' paragraphs and may turn the line breaks into
    # spaces: compare the words.
    return " ".join(text.split())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--demo", required=True)
    parser.add_argument("--texts", required=True)
    parser.add_argument("--scenario", required=True, choices=sorted(SCENARIOS))
    args = parser.parse_args()

    lang = os.environ.get("LC_ALL", "")[:2]
    if lang not in BLOCKS:
        log("LC_ALL names none of this test's languages")
        return 1
    texts = read_texts(os.path.join(args.texts, BLOCKS[lang] + ".txt"))

    root = tempfile.mkdtemp(prefix="quelt-orca-")
    orca = Orca(root)
    demo = None
    unheard = []
    try:
        orca.start()
        demo_out = open(os.path.join(root, "demo-output.txt"), "w")
        demo_env = dict(orca.env)
        demo_env["LC_ALL"] = orca.program_locale
        demo_env["QT_QPA_PLATFORM"] = "xcb"
        demo_env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        demo = subprocess.Popen([args.demo, "--scenario", args.scenario], env=demo_env, stdout=demo_out,
                                stderr=subprocess.STDOUT)
        app_name = os.path.basename(args.demo)
        heard_from = len(orca.spoken())
        for window_key, spoken_key, press in SCENARIOS[args.scenario]:
            window_name = texts[window_key]
            want = normalise(texts[spoken_key])
            shown_at = None
            heard = False
            end = time.monotonic() + SHOW_TIMEOUT_S
            while time.monotonic() < end:
                spoken = orca.spoken()
                hits = [i for i in range(heard_from, len(spoken)) if want in normalise(spoken[i])]
                if hits:
                    heard = True
                    heard_from = hits[0] + 1
                    break
                # Shown: the window with that heading, saying the text
                # when it is not the heading (the restart band's).
                if shown_at is None and any(name == window_name and (spoken_key == window_key or want in desc)
                                            for name, desc in windows(app_name)):
                    shown_at = time.monotonic()
                if shown_at is not None and time.monotonic() - shown_at > HEAR_TIMEOUT_S:
                    break
                if demo.poll() is not None:
                    break
                time.sleep(0.1)
            if heard:
                log("heard \"%s\"" % texts[spoken_key].split("\n")[0])
            else:
                log("NOT heard \"%s\" (window \"%s\" %s; %d texts spoken, looked from the %dth)" %
                    (texts[spoken_key].split("\n")[0], window_name, "shown" if shown_at else "not seen",
                     len(orca.spoken()), heard_from + 1))
                unheard.append(spoken_key)
                if shown_at is None and press:
                    break
            if press:
                subprocess.run(["xdotool", "key", "Return"], env=orca.env, check=False)
        try:
            demo.wait(60)
        except subprocess.TimeoutExpired:
            log("the demo did not end")
            unheard.append("(the demo's end)")
        demo_out.close()
        with open(os.path.join(root, "demo-output.txt"), encoding="utf-8", errors="replace") as f:
            sys.stdout.write(f.read())
        # What Orca fails on: a change of the focused object's name or
        # description (Qt's bridge hands it the object, not the text).
        # Reported, not failed: about one run in twelve under load has one
        # for the focused OK button, cause not found yet; the headings and
        # the outcome above are what must be heard.
        for line in orca.text().splitlines():
            if "bad content sent to speak()" in line:
                log("note: Orca could not speak a change of the focused object: " + line.strip())
        waits = orca.focus_latencies_ms()
        if waits:
            log("a window's focus waited in Orca's queue %d to %d ms (%s)" % (min(waits), max(waits),
                                                                          " ".join(map(str, waits))))
        log("what Orca spoke:")
        for line in orca.spoken():
            print("  | " + normalise(line))
    finally:
        if demo is not None and demo.poll() is None:
            demo.kill()
            demo.wait()
        orca.stop()
        keep = os.environ.get("QUELT_KEEP_ORCA_LOG")
        if keep:
            shutil.copy(orca.debug_file, keep)
        shutil.rmtree(root, ignore_errors=True)
    if unheard:
        log("FAILED: not heard: " + ", ".join(unheard))
        return 1
    log("PASSED: every screen's heading and the outcome were heard")
    return 0


if __name__ == "__main__":
    sys.exit(main())
