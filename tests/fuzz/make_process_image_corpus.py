#!/usr/bin/env python3
"""Writes the seed corpus of the process_image fuzz target: one valid request of every kind the
engine serves, on a 72 x 40 picture, in the input layout described at the top of
ProcessImageFuzz.cpp. Run from anywhere; it replaces corpus/process_image/ (inputs the fuzzer
found and that were fixed are kept in corpus/process_image/found_* and left alone)."""
import struct

import corpus_writer

W, H = 72, 40
P010 = 0x7FA30C0A
NV21, RGB888, RGBA8888, RGBA_F16, RAW16 = 17, 3, 1, 22, 32


def stride64(w):
    return (w + 63) // 64 * 64


def image(buffer, fmt, w, h, stride, scanline, plane=True):
    flags = 1 | (2 if plane else 0) | (buffer << 2)
    return struct.pack("<BIHHHH", flags, fmt, w, h, stride, scanline)


NO_IMAGE = struct.pack("<BIHHHH", 0, 0, 0, 0, 0, 0)
P010_IN = image(1, P010, W, H, stride64(W) * 2, H)
P010_OUT = image(2, P010, W, H, stride64(W) * 2, H)
NV21_OUT = image(2, NV21, W, H, stride64(W), H)
GAIN = image(3, RGB888, W // 2, H // 2, stride64(W // 2) * 3, H // 2)
LINEAR = image(4, RAW16, W, H, stride64(W) * 2, H)
RGBA_OUT = image(5, RGBA_F16, W, H, stride64(W) * 8, H)


def buffers(*specs):
    """Five graphic buffers; specs maps slot (1-5) to (format, w, h)."""
    table = dict(specs)
    data = b""
    for slot in range(1, 6):
        if slot in table:
            fmt, w, h = table[slot]
            data += struct.pack("<BiHH", 1, fmt, w, h)
        else:
            data += struct.pack("<BiHH", 0, 0, 0, 0)
    return data


def request(engine, api, trans=0, tmc=0, render=0, flags1=1, flags2=0, tex=(0, 0, 0),
            tex_size=(W, H), scale=1, images=(NO_IMAGE,) * 4, bufs=buffers(),
            handles=(0, 0, 0, 0, 0)):
    data = struct.pack("<BBBBB", engine, api, render, trans, tmc)
    data += struct.pack("<BB", flags1, flags2)
    data += struct.pack("<hhB", 257, 257, 0)
    data += struct.pack("<5f", 0.5, 0.5, 0.0, 1.0, 0.2)
    data += struct.pack("<9f", 1, 0, 0, 0, 1, 0, 0, 0, 1)
    data += struct.pack("<iif", 400, 3, 1.0)
    data += struct.pack("<hhb", tex_size[0], tex_size[1], scale)
    data += struct.pack("<BBB", *tex)
    for img in images:
        data += img
    data += bufs
    data += struct.pack("<5B", *handles)
    return data + bytes(range(0, 256, 3))


photo_bufs = buffers((1, (P010, W, H)), (2, (NV21, W, H)), (3, (RGB888, W // 2, H // 2)))
p010_bufs = buffers((1, (P010, W, H)), (2, (P010, W, H)), (4, (RAW16, W, H)))
bitmap = (image(0, 0, W, H, W * 4, H), image(0, 0, W, H, W * 4, H),
          image(0, 0, W // 2, H // 2, W * 2, H // 2), NO_IMAGE)

seeds = {
    "photo_cvtm": request(0, 0, images=(P010_IN, NV21_OUT, GAIN, NO_IMAGE), bufs=photo_bufs,
                          handles=(1, 2, 3, 0, 0)),
    "photo_aitm": request(0, 0, tmc=1, images=(P010_IN, NV21_OUT, GAIN, NO_IMAGE),
                          bufs=photo_bufs, handles=(1, 2, 3, 0, 0)),
    "photo_lightup": request(0, 0, flags1=1 | 2, images=(P010_IN, P010_OUT, NO_IMAGE, LINEAR),
                             bufs=p010_bufs, handles=(1, 2, 0, 4, 0)),
    "photo_srcfinal": request(0, 0, trans=4, images=(P010_IN, NV21_OUT, GAIN, NO_IMAGE),
                              bufs=photo_bufs, handles=(1, 2, 3, 0, 0)),
    "photo_uptransform": request(0, 0, trans=1, images=(P010_IN, P010_OUT, NO_IMAGE, NO_IMAGE),
                                 bufs=p010_bufs, handles=(1, 2, 0, 0, 0)),
    "gl_photo": request(1, 0, scale=2,
                        images=(image(1, 9, W, H, stride64(W) * 2, H), NV21_OUT,
                                image(3, RGBA8888, W // 2, H // 2, stride64(W // 2) * 4, H // 2),
                                NO_IMAGE),
                        bufs=buffers((1, (P010, W, H)), (2, (NV21, W, H)),
                                     (3, (RGBA8888, W // 2, H // 2)))),
    "preview": request(2, 1, render=1, tex=(1, 2, 3)),
    "gallery_bitmap": request(3, 2, images=bitmap),
    "gallery_aitm_bitmap": request(3, 2, tmc=1, images=bitmap),
    "gallery_textures": request(4, 2, render=1, tex=(1, 2, 3), scale=2),
    "algo_cvtm_hdr2sdr": request(5, 3, images=(P010_IN, P010_OUT, NO_IMAGE, NO_IMAGE),
                                 bufs=p010_bufs, handles=(1, 2, 0, 0, 0)),
    "algo_cvtm_sdr2hdr": request(5, 3, trans=1, images=(P010_IN, P010_OUT, NO_IMAGE, NO_IMAGE),
                                 bufs=p010_bufs, handles=(1, 2, 0, 0, 0)),
    "algo_aitm_hdr2sdr": request(5, 3, tmc=1, images=(P010_IN, P010_OUT, NO_IMAGE, NO_IMAGE),
                                 bufs=p010_bufs, handles=(1, 2, 0, 0, 0)),
    "algo_aitm_sdr2hdr": request(5, 3, trans=1, tmc=1,
                                 images=(P010_IN, P010_OUT, NO_IMAGE, NO_IMAGE),
                                 bufs=p010_bufs, handles=(1, 2, 0, 0, 0)),
    "yuv2rgb": request(6, 4, trans=2, images=(P010_IN, RGBA_OUT, NO_IMAGE, NO_IMAGE),
                       bufs=buffers((1, (P010, W, H)), (5, (RGBA_F16, W, H))),
                       handles=(1, 0, 0, 0, 5)),
    "rgb2yuv": request(6, 4, trans=3, images=(NO_IMAGE, P010_OUT, NO_IMAGE, NO_IMAGE),
                       bufs=buffers((2, (P010, W, H)), (5, (RGBA_F16, W, H))),
                       handles=(0, 2, 0, 0, 5)),
}

corpus_writer.replace("process_image", seeds, keep=lambda name: name.startswith("found_"))
