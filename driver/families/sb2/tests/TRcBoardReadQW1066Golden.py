# Reference samples of the QW1066 readers (TRcBoardReadQW1066Test.cpp): the
# readers' word map applied with numpy to the memories of the recording
# GLT9066 module, whose data port answers word k of a port with the sample
# k & 0xFFFF (the index runs on across both buffers' reads). Run with a
# Python that has numpy and paste its output into the test tables.
import numpy as np


def memories(size):
    """Both buffers as the two reads of one port fill them."""
    index = np.arange(2 * size, dtype=np.int64)
    samples = (index & 0xFFFF).astype(np.uint16).view(np.int16)
    return samples[:size], samples[size:]


def channel_of_path0(b0, b1, channel, start, count, length):
    # Channels 0 and 1 interleave in buffer 0 (even, odd); 3 and 2 in
    # buffer 1 (even, odd).
    source = b1 if channel in (2, 3) else b0
    phase = 1 if channel in (1, 2) else 0
    words = np.fmod(2 * np.arange(count) + phase + 2 * start, length)
    return source[words]


PAIR_FIRST = {1: 2, 2: 1, 3: 0, 4: 1, 5: 0, 6: 0}


def channel_of_pair(b0, b1, channel, path, start, count, length):
    source = b0 if channel == PAIR_FIRST[path] else b1
    return source[np.fmod(np.arange(count) + start, length)]


def channel_of_four(b0, b1, start, count, length):
    # The four ADCs alternate between the buffers from a multiple of 4.
    lead = int(np.fmod(start, 4))
    total = count + lead
    pairs = np.stack([b0, b1], axis=1)
    words = np.fmod(np.arange((total + 1) // 2) + (start - lead) // 2, length)
    return pairs[words].reshape(-1)[lead:lead + count]


def channel_of_frt9566(b0, b1, channel, count):
    # Each buffer carries four channels in turn, phase 3 for channels 0, 1.
    source = b1 if channel % 2 == 0 else b0
    phase = 3 - channel // 2
    return source.reshape(-1, 4)[:count, phase]


def summary(name, samples):
    samples = samples.astype(np.int64)
    weights = np.arange(1, samples.size + 1, dtype=np.int64)
    head = ", ".join(str(v) for v in samples[:4])
    print(f"    // {name}")
    print(f"    {{{{{head}}}}}, {samples.sum()}, {(samples * weights).sum()}}},")


image = 4096  # bytes of a segment image
b0, b1 = memories(image)
for channel in range(4):
    summary(f"path 0, channel {channel}", channel_of_path0(b0, b1, channel, 1500, 1000, image))
b0, b1 = memories(image // 2)
for channel in (0, 3):
    summary(f"path 3, channel {channel}", channel_of_pair(b0, b1, channel, 3, 1900, 400, image // 2))
b0, b1 = memories(image // 4)
summary("path 7, start 6", channel_of_four(b0, b1, 6, 100, image // 4))
summary("path 7, start 1023", channel_of_four(b0, b1, 1023, 500, image // 4))
# Three segments of channel 2 in path 0: the linear fill of 3 x 2048 samples.
b0, b1 = memories(3 * image)
summary("three segments, path 0, channel 2", channel_of_path0(b0, b1, 2, 0, 3 * image // 2, 10**9))
# The FIFOs hold 8192 words each.
b0, b1 = memories(8192)
summary("FIFO, path 0, channel 1", channel_of_path0(b0, b1, 1, 0, 1000, 10**9))
summary("FIFO, path 5, channel 2", channel_of_pair(b0, b1, 2, 5, 0, 500, 10**9))
summary("FIFO, path 9", channel_of_four(b0, b1, 0, 777, 10**9))
b0, b1 = memories(image)
for channel in (0, 1, 6):
    summary(f"FRT9566, channel {channel}", channel_of_frt9566(b0, b1, channel, 64))
