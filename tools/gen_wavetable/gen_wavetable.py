#!/usr/bin/env python3
"""Builds the handset's wavetable region from a General MIDI SoundFont: a
DLS Level 1 collection of the programs and drum keys the ringtone engine's
General MIDI substitutes land on (melodic bank 0 and the drum kit), each
preset's zones merged into one instrument with key ranges that do not
overlap. Written twice: in the region's big-endian layout (chunk lengths,
header fields and 16-bit samples big-endian) and as its little-endian twin
(the published DLS layout) for other synthesizers.

usage: gen_wavetable.py SOUNDFONT.sf2 OUT-BE.dls OUT-LE.dls
"""
import struct
import sys

PROGRAMS = [0, 11, 16, 27, 29, 33, 40, 48, 56, 66, 73, 81, 89, 114, 119] + list(range(120, 128))
DRUM_KEYS = [36, 40, 42, 45, 46, 49, 50, 51, 54, 62, 64, 70, 75]
MAX_INSTRUMENTS, MAX_REGIONS, MAX_REGION_OFFSET = 88, 232, 32767

GEN_KEYRANGE, GEN_INSTRUMENT, GEN_SAMPLE = 43, 41, 53
GEN_ATTACK, GEN_DECAY, GEN_SUSTAIN, GEN_RELEASE = 34, 36, 37, 38
GEN_ATTENUATION, GEN_COARSE, GEN_FINE, GEN_MODES, GEN_ROOT = 48, 51, 52, 54, 58
DEFAULTS = {GEN_ATTACK: -12000, GEN_DECAY: -12000, GEN_SUSTAIN: 0, GEN_RELEASE: -12000, GEN_ATTENUATION: 0,
            GEN_COARSE: 0, GEN_FINE: 0, GEN_MODES: 0, GEN_ROOT: -1}


def chunks(data, start, end):
    at = start
    while at + 8 <= end:
        cid, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        yield cid, at + 8, size
        at += 8 + size + (size & 1)


def read_sf2(path):
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"sfbk":
        raise SystemExit(f"{path}: not a SoundFont")
    parts, smpl = {}, None
    for cid, at, size in chunks(data, 12, len(data)):
        if cid == b"LIST" and data[at:at + 4] == b"sdta":
            for c2, a2, s2 in chunks(data, at + 4, at + size):
                if c2 == b"smpl":
                    smpl = data[a2:a2 + s2]
        elif cid == b"LIST" and data[at:at + 4] == b"pdta":
            for c2, a2, s2 in chunks(data, at + 4, at + size):
                parts[c2.decode()] = data[a2:a2 + s2]

    def table(name, fmt):
        size = struct.calcsize(fmt)
        raw = parts[name]
        return [struct.unpack_from(fmt, raw, i) for i in range(0, len(raw) - size + 1, size)]

    return {"phdr": table("phdr", "<20sHHHIII"), "pbag": table("pbag", "<HH"), "pgen": table("pgen", "<HH"),
            "inst": table("inst", "<20sH"), "ibag": table("ibag", "<HH"), "igen": table("igen", "<HH"),
            "shdr": table("shdr", "<20sIIIIIBbHH"), "smpl": smpl}


def signed(v):
    return v - 65536 if v >= 32768 else v


def zones(sf, bags, gens, first, last):
    """The generator lists of bags first..last-1."""
    out = []
    for b in range(first, last):
        g0, g1 = bags[b][0], bags[b + 1][0]
        out.append({op: amount for op, amount in gens[g0:g1]})
    return out


def key_range(z):
    r = z.get(GEN_KEYRANGE)
    return (0, 127) if r is None else (r & 0xFF, r >> 8)


def preset_regions(sf, preset_index):
    """(lo, hi, sample id, generators) of a preset, zones merged without overlaps."""
    phdr = sf["phdr"]
    pz = zones(sf, sf["pbag"], sf["pgen"], phdr[preset_index][3], phdr[preset_index + 1][3])
    found = []
    for z in pz:
        if GEN_INSTRUMENT not in z:
            continue
        plo, phi = key_range(z)
        inst = z[GEN_INSTRUMENT]
        iz = zones(sf, sf["ibag"], sf["igen"], sf["inst"][inst][1], sf["inst"][inst + 1][1])
        glob = iz[0] if iz and GEN_SAMPLE not in iz[0] else {}
        for zz in iz:
            if GEN_SAMPLE not in zz:
                continue
            lo, hi = key_range(zz)
            lo, hi = max(lo, plo), min(hi, phi)
            if lo > hi:
                continue
            g = dict(DEFAULTS)
            g.update(glob)
            g.update(zz)
            found.append((lo, hi, zz[GEN_SAMPLE], g))
    found.sort(key=lambda r: (r[0], r[1]))
    merged, last_hi = [], -1
    for lo, hi, sample, g in found:
        lo = max(lo, last_hi + 1)
        if lo > hi:
            continue
        merged.append((lo, hi, sample, g))
        last_hi = hi
    return merged


class Writer:
    def __init__(self, big):
        self.big = big

    def u16(self, v):
        return struct.pack(">H" if self.big else "<H", v & 0xFFFF)

    def u32(self, v):
        return struct.pack(">I" if self.big else "<I", v & 0xFFFFFFFF)

    def chunk(self, cid, data):
        return cid + self.u32(len(data)) + data + (b"\0" if len(data) & 1 else b"")

    def lst(self, kind, parts):
        return self.chunk(b"LIST", kind + b"".join(parts))


def build(sf, big):
    w = Writer(big)
    shdr, smpl = sf["shdr"], sf["smpl"]
    presets = {(p[2], p[1]): i for i, p in enumerate(sf["phdr"][:-1])}
    wanted = [(0, p) for p in PROGRAMS if (0, p) in presets] + ([(128, 0)] if (128, 0) in presets else [])
    waves, wave_of = [], {}

    def wave_index(sample):
        if sample not in wave_of:
            name, start, end, sloop, eloop, rate, pitch, corr, link, kind = shdr[sample]
            raw = smpl[2 * start:2 * end]
            if big:
                raw = b"".join(raw[i + 1:i + 2] + raw[i:i + 1] for i in range(0, len(raw), 2))
            fmt = w.u16(1) + w.u16(1) + w.u32(rate) + w.u32(rate * 2) + w.u16(2) + w.u16(16)
            waves.append(w.lst(b"wave", [w.chunk(b"fmt ", fmt), w.chunk(b"data", raw)]))
            wave_of[sample] = len(waves) - 1
        return wave_of[sample]

    def art(g):
        def conn(dest, scale):
            return w.u16(0) + w.u16(0) + w.u16(dest) + w.u16(0) + w.u32(scale)
        sustain = max(0, min(1000, round(1000 * (1 - signed(g[GEN_SUSTAIN]) / 960))))
        blocks = [conn(0x0206, signed(g[GEN_ATTACK]) * 65536), conn(0x0207, signed(g[GEN_DECAY]) * 65536),
                  conn(0x0209, signed(g[GEN_RELEASE]) * 65536), conn(0x020A, sustain * 65536)]
        return w.lst(b"lart", [w.chunk(b"art1", w.u32(8) + w.u32(len(blocks)) + b"".join(blocks))])

    instruments, total = [], 0
    for bank, program in wanted:
        regions = preset_regions(sf, presets[(bank, program)])
        if bank == 128:
            keep = []
            for key in DRUM_KEYS:
                for lo, hi, sample, g in regions:
                    if lo <= key <= hi:
                        keep.append((key, key, sample, g))
                        break
            regions = keep
        rgns = []
        for lo, hi, sample, g in regions:
            name, start, end, sloop, eloop, rate, pitch, corr, link, kind = shdr[sample]
            root = g[GEN_ROOT] if g[GEN_ROOT] >= 0 else pitch
            fine = corr + signed(g[GEN_FINE]) + 100 * signed(g[GEN_COARSE])
            loops = g[GEN_MODES] & 3 in (1, 3) and eloop > sloop >= start
            wsmp = w.u32(20) + w.u16(root) + w.u16(fine) + w.u32(-signed(g[GEN_ATTENUATION]) * 65536) + w.u32(0)
            wsmp += w.u32(1 if loops else 0)
            if loops:
                wsmp += w.u32(16) + w.u32(0) + w.u32(sloop - start) + w.u32(eloop - sloop)
            rgnh = w.u16(lo) + w.u16(hi) + w.u16(0) + w.u16(127) + w.u16(0) + w.u16(0)
            wlnk = w.u16(0) + w.u16(0) + w.u32(1) + w.u32(wave_index(sample))
            rgns.append(w.lst(b"rgn ", [w.chunk(b"rgnh", rgnh), w.chunk(b"wsmp", wsmp), w.chunk(b"wlnk", wlnk), art(g)]))
        total += len(rgns)
        insh = w.u32(len(rgns)) + w.u32(0x80000000 if bank == 128 else 0) + w.u32(program)
        head = w.chunk(b"insh", insh)
        # A region's chunk offset in its instrument must stay below 32767.
        offset = 4 + len(head) + 12
        for r in rgns:
            if offset >= MAX_REGION_OFFSET:
                raise SystemExit(f"program {program}: region offset {offset}")
            offset += len(r)
        instruments.append(w.lst(b"ins ", [head, w.lst(b"lrgn", rgns)]))
    if len(instruments) > MAX_INSTRUMENTS or total > MAX_REGIONS:
        raise SystemExit(f"{len(instruments)} instruments, {total} regions: past the limits")
    cues, at = b"", 0
    for wave in waves:
        cues += w.u32(at)
        at += len(wave)
    body = b"DLS " + w.chunk(b"colh", w.u32(len(instruments)))
    body += w.chunk(b"ptbl", w.u32(8) + w.u32(len(waves)) + cues)
    body += w.lst(b"lins", instruments) + w.lst(b"wvpl", waves)
    return w.chunk(b"RIFF", body), len(instruments), total, len(waves)


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    sf = read_sf2(sys.argv[1])
    for path, big in ((sys.argv[2], True), (sys.argv[3], False)):
        image, ni, nr, nw = build(sf, big)
        with open(path, "wb") as f:
            f.write(image)
    print(f"wavetable: {ni} instruments, {nr} regions, {nw} waves, {len(image)} bytes")


main()
