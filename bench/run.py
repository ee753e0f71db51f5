#!/usr/bin/env python3
"""run.py: every performance figure of vorth measured beside its anchor, in one run, and printed as one
table (bench/run.sh builds what it needs and runs this; docs/PERFORMANCE.md says how to read the table).

Each figure is measured in rounds, and in each round vorth and its anchor are measured together: the two
programs of a window figure at the same time (each on an X display and a sound server of its own), the
runs of a start-up figure in turn, the benchmarks of a codec or rewind figure interleaved at random by
Google Benchmark. A round gives one ratio, vorth against the anchor; the table shows the median of vorth,
of the anchor and of the ratios, the lowest and highest ratio, and the number of rounds.
"""
import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SOURCE = Path(__file__).resolve().parent.parent


# ---- The table ----------------------------------------------------------------------------------------


class Table:
    def __init__(self):
        self.rows = {}  # (section, figure) -> {"unit", "anchor_name", "vorth": [], "anchor": []}
        self.order = []
        self.notes = []
        self.failed = False

    def add(self, section, figure, unit, vorth, anchor=None, anchor_name=""):
        key = (section, figure, anchor_name)
        if key not in self.rows:
            self.rows[key] = {"unit": unit, "anchor_name": anchor_name, "vorth": [], "anchor": []}
            self.order.append(key)
        row = self.rows[key]
        row["vorth"].append(vorth)
        row["anchor"].append(anchor)

    def note(self, text, failed=False):
        """A line under the table: a figure left out (its tools are missing), or one that failed."""
        self.failed = self.failed or failed
        self.notes.append(text)
        print(f"run: {text}", file=sys.stderr)

    @staticmethod
    def number(value, unit):
        if value is None:
            return "-"
        digits = 2 if abs(value) < 10 else 1 if abs(value) < 100 else 0
        return f"{value:.{digits}f} {unit}"

    def print(self, out=sys.stdout):
        lines = []
        header = ("figure", "vorth", "anchor", "ratio (min-max)", "rounds")
        section = None
        body = []
        for key in self.order:
            row = self.rows[key]
            vorth = statistics.median(row["vorth"])
            pairs = [(v, a) for v, a in zip(row["vorth"], row["anchor"]) if a is not None]
            if pairs:
                anchor = statistics.median(a for _, a in pairs)
                ratios = sorted(v / a for v, a in pairs if a > 0)
                ratio = f"{statistics.median(ratios):.2f} ({ratios[0]:.2f}-{ratios[-1]:.2f})" if ratios else "-"
                anchor_text = self.number(anchor, row["unit"])
            else:
                anchor_text, ratio = "-", "-"
            if key[0] != section:
                section = key[0]
                body.append((f"**{section}**", "", "", "", ""))
            name = key[1] + (f", against {row['anchor_name']}" if row["anchor_name"] and pairs else "")
            body.append((name, self.number(vorth, row["unit"]), anchor_text, ratio, str(len(row["vorth"]))))
        lines.append("| " + " | ".join(header) + " |")
        lines.append("|" + "|".join("---" for _ in header) + "|")
        for cells in body:
            lines.append("| " + " | ".join(cells) + " |")
        print("\n".join(lines), file=out)
        for text in self.notes:
            print(f"\nnote: {text}", file=out)


# ---- Processes ----------------------------------------------------------------------------------------


def cpu_seconds(pid):
    """Seconds a process has been on a processor, its threads included (the scheduler's own count, in
    nanoseconds: finer than the clock ticks of its stat file); None once it has gone."""
    try:
        total = 0
        for tid in os.listdir(f"/proc/{pid}/task"):
            try:
                with open(f"/proc/{pid}/task/{tid}/schedstat") as stat:
                    total += int(stat.read().split()[0])
            except OSError:
                pass  # a thread that ended
        return total / 1e9
    except OSError:
        return None


def peak_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def stop(process):
    if process and process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def wait_until(condition, bound, what):
    """Polls until condition() is true; raises after `bound` seconds (a failure bound only)."""
    give_up = time.monotonic() + bound
    while not condition():
        if time.monotonic() > give_up:
            raise RuntimeError(f"{what} did not come within {bound} s")
        time.sleep(0.02)


class Display:
    """An Xvfb of its own on a free display number (-displayfd), as scripts/with_xvfb.sh starts one."""

    def __init__(self, work):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as pipe:
            number = pipe.readline().strip()
        if not number:
            stop(self.process)
            raise RuntimeError("Xvfb did not start")
        self.name = f":{number}"

    def close(self):
        stop(self.process)


class SoundServer:
    """A PulseAudio server of its own with a null sink, on a socket in `work`."""

    def __init__(self, work):
        self.dir = Path(tempfile.mkdtemp(dir=work, prefix="pulse-"))
        self.dir.chmod(0o700)
        env = dict(os.environ, HOME=str(self.dir), XDG_RUNTIME_DIR=str(self.dir),
                   PULSE_RUNTIME_PATH=str(self.dir / "run"))
        self.server = f"unix:{self.dir}/native"
        self.process = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "-L", "module-null-sink sink_name=bench",
             "-L", f"module-native-protocol-unix socket={self.dir}/native auth-anonymous=1"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        up = lambda: subprocess.run(["pactl", "info"], env=dict(env, PULSE_SERVER=self.server),
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
        wait_until(up, 60, "the PulseAudio server")

    def close(self):
        stop(self.process)


# ---- Window figures -----------------------------------------------------------------------------------


class Scene:
    """What a window figure plays: vorth's command, the bare SDL program's mode doing the same kind of
    work, and the stretch of wall time measured (from `start` seconds after the start, for `seconds`)."""

    def __init__(self, name, vorth_args, bare_mode, start, seconds, keys=None, test=None):
        self.name, self.vorth_args, self.bare_mode = name, vorth_args, bare_mode
        self.start, self.seconds, self.keys = start, seconds, keys
        self.test = test  # a disabled test of test_window played in place of vorth (the look is sharp)


def window_scenes(quick):
    measure = 2 if quick else 6
    return [
        Scene("menu, blinking", ["--", "a"], "menu", 2, measure),
        Scene("speed question", ["--", "a", "b", "c"], "cursor", 2, measure),
        # The introduction: the crawl runs from about 12 s to 19 s.
        Scene("text crawl", ["--", "a", "b"], "crawl", 12.5, 2.5 if quick else 6),
        # The golden mission in standard speed: combat from about 5 s to the third target at 12.5 s.
        Scene("combat", ["--", "a", "b", "c"], "combat", 5.5, 2.5 if quick else 7,
              keys=SOURCE / "tests/golden/mission_pass.keys"),
        # The window test program waiting at a text prompt, with the BIOS's tick handler and with one of
        # its own (as while a tune plays, when every tick must run on time).
        Scene("a prompt (test program)", [], "cursor", 2, measure, test="IdleAtPrompt"),
        Scene("a prompt with a tick handler (test program)", [], "cursor", 2, measure,
              test="IdleAtPromptWithTickHandler"),
    ]


class Player:
    """One program in a window on a display and (optionally) a sound server of its own."""

    def __init__(self, work, command, driver, data):
        self.display = Display(work)
        self.sound = SoundServer(work) if driver == "pulseaudio" else None
        self.dir = Path(tempfile.mkdtemp(dir=work, prefix="play-"))
        for file in data.iterdir():
            if file.is_file():
                shutil.copy(file, self.dir)
        env = dict(os.environ, DISPLAY=self.display.name, SDL_AUDIODRIVER=driver,
                   XDG_CONFIG_HOME=str(self.dir / "config"), XDG_DATA_HOME=str(self.dir / "data-home"))
        if self.sound:
            env["PULSE_SERVER"] = self.sound.server
        self.process = subprocess.Popen(command, cwd=self.dir, env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.started = time.monotonic()

    def pids(self):
        return {"program": self.process.pid, "Xvfb": self.display.process.pid,
                "sound server": self.sound.process.pid if self.sound else None}

    def close(self):
        stop(self.process)
        if self.sound:
            self.sound.close()
        self.display.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def scene_keys(scene, folder):
    """The key script vorth plays a scene with: the scene's keys, and a snapshot at the start and at the end
    of the stretch measured, in the program's own time (`folder`/start.png, `folder`/end.png)."""
    lines = []
    if scene.keys:
        lines = [line for line in scene.keys.read_text().splitlines() if line.strip() and not line.startswith("#")]
    clock = [line for line in lines if line.startswith("clock")]
    events = [line for line in lines if not line.startswith("clock")]
    events += [f"{scene.start:.3f} snap {folder}/start.png", f"{scene.start + scene.seconds:.3f} snap {folder}/end.png"]
    events.sort(key=lambda line: float(line.split()[0]))
    path = folder / "scene.keys"
    path.write_text("\n".join(clock + events) + "\n")
    return path


def measure_together(players, start, seconds, started=None):
    """CPU shares (per cent of one core) of each player's processes and the program's peak memory over the
    same stretch of wall time, `start` seconds after the players started, or from when `started` (a file)
    appears: the program's snapshot at the start of its scene, which a program slow to start (a loaded
    machine) reaches later than its wall time says."""
    if started:
        wait_until(started.exists, start + 60, f"{started.name} (the scene's start)")
    else:
        first = min(p.started for p in players)
        time.sleep(max(0.0, first + start - time.monotonic()))
    before = [{k: cpu_seconds(pid) if pid else None for k, pid in p.pids().items()} for p in players]
    t0 = time.monotonic()
    time.sleep(seconds)
    after = [{k: cpu_seconds(pid) if pid else None for k, pid in p.pids().items()} for p in players]
    wall = time.monotonic() - t0
    results = []
    for p, b, a in zip(players, before, after):
        if p.process.poll() is not None:
            raise RuntimeError(f"{p.process.args[0]} ended (status {p.process.returncode}) before it was measured")
        shares = {k: 100 * (a[k] - b[k]) / wall if a[k] is not None and b[k] is not None else None for k in a}
        shares["peak"] = (peak_kib(p.process.pid) or 0) / 1024
        results.append(shares)
    return results


def bare_sdl(table, work, what):
    """The bare SDL program, built once; None (with a note) when it cannot be."""
    bare = work / "bare_sdl"
    if bare.exists():
        return bare
    if not shutil.which("Xvfb"):
        table.note(f"{what} skipped: Xvfb is missing (apt-get install xvfb)")
        return None
    built = subprocess.run(f"cc -O2 {SOURCE}/bench/bare_sdl.c $(sdl2-config --cflags --libs) -o {bare}",
                           shell=True, capture_output=True, text=True)
    if built.returncode != 0:
        table.note(f"{what} skipped: bench/bare_sdl.c did not build: {built.stderr.strip()[:200]}")
        return None
    return bare


def window_section(args, table, work):
    bare = bare_sdl(table, work, "window figures")
    if not bare:
        return
    drivers = ["dummy"] + (["pulseaudio"] if shutil.which("pulseaudio") and shutil.which("pactl") else [])
    if len(drivers) == 1:
        table.note("window figures through PulseAudio skipped: pulseaudio is missing")
    data = args.build / "data"
    for round_ in range(args.rounds):
        for driver in drivers:
            for scene in window_scenes(args.quick):
                for look in ("sharp",) if scene.test else ("sharp", "crt"):
                    # vorth plays the scene with snapshots at the start and the end of the stretch, so that
                    # what is measured is the scene: the stretch begins with the first, and the second must
                    # come in time (a program that fell behind wall time measured something else).
                    marks = Path(tempfile.mkdtemp(dir=work, prefix="marks-"))
                    command = [str(args.build / "vorth"), "--look", look, "--keys", str(scene_keys(scene, marks))]
                    command += scene.vorth_args
                    if scene.test:
                        command = [str(args.build / "tests/test_window"), "--gtest_also_run_disabled_tests",
                                   f"--gtest_filter=*DISABLED_{scene.test}"]
                        os.environ["VORTH_IDLE_SECONDS"] = str(int(scene.start + scene.seconds + 5))
                    players = []
                    try:
                        players.append(Player(work, command, driver, data))
                        players.append(Player(work, [str(bare), scene.bare_mode], driver, data))
                        vorth, anchor = measure_together(players, scene.start, scene.seconds,
                                                         None if scene.test else marks / "start.png")
                        if not scene.test:
                            wait_until((marks / "end.png").exists, 2, "end.png (the scene's end, in time)")
                    except RuntimeError as error:
                        table.note(f"window, {driver}, {scene.name}, {look}: failed: {error}", failed=True)
                        continue
                    finally:
                        for p in players:
                            p.close()
                    section = f"Window, {driver} audio driver"
                    name = scene.name if scene.test else f"{scene.name}, {look}"
                    against = f"bare SDL, {scene.bare_mode}"
                    table.add(section, f"{name}: CPU of the program", "%", vorth["program"], anchor["program"], against)
                    table.add(section, f"{name}: CPU of Xvfb", "%", vorth["Xvfb"], anchor["Xvfb"], against)
                    if driver == "pulseaudio":
                        table.add(section, f"{name}: CPU of the sound server", "%", vorth["sound server"],
                                  anchor["sound server"], against)
                    table.add(section, f"{name}: peak memory", "MiB", vorth["peak"], anchor["peak"], against)
        print(f"run: window figures, round {round_ + 1} of {args.rounds} done", file=sys.stderr)


# ---- Headless figures ---------------------------------------------------------------------------------


def headless_section(args, table, work):
    bare_source = work / "bare.cpp"
    bare_source.write_text('#include <cstdio>\n#include <string>\n'
                           'int main(int, char** argv) { std::string name(argv[0]);\n'
                           '  std::printf("%zu\\n", name.size()); }\n')
    runner = work / "timed_runs"
    for command in (["c++", "-O2", str(bare_source), "-o", str(work / "bare")],
                    ["cc", "-O2", str(SOURCE / "bench/timed_runs.c"), "-o", str(runner)]):
        subprocess.run(command, check=True)
    play = work / "headless"
    play.mkdir()
    for file in (args.build / "data").iterdir():
        if file.is_file():
            shutil.copy(file, play)
    # The session: the golden title run's keys, then the golden menu walk's from 2.5 s after the prompt.
    keys = []
    for line in (SOURCE / "tests/golden/title_intro.keys").read_text().splitlines():
        if not line.startswith("#"):
            keys.append(line)
    walk = [l for l in (SOURCE / "tests/golden/menu_walk.keys").read_text().splitlines()
            if l and not l.startswith("#") and "snap" not in l]
    if walk:
        walk[0] = "+2.5 " + walk[0].split(None, 1)[1]
    (play / "walk.keys").write_text("\n".join(keys + walk) + "\n")
    vorth = str(args.build / "vorth")
    trace = subprocess.run([vorth, "--headless", "--batch", "--keys", "walk.keys", "--trace", "-"], cwd=play,
                           capture_output=True, text=True).stdout.strip().splitlines()
    virtual = float(trace[-1].split()[0]) if trace else 0
    commands = [[str(work / "bare")], [vorth, "--version"], [vorth, "--headless", "--batch", "--keys", "walk.keys"]]
    runs_per_round = 10 if args.quick else 40
    for _ in range(args.rounds):
        line = [str(runner), str(runs_per_round), str(play)]
        for i, command in enumerate(commands):
            line += (["---"] if i else []) + command
        output = subprocess.run(line, capture_output=True, text=True, check=True).stdout
        runs = {i: [] for i in range(len(commands))}
        for row in output.splitlines():
            index, wall, cpu, peak, status = (int(x) for x in row.split())
            if status != 0:
                raise RuntimeError(f"{' '.join(commands[index])} ended with status {status}")
            runs[index].append((wall / 1000, cpu / 1000, peak / 1024))
        median = lambda i, k: statistics.median(r[k] for r in runs[i])
        section = "Headless (each a median of %d runs, in turn, timed without a shell)" % runs_per_round
        table.add(section, "start-up: vorth --version, wall time", "ms", median(1, 0), median(0, 0),
                  "a bare C++ program")
        table.add(section, f"a whole session ({virtual:.1f} virtual s): wall time", "ms", median(2, 0),
                  median(0, 0), "a bare C++ program")
        table.add(section, "a whole session: virtual seconds a wall second", "",
                  virtual / (median(2, 0) / 1000))
        table.add(section, "a whole session: peak memory", "MiB", median(2, 2), median(0, 2),
                  "a bare C++ program")
    # The mission's frame rates, counted in virtual time by its tests (the same on any machine).
    pace = subprocess.run([str(args.build / "tests/test_mission"), "--gtest_filter=Pace.*"], capture_output=True,
                          text=True).stdout
    for line in pace.splitlines():
        if line.startswith("frames a second:"):
            parts = line.replace(",", "").split()
            table.add("The mission's pace (virtual time, from its tests)", "frames a second, standard speed", "",
                      float(parts[4]))
            table.add("The mission's pace (virtual time, from its tests)", "frames a second, full speed", "",
                      float(parts[6]))


# ---- Google Benchmark figures -------------------------------------------------------------------------


def google_benchmark(program, filter_, repetitions, min_time):
    output = subprocess.run([str(program), f"--benchmark_filter={filter_}",
                             f"--benchmark_repetitions={repetitions}", "--benchmark_enable_random_interleaving=true",
                             f"--benchmark_min_time={min_time}", "--benchmark_format=json",
                             "--benchmark_report_aggregates_only=false"],
                            capture_output=True, text=True, check=True).stdout
    runs = {}
    for run in json.loads(output)["benchmarks"]:
        if run.get("run_type") != "iteration" or run.get("error_occurred"):
            continue
        runs.setdefault(run["run_name"], []).append(run)
    return runs


def codec_section(args, table, work):
    program = args.build / "bench/picture_bench"
    runs = google_benchmark(program, "codec/", args.rounds, 0.05 if args.quick else 0.2)
    section = "Picture codec (the game's 16 pictures, once each)"
    time_of = lambda name: [r["real_time"] for r in runs.get(name, [])]
    for what, anchors in (("decode", ("plain", "floor")), ("encode", ("plain",))):
        vorth = time_of(f"codec/{what}/vorth")
        for anchor in anchors:
            anchor_times = time_of(f"codec/{what}/{anchor}")
            label = {"plain": "the plain codec", "floor": "the linear-expand floor"}[anchor]
            for v, a in zip(vorth, anchor_times):
                table.add(section, f"{what}, all pictures", "µs", v, a, label)


def rewind_section(args, table, work):
    program = args.build / "bench/rewind_bench"
    runs = google_benchmark(program, "." if not args.quick else "minutes:1$", args.rounds, 0.05 if args.quick else 0.1)
    section = "Rewind (each benchmark on runs of its own, interleaved at random)"
    names = {"StepFromScreens": ("a step from the kept screens", "µs", 1e-3),
             "StepThroughRun": ("a step through the run", "ms", 1e-6),
             "PlayOn": ("let go (the run gone through to 5 s before its end)", "ms", 1e-6)}
    rows = []
    for name, group in runs.items():
        kind, rest = name.split("/", 1)
        label, unit, scale = names.get(kind, (kind, "ms", 1e-6))
        args_ = dict(part.split(":") for part in rest.split("/") if ":" in part)
        run = "prompt" if args_.get("args") == "0" else "menu"
        minutes = int(args_.get("minutes", 0))
        rows.append(((run != "prompt", minutes, list(names).index(kind) if kind in names else 9), run, minutes,
                     kind, label, unit, scale, group))
    for _, run, minutes, kind, label, unit, scale, group in sorted(rows, key=lambda r: r[0]):
        for r in group:
            nanoseconds = r["real_time"] * {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[r["time_unit"]]
            table.add(section, f"{run}, {minutes} min: {label}", unit, nanoseconds * scale)
        if kind == "StepFromScreens":
            table.add(section, f"{run}, {minutes} min: the record", "kB", group[0]["record_kB"])


# ---- The page -----------------------------------------------------------------------------------------


def page_section(args, table, work):
    web = args.web
    if (web / "site").is_dir():
        web = web / "site"  # the browser build folder's site
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if not (web / "vorth.wasm").exists() or not chromium or not shutil.which("node"):
        table.note(f"page figures skipped: no browser build in {web} (./web.sh --build-only), or no chromium or node")
        return
    tests = SOURCE / "tests/web"
    if not (tests / "node_modules/playwright-core").exists():
        subprocess.run(["npm", "ci", "--no-audit", "--no-fund", "--loglevel=error"], cwd=tests, check=True,
                       stdout=subprocess.DEVNULL)
    site = work / "site"
    site.mkdir()
    for file in web.iterdir():
        if file.name.startswith("vorth") or file.name == "icons":
            (site / file.name).symlink_to(file)
    for file in (SOURCE / "bench/web").glob("*"):
        if file.suffix in (".html", ".keys"):
            shutil.copy(file, site)
    server = subprocess.Popen([sys.executable, "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory",
                               str(site)], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        port = server.stdout.readline().split("port ")[1].split()[0]
        base = f"http://127.0.0.1:{port}"
        seconds = 3 if args.quick else 8
        # Each scene: vorth's page with a key script, the plain page doing the same kind of work, and when
        # the scene has begun (seconds after the start).
        scenes = [("menu, blinking", "menu.keys", "plain.html?first=94&end=107&on=31&off=94", 8),
                  ("combat", "combat.keys", "plain.html?first=67&end=133&on=55&off=55", 18)]
        section = "The page in headless Chromium (software compositing), each page in a browser of its own"
        env = dict(os.environ, CHROMIUM=chromium)
        for round_ in range(args.rounds):
            for scene, keys, plain, start in scenes:
                for look in ("sharp", "crt"):
                    urls = [f"{base}/vorth.html?fresh&keys={keys}&look={look}", f"{base}/{plain}"]
                    plain_start = start + 1.5  # vorth's page is started a moment after its load
                    runs = [subprocess.Popen(["node", str(SOURCE / "bench/web/measure.mjs"), url,
                                              str(start if i == 0 else plain_start), str(seconds)],
                                             env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                            for i, url in enumerate(urls)]
                    outputs = [r.communicate(timeout=300) for r in runs]
                    if any(r.returncode for r in runs):
                        raise RuntimeError("measure.mjs: " + " ".join(o[1].strip()[-300:] for o in outputs))
                    vorth, anchor = (json.loads(o[0].strip().splitlines()[-1]) for o in outputs)
                    name = f"{scene}, {look}"
                    against = "the plain page's main thread"
                    table.add(section, f"{name}: the game's worker", "%", vorth["worker"], anchor["main"], against)
                    table.add(section, f"{name}: the page's main thread", "%", vorth["main"], anchor["main"],
                              "the plain page's")
                    table.add(section, f"{name}: the compositor", "%", vorth["compositor"], anchor["compositor"],
                              "the plain page's")
                    table.add(section, f"{name}: all of the page's processes", "%", vorth["all"], anchor["all"],
                              "the plain page's")
                    table.add(section, f"{name}: presents a second", "", vorth["presents"], anchor["presents"],
                              "the plain page's")
                    if scene.startswith("menu") and look == "sharp":
                        table.add(section, "load to \"click to start\"", "ms", vorth["readyMs"])
                        table.add(section, "start click to the first picture", "ms", vorth["firstFrameMs"])
            print(f"run: page figures, round {round_ + 1} of {args.rounds} done", file=sys.stderr)
    finally:
        stop(server)
    sizes = {name: (web / name).stat().st_size for name in ("vorth.wasm", "vorth.js", "vorth.data")
             if (web / name).exists()}
    total = sum(f.stat().st_size for f in web.iterdir() if f.is_file() and f.name.startswith("vorth"))
    table.add(section, "the page's files (vorth*)", "KiB", total / 1024)
    for name, size in sizes.items():
        table.add(section, f"of which {name}", "KiB", size / 1024)


# ---- Key to picture -----------------------------------------------------------------------------------


def key_section(args, table, work):
    client = work / "key_to_picture"
    built = subprocess.run(["cc", "-O2", str(SOURCE / "bench/key_to_picture.c"), "-o", str(client), "-lX11",
                            "-lXtst"], capture_output=True, text=True)
    if built.returncode != 0:
        table.note(f"key to picture skipped: bench/key_to_picture.c did not build: {built.stderr.strip()[:200]}")
        return
    bare = bare_sdl(table, work, "key to picture")
    if not bare:
        return
    presses = 10 if args.quick else 40
    data = args.build / "data"
    for _ in range(args.rounds):
        results = []
        for command in ([str(args.build / "vorth"), "--look", "sharp", "--", "a", "b", "c"], [str(bare), "keys"]):
            player = Player(work, command, "dummy", data)
            try:
                out = subprocess.run([str(client), str(presses), "10"], env=dict(os.environ, DISPLAY=player.display.name),
                                     capture_output=True, text=True, timeout=120)
                if out.returncode != 0:
                    raise RuntimeError(f"key_to_picture: {out.stderr.strip()}")
                results.append(statistics.median(float(x) for x in out.stdout.split()))
            finally:
                player.close()
        table.add("Key to picture in the window (an X client's key, until the window's picture changes)",
                  "F10 at the speed question: the look changes", "ms", results[0], results[1],
                  "bare SDL, a key redraws")


# ---- Main ---------------------------------------------------------------------------------------------

SECTIONS = {"headless": headless_section, "codec": codec_section, "rewind": rewind_section,
            "window": window_section, "key": key_section, "page": page_section}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--quick", action="store_true", help="short stretches and few rounds: to see it works")
    parser.add_argument("--rounds", type=int, help="rounds of each figure (default 5, quick 1)")
    parser.add_argument("--only", help="comma-separated sections: " + ", ".join(SECTIONS))
    parser.add_argument("--build", type=Path, default=SOURCE / "build")
    parser.add_argument("--web", type=Path, default=SOURCE / "build-web")
    parser.add_argument("--table", type=Path, help="also write the table into this file")
    args = parser.parse_args()
    args.rounds = args.rounds or (1 if args.quick else 5)
    args.build = args.build.resolve()
    args.web = args.web.resolve()
    sections = args.only.split(",") if args.only else list(SECTIONS)
    for name in sections:
        if name not in SECTIONS:
            parser.error(f"no section {name}")
    table = Table()
    work = Path(tempfile.mkdtemp(prefix="vorth-bench-"))
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    started = time.monotonic()
    try:
        for name in sections:
            print(f"run: {name} ...", file=sys.stderr)
            try:
                SECTIONS[name](args, table, work)
            except (RuntimeError, subprocess.CalledProcessError, OSError) as error:
                table.note(f"{name} figures failed: {error}", failed=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    took = time.monotonic() - started
    print(f"\nvorth benchmarks, {'quick' if args.quick else 'full'} mode, {args.rounds} rounds, "
          f"{os.cpu_count()} cores, {took / 60:.1f} min, {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}\n")
    table.print()
    if args.table:
        with open(args.table, "w") as out:
            table.print(out)
    return 1 if table.failed else 0


if __name__ == "__main__":
    sys.exit(main())
