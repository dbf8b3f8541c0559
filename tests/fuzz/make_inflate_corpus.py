#!/usr/bin/env python3
"""make_inflate_corpus.py -- regenerates the seed corpus of fuzz_inflate_differential
(corpus/inflate/): one control byte (bits 0-1: declared size as decoded, +1, -1, 0; bit 2: a wrong
CRC-32), then deflate data: empty, fixed, dynamic and stored blocks, far references, a truncated
stream, an invalid block type and data after the end of the stream."""
import os
import random
import zlib

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "inflate")
os.makedirs(out, exist_ok=True)


def raw(data, level=6, strategy=zlib.Z_DEFAULT_STRATEGY):
    c = zlib.compressobj(level, zlib.DEFLATED, -15, 9, strategy)
    return c.compress(data) + c.flush()


def save(name, control, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(bytes([control]) + data)


rng = random.Random(16)
text = b"".join(b"line %d of the decoders' seed text\n" % i for i in range(400))
noise = bytes(rng.getrandbits(8) for _ in range(33000))

save("empty_stream", 0, b"\x03\x00")
save("dynamic", 0, raw(text))
save("fixed", 0, raw(text, strategy=zlib.Z_FIXED))
save("stored", 0, raw(noise[:2000], level=0))
save("far_reference", 0, raw(noise + noise[:3000], level=9))
save("truncated", 0, raw(text)[:200])
save("invalid_block_type", 0, b"\x07\x00")
save("data_after_end", 0, raw(text) + b"\xee" * 9)
save("declared_plus_one", 1, raw(text))
save("declared_minus_one", 2, raw(text))
save("declared_zero", 3, raw(b"not empty"))
save("wrong_crc", 4, raw(text))
