#!/usr/bin/python3
"""Makes narrowband.transform: the linear transform that moves the acoustic model's Gaussian
means to speech as the app captures it (8 kHz, upsampled to the model's 16 kHz the way the
scorer does it), estimated by maximum likelihood (MLLR) from native readings of sentences the
quality corpus does not hold, with noise before some of them and noise alone.

Two classes: the speech phones' codebooks share one transform, the silence and noise phones'
codebooks another (one transform for both let white noise pass as a held /dh/).

Only voices that read no accented reading of the corpus are used (flite's kal and kal16,
festival's ked and HTS slt), so the corpus's accented speakers stay unseen.

Needs, besides the project's build: sphinxtrain, sphinxbase-utils, pocketsphinx (for
pocketsphinx_mdef_convert), python3-numpy, festival with its voices (scripts/install-deps
installs festival; the rest only this script needs).

    services/scorer/narrowband/make_transform.py BUILD_DIR [OUT]
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
MODEL_ROOT = "/usr/share/pocketsphinx/model/en-us"
MODEL = MODEL_ROOT + "/en-us"
DICTIONARY = MODEL_ROOT + "/cmudict-en-us.dict"
SPHINXTRAIN = "/usr/lib/sphinxtrain"
FLITE_VOICES = ["kal", "kal16"]
FESTIVAL_VOICES = ["ked_diphone", "cmu_us_slt_arctic_hts"]
FILLERS = {"SIL", "+NSN+", "+SPN+"}


def run(args, **kw):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


def read_wav8k(path):
    with wave.open(path) as w:
        assert w.getframerate() == 8000 and w.getsampwidth() == 2 and w.getnchannels() == 1
        return np.frombuffer(w.readframes(w.getnframes()), "<i2").astype(np.int64)


def write_wav8k(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(8000)
        w.writeframes(np.clip(np.asarray(samples), -32768, 32767).astype("<i2").tobytes())


def for_decoder(x):
    """The scorer's way to the model's rate: linear interpolation in integers, 0.3 s of its
    fixed ±1 LSB near-silence at each end and the same near-silence under the recording."""
    n = len(x) * 2
    pos = np.arange(n) * 8000
    left, frac = pos // 16000, pos % 16000
    a = x[left]
    b = np.where(left + 1 < len(x), x[np.minimum(left + 1, len(x) - 1)], a)
    s = a * (16000 - frac) + b * frac
    y = np.where(s >= 0, (s + 8000) // 16000, -((-s + 8000) // 16000))
    pad = 4800
    quiet = np.empty(n + 2 * pad, np.int64)
    state = 12345
    for k in range(len(quiet)):
        state = (state * 1103515245 + 12345) & 0xFFFFFFFF
        quiet[k] = ((state >> 16) & 3) % 3 - 1
    out = quiet.copy()
    out[pad:pad + n] = np.clip(y + quiet[pad:pad + n], -32768, 32767)
    return out.astype("<i2")


def noise(rng, seconds):
    n = int(seconds * 8000)
    amplitude = rng.uniform(0.02, 0.45) * 32768
    if rng.integers(0, 2) == 0:
        return rng.uniform(-1, 1, n) * amplitude
    # Pink: Paul Kellet's filter over white noise.
    w = rng.standard_normal(n)
    b = np.zeros(7)
    out = np.empty(n)
    for i, x in enumerate(w):
        b[0] = 0.99886 * b[0] + x * 0.0555179
        b[1] = 0.99332 * b[1] + x * 0.0750759
        b[2] = 0.96900 * b[2] + x * 0.1538520
        b[3] = 0.86650 * b[3] + x * 0.3104856
        b[4] = 0.55000 * b[4] + x * 0.5329522
        b[5] = -0.7616 * b[5] - x * 0.0168980
        out[i] = b.sum() + x * 0.5362
        b[6] = x * 0.115926
    return out / np.std(out) / 3 * amplitude


def s3_body(path):
    raw = open(path, "rb").read()
    pos = raw.index(b"endhdr\n") + 7
    assert struct.unpack("<i", raw[pos:pos + 4])[0] == 0x11223344
    return raw, pos + 4


def write_s3(path, payload):
    header = b"s3\nversion 1.0\n"
    rest = (len(header) + 7) & 3
    header += (b" " * (4 - rest) if rest else b"") + b"endhdr\n"
    with open(path, "wb") as out:
        out.write(header + struct.pack("<i", 0x11223344) + payload)


def mixture_weights(sendump, out):
    """The model ships its mixture weights quantised (sendump); the trainer reads them whole."""
    raw = open(sendump, "rb").read()
    pos = 0

    def word():
        nonlocal pos
        value = struct.unpack("<I", raw[pos:pos + 4])[0]
        pos += 4
        return value

    features = None
    while True:
        length = word()
        if length == 0:
            break
        text = raw[pos:pos + length - 1].decode()
        pos += length
        if text.startswith("feature_count "):
            features = int(text.split()[1])
    codewords, senones = word(), word()
    weights = np.empty((senones, features, codewords))
    for f in range(features):
        for c in range(codewords):
            q = np.frombuffer(raw[pos:pos + senones], "B").astype(np.float64)
            pos += senones
            weights[:, f, c] = np.power(1.0001, -q * 1024)
    write_s3(out, struct.pack("<4I", senones, features, codewords, weights.size) +
             weights.astype("<f4").tobytes())


def read_gaussians(path):
    raw, pos = s3_body(path)
    mgau, feats, density = struct.unpack("<3i", raw[pos:pos + 12])
    pos += 12
    veclen = struct.unpack("<%di" % feats, raw[pos:pos + 4 * feats])
    pos += 4 * feats + 4
    data = np.frombuffer(raw[pos:pos + 4 * mgau * density * sum(veclen)], "<f4").astype(np.float64)
    assert len(set(veclen)) == 1
    return data.reshape(mgau, feats, density, veclen[0])


def read_counts(path):
    raw, pos = s3_body(path)
    has_mean, has_var, _, mgau, density, feats = struct.unpack("<6I", raw[pos:pos + 24])
    pos += 24
    veclen = struct.unpack("<%dI" % feats, raw[pos:pos + 4 * feats])
    pos += 4 * feats
    assert has_mean and len(set(veclen)) == 1
    total = struct.unpack("<I", raw[pos:pos + 4])[0]
    sums = np.frombuffer(raw[pos + 4:pos + 4 + 4 * total], "<f4").astype(np.float64)
    pos += 4 + 4 * total
    if has_var:
        pos += 4 + 4 * struct.unpack("<I", raw[pos:pos + 4])[0]
    d1, d2, d3, total = struct.unpack("<4I", raw[pos:pos + 16])
    occupancy = np.frombuffer(raw[pos + 16:pos + 16 + 4 * total], "<f4").astype(np.float64)
    return sums.reshape(mgau, feats, density, veclen[0]), occupancy.reshape(d1, d2, d3)


def solve(means, variances, sums, occupancy, codebooks):
    """MLLR of the means, diagonal covariances: row i of [b A] from the occupancy-weighted
    normal equations of the codebooks given."""
    transforms = []
    dim = means.shape[3]
    for f in range(means.shape[1]):
        mu = means[codebooks, f].reshape(-1, dim)
        var = np.maximum(variances[codebooks, f].reshape(-1, dim), 1e-3)
        acc = sums[codebooks, f].reshape(-1, dim)
        occ = occupancy[codebooks, f].reshape(-1)
        xi = np.hstack([np.ones((len(mu), 1)), mu])
        w = np.zeros((dim, dim + 1))
        for i in range(dim):
            g = (xi * (occ / var[:, i])[:, None]).T @ xi
            k = ((acc[:, i] / var[:, i])[:, None] * xi).sum(0)
            w[i] = np.linalg.solve(g, k)
        transforms.append((w[:, 1:], w[:, 0]))
    return transforms


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    out_path = sys.argv[2] if len(sys.argv) == 3 else os.path.join(HERE, "narrowband.transform")
    voice_tool = os.path.join(build, "bin", "quillora_scorer_corpus_voice")
    wav_tool = os.path.join(build, "bin", "quillora_scorer_corpus_wav")
    sentences = [line.strip() for line in open(os.path.join(HERE, "sentences.txt")) if line.strip()]
    rng = np.random.default_rng(777)
    work = tempfile.mkdtemp(prefix="narrowband-")
    try:
        raw_dir, mfc_dir, acc_dir, hmm = (os.path.join(work, d) for d in ("raw", "mfc", "acc", "hmm"))
        for d in (raw_dir, mfc_dir, acc_dir, hmm):
            os.makedirs(d)
        utterances = []  # (id, words, 8 kHz samples)
        for i, text in enumerate(sentences, 1):
            words = " ".join(re.sub(r"[^a-z' ]", " ", text.lower()).split())
            for voice in FLITE_VOICES + FESTIVAL_VOICES:
                wav = os.path.join(work, "%s-%d.wav" % (voice, i))
                if voice in FLITE_VOICES:
                    run([voice_tool, "flite", voice, "1.0", "none", text, wav])
                else:
                    txt, full = wav + ".txt", wav + ".full.wav"
                    open(txt, "w").write(text + "\n")
                    run(["text2wave", "-eval", "(voice_%s)" % voice, "-o", full, txt])
                    run([wav_tool, full, wav])
                utterances.append(("%s-%d" % (voice, i), words, read_wav8k(wav)))
        speech = list(utterances)
        for k, (name, words, samples) in enumerate(speech):
            if k % 3 == 0:
                lead = np.concatenate([noise(rng, rng.uniform(0.5, 1.2)), np.zeros(1600), samples])
                utterances.append((name + "-n", "[NOISE] " + words, lead))
            if k % 5 == 0:
                utterances.append(("noise-%d" % k, "[NOISE]", noise(rng, rng.uniform(1.0, 3.0))))
        with open(os.path.join(work, "ids"), "w") as ids, open(os.path.join(work, "lsn"), "w") as lsn:
            for name, words, samples in utterances:
                for_decoder(np.asarray(samples, np.int64)).tofile(os.path.join(raw_dir, name + ".raw"))
                ids.write(name + "\n")
                lsn.write("<s> %s </s> (%s)\n" % (words, name))
        run(["sphinx_fe", "-argfile", MODEL + "/feat.params", "-samprate", "16000", "-c", work + "/ids",
             "-di", raw_dir, "-do", mfc_dir, "-ei", "raw", "-eo", "mfc", "-raw", "yes", "-input_endian",
             "little", "-nchans", "1"])
        for name in ("means", "variances", "transition_matrices", "noisedict", "feat.params"):
            shutil.copy(os.path.join(MODEL, name), hmm)
        run(["pocketsphinx_mdef_convert", "-text", MODEL + "/mdef", hmm + "/mdef.txt"])
        mixture_weights(MODEL + "/sendump", hmm + "/mixture_weights")
        run([SPHINXTRAIN + "/bw", "-hmmdir", hmm, "-moddeffn", hmm + "/mdef.txt", "-ts2cbfn", ".ptm.",
             "-feat", "1s_c_d_dd", "-svspec", "0-12/13-25/26-38", "-cmn", "current", "-agc", "none",
             "-dictfn", DICTIONARY, "-fdictfn", hmm + "/noisedict", "-ctlfn", work + "/ids", "-lsnfn",
             work + "/lsn", "-cepdir", mfc_dir, "-accumdir", acc_dir])
        phones = [line.split()[0] for line in open(hmm + "/mdef.txt")
                  if len(line.split()) > 6 and line.split()[1:4] == ["-", "-", "-"]]
        means = read_gaussians(MODEL + "/means")
        variances = read_gaussians(MODEL + "/variances")
        sums, occupancy = read_counts(acc_dir + "/gauden_counts")
        assert len(phones) == means.shape[0]
        classes = [1 if p in FILLERS else 0 for p in phones]
        with open(out_path, "w") as out:
            out.write("# Made by make_transform.py from %d utterances; see README.md.\n" % len(utterances))
            out.write("codebooks %d classes %d streams %d dimensions %d\n" %
                      (len(phones), 2, means.shape[1], means.shape[3]))
            out.write("class-of-codebook %s\n" % " ".join(str(c) for c in classes))
            for c in (0, 1):
                members = [m for m in range(len(phones)) if classes[m] == c]
                for f, (a, b) in enumerate(solve(means, variances, sums, occupancy, members)):
                    out.write("class %d stream %d\n" % (c, f))
                    for row in a:
                        out.write(" ".join("%.9g" % v for v in row) + "\n")
                    out.write(" ".join("%.9g" % v for v in b) + "\n")
        print("wrote", out_path)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
