#!/usr/bin/env python3
"""Hostile clients against a running quillora-services, measured from outside.

Starts build/bin/quillora-services as `make run` does (--listen, --data in a fresh folder),
runs one attack and prints what it cost: the service's peak resident memory (VmHWM after a
reset through clear_refs), its memory afterwards, its threads, the CPU it spent, and how a
normal probe fared meanwhile. Loopback addresses 127.0.0.2 and up stand for other clients.

    bench/services/hostile_backend.py ATTACK [--build build] [--port 18780]

Attacks: headers, headers4, ranges-video, ranges-ers, slow8, slow16, keepalive, scorer-cpu,
scorer-slowbody, stext, records, records4, badlength, shm.
"""
import argparse
import asyncio
import json
import os
import pathlib
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]


class Service:
    def __init__(self, build, port, extra=(), data=None, user=None):
        self.port = port
        self.data = data or tempfile.mkdtemp(prefix="quillora-hostile-")
        prefix = []
        if user:
            # Root writes any file whatever its mode: a file made read-only needs another user.
            subprocess.run(["chown", "-R", user, self.data], check=True)
            os.chmod(self.data, 0o755)
            prefix = ["setpriv", f"--reuid={user}", "--regid=65534", "--clear-groups", "--"]
        self.log = open(os.path.join(self.data, "service.log"), "ab")
        binary = pathlib.Path(build) / "bin" / "quillora-services"
        if not binary.is_absolute():
            binary = ROOT / binary
        self.proc = subprocess.Popen(
            [*prefix, str(binary), "--listen", f"127.0.0.1:{port}", "--data", self.data, *extra],
            stdout=subprocess.DEVNULL, stderr=self.log, start_new_session=True)
        deadline = time.time() + 120
        while time.time() < deadline:
            if self.proc.poll() is not None:
                raise SystemExit(f"the service ended at start ({self.proc.returncode}); see {self.log.name}")
            try:
                socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
                break
            except OSError:
                time.sleep(0.1)
        self.token = open(os.path.join(self.data, "demo-token")).read().strip()

    def status(self, key):
        try:
            for line in open(f"/proc/{self.proc.pid}/status"):
                if line.startswith(key + ":"):
                    return int(line.split()[1])
        except OSError:
            return None
        return None

    def rss_mb(self):
        v = self.status("VmRSS")
        return None if v is None else v / 1024

    def reset_peak(self):
        with open(f"/proc/{self.proc.pid}/clear_refs", "w") as f:
            f.write("5")

    def peak_mb(self):
        v = self.status("VmHWM")
        return None if v is None else v / 1024

    def threads(self):
        return self.status("Threads")

    def cpu_seconds(self):
        fields = open(f"/proc/{self.proc.pid}/stat").read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def alive(self):
        return self.proc.poll() is None

    def stop(self):
        if self.alive():
            os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()


class Sampler:
    """The most threads seen, sampled every 20 ms."""

    def __init__(self, service):
        self.service, self.max_threads, self.stop = service, 0, False
        self.t = threading.Thread(target=self.run, daemon=True)
        self.t.start()

    def run(self):
        while not self.stop:
            self.max_threads = max(self.max_threads, self.service.threads() or 0)
            time.sleep(0.02)

    def end(self):
        self.stop = True
        self.t.join()


def raw(port, data, source="127.0.0.1", timeout=30.0):
    """Sends `data` and reads until the server closes or `timeout`; (seconds, reply)."""
    s = socket.socket()
    s.bind((source, 0))
    s.settimeout(timeout)
    start = time.time()
    s.connect(("127.0.0.1", port))
    s.sendall(data)
    out = b""
    try:
        while True:
            chunk = s.recv(1 << 16)
            if not chunk:
                break
            out += chunk
            head, sep, body = out.partition(b"\r\n\r\n")
            if sep:
                for line in head.split(b"\r\n")[1:]:
                    k, _, v = line.partition(b":")
                    if k.strip().lower() == b"content-length" and len(body) >= int(v):
                        s.close()
                        return time.time() - start, out
    except (socket.timeout, ConnectionError):
        pass
    s.close()
    return time.time() - start, out


def status_of(reply):
    try:
        return int(reply.split(b" ", 2)[1])
    except (IndexError, ValueError):
        return 0


def probe(port, path="/healthz", source="127.0.0.250", timeout=60.0, headers=""):
    req = f"GET {path} HTTP/1.1\r\nHost: x\r\n{headers}Connection: close\r\n\r\n".encode()
    try:
        took, reply = raw(port, req, source, timeout)
        return took, status_of(reply)
    except OSError:
        return timeout, 0


def probe_for(svc, seconds):
    """/healthz every 0.2 s for `seconds`: how long each took and what it answered."""
    times, statuses = [], []
    end = time.time() + seconds
    while time.time() < end:
        took, st = probe(svc.port)
        times.append(took)
        statuses.append(st)
        time.sleep(0.2)
    return times, statuses


def wav(seconds, rate=8000):
    """A 16-bit mono WAV of a soft tone with some noise: something the scorer works on."""
    import math
    import random
    rnd = random.Random(7)
    n = int(seconds * rate)
    frames = bytearray()
    for i in range(n):
        v = int(3000 * math.sin(2 * math.pi * 220 * i / rate) + rnd.randint(-800, 800))
        frames += struct.pack("<h", v)
    return (b"RIFF" + struct.pack("<I", 36 + len(frames)) + b"WAVEfmt " +
            struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16) + b"data" +
            struct.pack("<I", len(frames)) + bytes(frames))


def report(**figures):
    print(json.dumps(figures))


# ---- attacks

def attack_headers(svc, conns):
    """Each connection pours header lines into one request head for 5 s."""
    svc.reset_peak()
    before = svc.rss_mb()
    sent = [0] * conns

    def pour(i):
        s = socket.socket()
        s.bind((f"127.0.0.{10 + i}", 0))
        s.connect(("127.0.0.1", svc.port))
        s.settimeout(1)
        line = b"X-Filler: " + b"a" * 4000 + b"\r\n"
        block = b"GET /healthz HTTP/1.1\r\nHost: x\r\n" + line * 256
        end = time.time() + 5
        try:
            while time.time() < end and sent[i] < 44 << 20:
                s.sendall(block)
                sent[i] += len(block)
                block = line * 256
        except OSError:
            pass
        try:
            s.settimeout(2)
            reply = s.recv(256)
        except OSError:
            reply = b""
        s.close()
        return reply

    replies = [None] * conns
    threads = [threading.Thread(target=lambda i=i: replies.__setitem__(i, pour(i))) for i in range(conns)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    time.sleep(3)
    report(attack=f"header lines, {conns} connection(s)", sent_mb=round(sum(sent) / 2**20, 1),
           replies=[status_of(r or b"") for r in replies], rss_before_mb=round(before, 1),
           peak_mb=round(svc.peak_mb(), 1), rss_after_3s_mb=round(svc.rss_mb(), 1), alive=svc.alive())


def upload_recording(svc, seconds=59.0):
    body = wav(seconds)
    req = (f"POST /api/ERS?stext=hello HTTP/1.1\r\nHost: x\r\nContent-Type: audio/wav\r\n"
           f"Content-Length: {len(body)}\r\nConnection: close\r\n\r\n").encode() + body
    _, reply = raw(svc.port, req, timeout=120)
    return json.loads(reply.partition(b"\r\n\r\n")[2])["AudioUrl"]


def attack_ranges(svc, path, count):
    svc.reset_peak()
    before = svc.rss_mb()
    ranges = ",".join(["0-"] * count)
    req = f"GET {path} HTTP/1.1\r\nHost: x\r\nRange: bytes={ranges}\r\nConnection: close\r\n\r\n".encode()
    took, reply = raw(svc.port, req, timeout=120)
    report(attack=f"{count} ranges on {path}", header_bytes=len(ranges) + 13, status=status_of(reply),
           reply_mb=round(len(reply) / 2**20, 1), seconds=round(took, 2), rss_before_mb=round(before, 1),
           peak_mb=round(svc.peak_mb(), 1), alive=svc.alive())


class Slow:
    """Connections that trickle a request head (or a body) one byte at a time."""

    def __init__(self, port, sources, per, start, byte_every=1.0, preamble=b""):
        self.socks = []
        for src in sources:
            for _ in range(per):
                try:
                    s = socket.socket()
                    s.bind((src, 0))
                    s.connect(("127.0.0.1", port))
                    s.sendall(preamble)
                    s.setblocking(False)
                    self.socks.append([s, start, 0])
                except OSError:
                    pass
        self.every, self.stop = byte_every, False
        self.t = threading.Thread(target=self.run, daemon=True)
        self.t.start()

    def run(self):
        while not self.stop:
            for entry in self.socks:
                s, data, at = entry
                try:
                    byte = data[at:at + 1] if at < len(data) else b"a"
                    s.send(byte)
                    entry[2] += 1
                except OSError:
                    pass
            time.sleep(self.every)

    def end(self):
        self.stop = True
        self.t.join()
        for s, _, _ in self.socks:
            s.close()


def attack_slow(svc, sources):
    sampler = Sampler(svc)
    head = b"GET /SarvettoAPI/api/Lesson/L101 HTTP/1.1\r\nHost: x\r\nX-Slow: "
    slow = Slow(svc.port, [f"127.0.0.{2 + i}" for i in range(sources)], 128, head, 0.2)
    time.sleep(1)
    times, statuses = probe_for(svc, 20)
    slow.end()
    sampler.end()
    report(attack=f"slow heads from {sources} addresses x 128", connections=len(slow.socks),
           probes=len(times), ok=statuses.count(200), median_s=round(statistics.median(times), 3),
           mean_s=round(statistics.mean(times), 3), max_s=round(max(times), 3), max_threads=sampler.max_threads,
           alive=svc.alive())


def attack_keepalive(svc):
    """640 kept-alive connections from 5 addresses, each sending a request every 1.9 s."""
    sampler = Sampler(svc)
    stop = [False]
    req = b"GET /index.asp HTTP/1.1\r\nHost: x\r\n\r\n"

    def client(src):
        s = socket.socket()
        s.bind((src, 0))
        try:
            s.connect(("127.0.0.1", svc.port))
        except OSError:
            return
        s.settimeout(30)
        while not stop[0]:
            try:
                s.sendall(req)
                got = b""
                while b"</html>" not in got.lower():
                    chunk = s.recv(65536)
                    if not chunk:
                        raise OSError
                    got += chunk
            except OSError:
                try:
                    s.close()
                    s = socket.socket()
                    s.bind((src, 0))
                    s.settimeout(30)
                    s.connect(("127.0.0.1", svc.port))
                except OSError:
                    time.sleep(0.1)
                continue
            time.sleep(1.9)
        s.close()

    threads = [threading.Thread(target=client, args=(f"127.0.0.{2 + i // 128}",), daemon=True) for i in range(640)]
    for t in threads:
        t.start()
    time.sleep(4)
    times, statuses = probe_for(svc, 20)
    stop[0] = True
    sampler.end()
    report(attack="640 kept-alive connections from 5 addresses, a request every 1.9 s", probes=len(times),
           ok=statuses.count(200), median_s=round(statistics.median(times), 3),
           mean_s=round(statistics.mean(times), 3), max_s=round(max(times), 3), max_threads=sampler.max_threads,
           alive=svc.alive())


def scoring_request(text, body):
    from urllib.parse import quote_plus
    return (f"POST /api/ERS?stext={quote_plus(text)} HTTP/1.1\r\nHost: x\r\nContent-Type: audio/wav\r\n"
            f"Content-Length: {len(body)}\r\nConnection: close\r\n\r\n").encode()


def normal_probes(svc, seconds, every=1.0, source="127.0.0.250"):
    """Normal scorings (a 3 s recording) from another address; how many are turned away."""
    body = wav(3.0)
    req = scoring_request("hello there my friend", body) + body
    results = []
    end = time.time() + seconds
    while time.time() < end:
        try:
            took, reply = raw(svc.port, req, source, 60)
            results.append((status_of(reply), took))
        except OSError:
            results.append((0, 0))
        time.sleep(every)
    return results


def pangram_words(n):
    words = "the quick brown fox jumps over the lazy dog".split()
    return " ".join(words[i % len(words)] for i in range(n))


def attack_scorer_cpu(svc):
    """4 addresses x 8 scorings of 59 s of speech against a 1200-word sentence, over and over."""
    body = speech(59.0)
    long_text = pangram_words(1200)
    req = scoring_request(long_text, body) + body
    stop = [False]

    def hammer(src):
        while not stop[0]:
            try:
                raw(svc.port, req, src, 120)
            except OSError:
                time.sleep(0.1)

    threads = [threading.Thread(target=hammer, args=(f"127.0.0.{2 + i // 8}",), daemon=True) for i in range(32)]
    for t in threads:
        t.start()
    time.sleep(2)
    results = normal_probes(svc, 45, 1.0)
    stop[0] = True
    turned = sum(1 for st, _ in results if st != 200)
    report(attack="4 x 8 costly scorings (59 s, 1200 words)", probes=len(results), turned_away=turned,
           statuses=sorted(set(st for st, _ in results)), alive=svc.alive())


def attack_scorer_slowbody(svc):
    body = wav(3.0)
    head = scoring_request("hello there", body)
    # The heads go out whole, the bodies a byte a second.
    slow = Slow(svc.port, [f"127.0.0.{2 + i}" for i in range(4)], 8, body, 1.0, preamble=head)
    time.sleep(1)
    results = normal_probes(svc, 36, 1.0)
    slow.end()
    turned = sum(1 for st, _ in results if st != 200)
    report(attack="4 x 8 scoring bodies at 1 B/s", probes=len(results), turned_away=turned,
           statuses=sorted(set(st for st, _ in results)), alive=svc.alive())


def speech(seconds):
    """flite reading the pangram over and over, at 8 kHz: what the scorer aligns for real."""
    text = " ".join(["the quick brown fox jumps over the lazy dog"] * int(seconds / 2))
    folder = tempfile.mkdtemp()
    try:
        subprocess.run(["flite", "-t", text, "-o", f"{folder}/a.wav"], check=True)
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", f"{folder}/a.wav", "-ar", "8000", "-ac", "1",
                        "-t", str(seconds), "-map_metadata", "-1", "-fflags", "+bitexact", f"{folder}/b.wav"],
                       check=True)
        return open(f"{folder}/b.wav", "rb").read()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def attack_stext(svc):
    body = speech(59.0)
    out = {}
    for words in (5, 1200):
        text = pangram_words(words)
        req = scoring_request(text, body) + body
        cpu = svc.cpu_seconds()
        took, reply = raw(svc.port, req, timeout=300)
        out[f"{words}_words"] = {"status": status_of(reply), "cpu_s": round(svc.cpu_seconds() - cpu, 2),
                                 "real_s": round(took, 2)}
    report(attack="59 s of audio, stext of 5 and 1200 words", **out, alive=svc.alive())


def record_request(svc, text):
    body = json.dumps({"text": text, "score": 80, "wordScores": [80]}).encode()
    return (f"POST /SarvettoAPI/api/LessonModule/M101/Sentences/1/ERS HTTP/1.1\r\nHost: x\r\n"
            f"Authorization: Bearer {svc.token}\r\nContent-Type: application/json\r\n"
            f"Content-Length: {len(body)}\r\nConnection: close\r\n\r\n").encode() + body


def attack_records(svc, listings):
    text = "a" * (15 << 20)
    statuses = []
    for _ in range(10):
        _, reply = raw(svc.port, record_request(svc, text), timeout=60)
        statuses.append(status_of(reply))
    time.sleep(1)
    svc.reset_peak()
    before = svc.rss_mb()
    req = (f"GET /SarvettoAPI/api/Learner/Records HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer {svc.token}\r\n"
           f"Connection: close\r\n\r\n").encode()
    sizes = [0] * listings

    def list_once(i):
        _, reply = raw(svc.port, req, f"127.0.0.{2 + i}", 120)
        sizes[i] = len(reply)

    threads = [threading.Thread(target=list_once, args=(i,)) for i in range(listings)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    report(attack=f"10 records of 15 MiB texts, {listings} listing(s) at once", posted=statuses,
           reply_mb=[round(s / 2**20, 1) for s in sizes], rss_before_mb=round(before, 1),
           peak_mb=round(svc.peak_mb(), 1), alive=svc.alive())


def attack_badlength(svc):
    out = {}
    for value in ("-1", "+99999999999", "0x100"):
        head = record_request(svc, "x").split(b"\r\n\r\n")[0].decode()
        head = "\r\n".join(l if not l.lower().startswith("content-length") else f"Content-Length: {value}"
                           for l in head.split("\r\n"))
        took, reply = raw(svc.port, (head + "\r\n\r\n").encode(), timeout=30)
        out[value] = {"status": status_of(reply), "seconds": round(took, 2)}
    report(attack="bad Content-Length", **out)


def attack_shm(build, port):
    """The -shm file made immutable (chattr +i, as root) while the service runs, then a start on it."""
    data = tempfile.mkdtemp(prefix="quillora-hostile-")
    shm = os.path.join(data, "quillora-services.sqlite3-shm")
    svc = Service(build, port, data=data)
    results = {"first_record": status_of(raw(port, record_request(svc, "hello"), timeout=10)[1])}
    subprocess.run(["chattr", "+i", shm], check=True)
    try:
        results["record_after"] = status_of(raw(port, record_request(svc, "hello"), timeout=10)[1])
    except OSError as e:
        results["record_after"] = str(e)
    time.sleep(0.5)
    results["alive"] = svc.alive()
    results["exit"] = svc.proc.returncode
    results["log_tail"] = open(os.path.join(data, "service.log")).read().strip().splitlines()[-1:]
    svc.stop()
    try:
        Service(build, port, data=data).stop()
        results["restart"] = "started"
    except SystemExit:
        results["restart"] = open(os.path.join(data, "service.log")).read().strip().splitlines()[-1]
    subprocess.run(["chattr", "-i", shm], check=False)
    shutil.rmtree(data, ignore_errors=True)
    report(attack="immutable -shm", **results)


def attack_ers_ranges(svc):
    url = upload_recording(svc)
    attack_ranges(svc, "/" + url.split("/", 3)[3], 100)


ATTACKS = {
    "headers": lambda svc: attack_headers(svc, 1),
    "headers4": lambda svc: attack_headers(svc, 4),
    "ranges-video": lambda svc: attack_ranges(svc, "/media/video/sample.mp4", 2700),
    "ranges-ers": attack_ers_ranges,
    "slow8": lambda svc: attack_slow(svc, 8),
    "slow16": lambda svc: attack_slow(svc, 16),
    "keepalive": attack_keepalive,
    "scorer-cpu": attack_scorer_cpu,
    "scorer-slowbody": attack_scorer_slowbody,
    "stext": attack_stext,
    "records": lambda svc: attack_records(svc, 1),
    "records4": lambda svc: attack_records(svc, 4),
    "badlength": attack_badlength,
}


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("attack")
    p.add_argument("--build", default="build")
    p.add_argument("--port", type=int, default=18780)
    p.add_argument("--service-arg", action="append", default=[])
    a = p.parse_args()
    if a.attack == "shm":
        return attack_shm(a.build, a.port)
    svc = Service(a.build, a.port, a.service_arg)
    try:
        if a.attack not in ATTACKS:
            raise SystemExit(f"unknown attack {a.attack}")
        ATTACKS[a.attack](svc)
    finally:
        svc.stop()
        shutil.rmtree(svc.data, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
