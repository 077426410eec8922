"""A small VST 2 host in plain Python (ctypes), for systems that have no
other: renders a 32-bit float WAV file through a VST 2 library once per
program, each time with a fresh instance, in blocks of BLOCK frames, as
quillet render does (effOpen, the program, sample rate, block size,
effMainsChanged on, then processReplacing), into PREFIX-<program>.wav
(32-bit float WAV files), and prints the programs' names.

usage: python3 vst2_render.py LIBRARY INPUT.wav PREFIX BLOCK
"""
import ctypes
import struct
import sys

EFF_OPEN, EFF_CLOSE, EFF_SET_PROGRAM = 0, 1, 2
EFF_SET_SAMPLE_RATE, EFF_SET_BLOCK_SIZE, EFF_MAINS_CHANGED = 10, 11, 12
EFF_GET_PROGRAM_NAME_INDEXED = 29
AUDIO_MASTER_VERSION = 1
EFFECT_MAGIC = 0x56737450  # 'VstP'
FLOAT_WAVE, EXTENSIBLE_WAVE = 3, 0xFFFE

intptr = ctypes.c_ssize_t
Dispatcher = ctypes.CFUNCTYPE(intptr, ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32, intptr,
                              ctypes.c_void_p, ctypes.c_float)
Process = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.POINTER(ctypes.POINTER(ctypes.c_float)),
                           ctypes.POINTER(ctypes.POINTER(ctypes.c_float)), ctypes.c_int32)
HostCallback = ctypes.CFUNCTYPE(intptr, ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32, intptr,
                                ctypes.c_void_p, ctypes.c_float)


class AEffect(ctypes.Structure):
    _fields_ = [("magic", ctypes.c_int32), ("dispatcher", Dispatcher), ("process", ctypes.c_void_p),
                ("setParameter", ctypes.c_void_p), ("getParameter", ctypes.c_void_p),
                ("numPrograms", ctypes.c_int32), ("numParams", ctypes.c_int32),
                ("numInputs", ctypes.c_int32), ("numOutputs", ctypes.c_int32), ("flags", ctypes.c_int32),
                ("resvd1", intptr), ("resvd2", intptr), ("initialDelay", ctypes.c_int32),
                ("realQualities", ctypes.c_int32), ("offQualities", ctypes.c_int32),
                ("ioRatio", ctypes.c_float), ("object", ctypes.c_void_p), ("user", ctypes.c_void_p),
                ("uniqueID", ctypes.c_int32), ("version", ctypes.c_int32), ("processReplacing", Process),
                ("processDoubleReplacing", ctypes.c_void_p), ("future", ctypes.c_char * 56)]


def read_wav(path):
    """(channels, rate, interleaved float samples as bytes) of a float WAV."""
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit(path + ": not a WAV file")
    at, fmt, samples = 12, None, None
    while at + 8 <= len(data):
        name, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + size]
        if name == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
            if fmt[0] == EXTENSIBLE_WAVE:
                fmt = (struct.unpack("<H", body[24:26])[0],) + fmt[1:]
        elif name == b"data":
            samples = body
        at += 8 + size + (size & 1)
    if fmt is None or samples is None or fmt[0] != FLOAT_WAVE or fmt[5] != 32:
        sys.exit(path + ": not a 32-bit float WAV file")
    return fmt[1], fmt[2], samples


def write_wav(path, channels, rate, samples):
    fmt = struct.pack("<HHIIHH", FLOAT_WAVE, channels, rate, rate * channels * 4, channels * 4, 32)
    with open(path, "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(samples)) + b"WAVE")
        out.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        out.write(b"data" + struct.pack("<I", len(samples)) + samples)


def render(entry, callback, channels, rate, interleaved, frames, program, block):
    """The file through a fresh instance with `program`: (name, interleaved output)."""
    pointer = entry(callback)
    if not pointer or pointer.contents.magic != EFFECT_MAGIC:
        sys.exit("VSTPluginMain gave no plug-in")
    effect = pointer.contents
    if effect.numInputs != channels or effect.numOutputs != channels:
        sys.exit("the plug-in has %d inputs and %d outputs, the file %d channels"
                 % (effect.numInputs, effect.numOutputs, channels))

    def dispatch(opcode, index=0, value=0, ptr=None, opt=0.0):
        return effect.dispatcher(pointer, opcode, index, value, ptr, opt)

    dispatch(EFF_OPEN)
    name = ctypes.create_string_buffer(512)
    dispatch(EFF_GET_PROGRAM_NAME_INDEXED, program, 0, name)
    dispatch(EFF_SET_PROGRAM, 0, program)
    dispatch(EFF_SET_SAMPLE_RATE, 0, 0, None, float(rate))
    dispatch(EFF_SET_BLOCK_SIZE, 0, block)
    dispatch(EFF_MAINS_CHANGED, 0, 1)

    rendered = (ctypes.c_float * (frames * channels))()
    inputs = [(ctypes.c_float * block)() for _ in range(channels)]
    outputs = [(ctypes.c_float * block)() for _ in range(channels)]
    FloatPointers = ctypes.POINTER(ctypes.c_float) * channels
    input_pointers = FloatPointers(*[ctypes.cast(b, ctypes.POINTER(ctypes.c_float)) for b in inputs])
    output_pointers = FloatPointers(*[ctypes.cast(b, ctypes.POINTER(ctypes.c_float)) for b in outputs])
    for start in range(0, frames, block):
        count = min(block, frames - start)
        for c in range(channels):
            inputs[c][:count] = interleaved[start * channels + c:(start + count) * channels:channels]
        effect.processReplacing(pointer, input_pointers, output_pointers, count)
        for c in range(channels):
            rendered[start * channels + c:(start + count) * channels:channels] = outputs[c][:count]

    dispatch(EFF_MAINS_CHANGED, 0, 0)
    programs = effect.numPrograms
    dispatch(EFF_CLOSE)
    return name.value.decode(), bytes(rendered), programs


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    library, input_path, prefix, block = sys.argv[1:4] + [int(sys.argv[4])]
    channels, rate, samples = read_wav(input_path)
    frames = len(samples) // (4 * channels)
    interleaved = (ctypes.c_float * (frames * channels)).from_buffer_copy(samples)

    # The host answers only audioMasterVersion; a plug-in must cope with 0 elsewhere.
    callback = HostCallback(lambda effect, opcode, index, value, ptr, opt:
                            2400 if opcode == AUDIO_MASTER_VERSION else 0)
    entry = ctypes.CDLL(library).VSTPluginMain
    entry.restype = ctypes.POINTER(AEffect)
    entry.argtypes = [HostCallback]
    program, programs = 0, 1
    while program < programs:
        name, rendered, programs = render(entry, callback, channels, rate, interleaved, frames, program, block)
        write_wav("%s-%d.wav" % (prefix, program), channels, rate, rendered)
        print("%d %s" % (program, name))
        program += 1


main()
