#!/usr/bin/env python3
"""Writes the seed corpus of the fuzzers into tests/fuzz/corpus/<target>/.

Usage: write_seeds.py <built quillet-eq.so>

The state chunks come from the plug-in itself (loaded with ctypes); the host
call sequences are spelled in the byte languages that host_calls_fuzzer.cpp
and vst3_calls_fuzzer.cpp decode. Inputs found by fuzzing are kept next to the seeds and are not
written by this script; those that once broke an invariant of the plug-in are
named "regression-<what>".
"""
import ctypes
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CALLBACK = ctypes.CFUNCTYPE(ctypes.c_ssize_t, ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32,
                            ctypes.c_ssize_t, ctypes.c_void_p, ctypes.c_float)
DISPATCHER = CALLBACK  # the same signature


def host(effect, opcode, index, value, ptr, opt):
    return 2400 if opcode == 1 else 0


def chunks(library_path):
    """The chunk of a fresh instance and of every factory program."""
    library = ctypes.CDLL(library_path)
    library.VSTPluginMain.restype = ctypes.c_void_p
    library.VSTPluginMain.argtypes = [CALLBACK]
    callback = CALLBACK(host)
    effect = library.VSTPluginMain(callback)
    # AEffect: int32 magic, then the dispatcher pointer at the next pointer boundary.
    dispatcher = DISPATCHER(ctypes.c_void_p.from_address(effect + ctypes.sizeof(ctypes.c_void_p)).value)
    result = {}
    data = ctypes.c_void_p()
    for program in [None, 0, 1, 2, 3, 4, 5]:
        if program is not None:
            dispatcher(effect, 2, 0, program, None, 0.0)
        size = dispatcher(effect, 23, 0, 0, ctypes.byref(data), 0.0)
        result[program] = ctypes.string_at(data.value, size)
    dispatcher(effect, 1, 0, 0, None, 0.0)
    return result


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def state_chunk_seeds(by_program):
    fresh = by_program[None]
    write("state_chunk", "fresh", b"\x00" + fresh)
    for program in range(6):
        write("state_chunk", "program-%d" % program, b"\x00" + by_program[program])
    write("state_chunk", "telephone-48k", b"\x80" + by_program[5])
    write("state_chunk", "half-length", b"\x01" + fresh)
    write("state_chunk", "negative-length", b"\x02" + fresh)
    write("state_chunk", "loaded-twice", b"\x04" + by_program[3])
    record = lambda ident, *values: bytes([len(ident)]) + ident + b"".join(struct.pack("<f", v) for v in values)
    write("state_chunk", "version-1-hp",
          b"\x00MPCP" + struct.pack("<II", 1, 1) + record(b"hp", 3.0) + struct.pack("<I", 0))
    write("state_chunk", "disagreeing-values",
          b"\x00MPCP" + struct.pack("<II", 2, 3) + record(b"hp", 2.0, 0.9) + record(b"output", 40.0, 2.0)
          + record(b"trgain", float("nan"), float("nan")) + struct.pack("<I", 0))
    write("state_chunk", "count-beyond-records", b"\x00" + fresh[:8] + struct.pack("<I", 22) + fresh[12:])
    write("state_chunk", "extra-past-the-end", b"\x00" + fresh[:-4] + struct.pack("<I", 1000) + b"abc")
    write("state_chunk", "unknown-id", b"\x00MPCP" + struct.pack("<II", 2, 1) + record(b"qxyz", 1.0, 0.5))


def parameter_text_seeds():
    seeds = {
        "output-number": (0, b"3.5"),
        "output-blanks-and-unit": (0, b"  -2dB"),
        "lp-label": (3, b"12 kHz"),
        "lp-label-other-case": (3, b"12 KHZ"),
        "hp-label": (2, b"270 Hz"),
        "lm-label": (10, b"270 Hz"),
        "hf-gain-display": (5, b"+3.0  +3.3 dB"),
        "hm-gain-off": (8, b"-4.5 (off)"),
        "vu": (19, b"-12.3 VU"),
        "phase-number": (18, b"1"),
        "power-word": (20, b"Off"),
        "dsp-average": (16, b"150"),
        "nan": (0, b"nan"),
        "infinity": (14, b"-inf"),
        "beyond-float": (11, b"1e39"),
        "hex-subnormal": (8, b"0x1p-149"),
        "index-minus-one": (-1, b"3"),
        "index-21": (21, b"3"),
        "empty": (4, b""),
    }
    for name, (index, text) in seeds.items():
        write("parameter_text", name, bytes([index + 1, 0x80]) + text)


# The byte language of host_calls_fuzzer.cpp, for hand-written sequences.
def set_rate(table_index): return bytes([5, table_index])
def set_block(table_index): return bytes([6, table_index])
def resume(): return bytes([7, 1])
def suspend(): return bytes([7, 0])
def set_param(index, value):
    return bytes([0, index + 1, 128]) + struct.pack("<H", int(value * 65535))
def set_param_edge(index, edge): return bytes([0, index + 1, edge])
def program(number): return bytes([4, number])
def render(frames_index, layout=0, kind=3, amplitude=0, step=20, specials=0, outputs=0):
    out = bytes([9, frames_index, layout, outputs, kind, amplitude, step]) + b"\x01\x02\x03\x04" + bytes([1, specials])
    if specials >= 224:  # that many non-finite samples: frame, channel, which
        out += b"".join(struct.pack("<HBB", 37 * n, n & 1, n % 3) for n in range((specials & 7) + 1))
    return out
def render_frames(frames, layout=0, kind=3, amplitude=0):
    return bytes([9, 200]) + struct.pack("<H", frames - 1) + bytes([layout, 0, kind, amplitude, 20]) \
        + b"\x01\x02\x03\x04" + bytes([1, 0])
def chunk_round_trip(): return bytes([12])
def display_texts(): return bytes([14])
def events(count):
    out = bytes([8, 1, count])
    for i in range(count):
        out += bytes([0x03]) + struct.pack("<I", 0xFFFFFFF0 + i) + bytes([0x90, 60, 100])
    return out


def host_calls_seeds():
    start = set_rate(0) + set_block(0) + resume()
    write("host_calls", "blocks-and-programs",
          start + render(0) + program(3) + render(0) + set_param(5, 0.9) + render(5) + chunk_round_trip())
    write("host_calls", "sleep-and-wake",
          start + render(8, kind=0) * 3 + set_param(8, 0.7) + render(8, kind=0) + render(0))
    write("host_calls", "power-crossfade",
          start + render(0) + set_param(20, 0.0) + render(6) + set_param(20, 1.0) + render(2) * 4 + render(7))
    write("host_calls", "rate-change-late-prepare",
          start + render(0) + set_rate(1) + render(4) + set_rate(2) + render(4) + set_block(9) + render(8))
    write("host_calls", "position-switches",
          start + render(0) + set_param(2, 0.6) + set_param(13, 0.2) + render(0) + set_param(4, 0.2)
          + render(0) + set_param(1, 0.0) + render(7))
    write("host_calls", "non-finite-values",
          start + set_param_edge(0, 16) + set_param_edge(5, 18) + set_param_edge(20, 17) + render(0, specials=0xe3)
          + render(0) + display_texts())
    write("host_calls", "midi-and-long-block",
          start + events(5) + render_frames(8192, layout=1) + set_block(3) + render_frames(3000))
    write("host_calls", "no-setup-in-place", render(0, layout=1) + chunk_round_trip() + render(1, layout=0x1c))
    write("host_calls", "missing-outputs",
          start + render(0, outputs=250) + render(0, outputs=253) + render(0, outputs=255) + render(0))


# The byte language of vst3_calls_fuzzer.cpp.
def v3_block(frames_index, changes=(), layout=0):
    out = bytes([0, frames_index, len(changes)])
    for parameter, offset, value in changes:  # value: 0..65535 of 0..1
        out += bytes([parameter]) + struct.pack("<h", offset) + bytes([200]) + struct.pack("<H", value)
    return out + bytes([layout])
def v3_set(parameter, value): return bytes([2, parameter, 200]) + struct.pack("<H", value)
def v3_program(number): return bytes([2, 230, 200]) + struct.pack("<H", number * 13107)
def v3_texts(parameter, value): return bytes([3, parameter, 200]) + struct.pack("<H", value)
def v3_state_round_trip(): return bytes([5])
def v3_setup(sample_size, block_index, rate_index): return bytes([7, sample_size, block_index, rate_index])
def v3_active(on): return bytes([8, on])


def vst3_calls_seeds():
    start = v3_setup(1, 0, 0) + v3_active(1)
    write("vst3_calls", "blocks-changes-at-offsets",
          start + v3_block(0) + v3_block(0, [(2, 100, 39321), (5, 300, 60000), (18, 0, 65535)]) + v3_block(5)
          + v3_state_round_trip())
    write("vst3_calls", "programs-texts-and-bypass",
          start + v3_program(3) + v3_block(0) + v3_texts(7, 30000) + v3_texts(20, 65535) + v3_set(20, 65535)
          + v3_block(4, layout=2) * 3 + v3_set(20, 0) + v3_block(7))
    write("vst3_calls", "setup-again-and-silence",
          start + v3_block(0, layout=1) * 4 + v3_active(0) + v3_setup(1, 4, 1) + v3_active(1) + v3_block(8)
          + v3_setup(0, 0, 0) + v3_block(11, [(5, 0, 1000)]))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    state_chunk_seeds(chunks(sys.argv[1]))
    parameter_text_seeds()
    host_calls_seeds()
    vst3_calls_seeds()


if __name__ == "__main__":
    main()
