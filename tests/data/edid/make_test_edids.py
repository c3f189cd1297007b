#!/usr/bin/env python3
"""Writes the test EDIDs of this folder as hexadecimal text (16 values a line).

Each image is composed here field by field from VESA E-EDID 1.3 and CTA-861-G/H (HDMI 1.4b
and 2.1 for the HDMI blocks), so every byte says what it is. Run it from anywhere:
    python3 tests/data/edid/make_test_edids.py
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def checksum(block):
    return (256 - sum(block[:127]) % 256) % 256


def manufacturer(letters):
    code = 0
    for c in letters:
        code = (code << 5) | (ord(c) - ord('A') + 1)
    return [code >> 8, code & 0xFF]


def dtd(clock_khz, h, v, hpos=True, vpos=True, interlaced=False, size_mm=(0, 0)):
    """h and v: active, front porch, sync width, back porch (v per field)."""
    ha, hf, hs, hb = h
    va, vf, vs, vb = v
    hbl, vbl = hf + hs + hb, vf + vs + vb
    c = clock_khz // 10
    flags = (0x80 if interlaced else 0) | 0x18 | (0x04 if vpos else 0) | (0x02 if hpos else 0)
    return [c & 0xFF, c >> 8, ha & 0xFF, hbl & 0xFF, ((ha >> 8) << 4) | (hbl >> 8),
            va & 0xFF, vbl & 0xFF, ((va >> 8) << 4) | (vbl >> 8), hf & 0xFF, hs & 0xFF,
            ((vf & 0x0F) << 4) | (vs & 0x0F),
            ((hf >> 8) << 6) | ((hs >> 8) << 4) | ((vf >> 4) << 2) | (vs >> 4),
            size_mm[0] & 0xFF, size_mm[1] & 0xFF, ((size_mm[0] >> 8) << 4) | (size_mm[1] >> 8),
            0, 0, flags]


def text(tag, s):
    data = list(s.encode('ascii'))
    if len(data) < 13:
        data += [0x0A] + [0x20] * (12 - len(data))
    return [0, 0, 0, tag, 0] + data


def range_limits(vmin, vmax, hmin, hmax, clock_mhz, support=0x00):
    return [0, 0, 0, 0xFD, 0, vmin, vmax, hmin, hmax, clock_mhz // 10, support,
            0x0A, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20]


def chromaticity(r, g, b, w):
    """CIE x, y of red, green, blue and white, 10 bits each."""
    v = [round(c * 1024) for xy in (r, g, b, w) for c in xy]
    lo = lambda a, b: ((v[a] & 3) << 2) | (v[b] & 3)
    return [(lo(0, 1) << 4) | lo(2, 3), (lo(4, 5) << 4) | lo(6, 7)] + [x >> 2 for x in v]


def base_block(mfg, product, serial, week, year, size_cm, features, chroma, established,
               standard, descriptors, extensions):
    b = [0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00]
    b += manufacturer(mfg) + [product & 0xFF, product >> 8]
    b += [(serial >> s) & 0xFF for s in (0, 8, 16, 24)]
    b += [week, year - 1990, 1, 3]          # E-EDID 1.3
    b += [0x80] + list(size_cm) + [120]      # digital input; size; gamma 2.2
    b += [features] + chroma + established
    st = [x for pair in standard for x in pair]
    b += st + [0x01] * (16 - len(st))        # unused standard timing slots are 01 01
    for d in descriptors:
        assert len(d) == 18
        b += d
    b += [extensions, 0]
    assert len(b) == 128
    b[127] = checksum(b)
    return b


def block(tag, payload):
    assert len(payload) <= 31
    return [(tag << 5) | len(payload)] + payload


def ext_block(ext_tag, payload):
    return block(7, [ext_tag] + payload)


def sad(code, channels, rates_khz, byte3):
    bits = {32: 0, 44.1: 1, 48: 2, 88.2: 3, 96: 4, 176.4: 5, 192: 6}
    return [(code << 3) | (channels - 1), sum(1 << bits[r] for r in rates_khz), byte3]


def cta_block(flags, blocks, dtds):
    body = [x for b in blocks for x in b]
    e = [0x02, 0x03, 4 + len(body), flags] + body
    for d in dtds:
        e += d
    assert len(e) <= 127, len(e)
    e += [0] * (127 - len(e))
    e.append(checksum(e + [0]))
    return e


ALL_RATES = [32, 44.1, 48, 88.2, 96, 176.4, 192]
WIDE_GAMUT = chromaticity((0.680, 0.310), (0.265, 0.690), (0.150, 0.060), (0.3127, 0.3290))
TV_GAMUT = chromaticity((0.640, 0.340), (0.300, 0.600), (0.150, 0.060), (0.3127, 0.3290))

# Timings (CTA-861 VICs and VESA DMT), clock kHz and h/v active, front, sync, back.
T2160P60 = (594000, (3840, 176, 88, 296), (2160, 8, 10, 72))
T1080P60 = (148500, (1920, 88, 44, 148), (1080, 4, 5, 36))
T1080I60 = (74250, (1920, 88, 44, 148), (540, 2, 5, 15))
T720P60 = (74250, (1280, 110, 40, 220), (720, 5, 5, 20))
T720P50 = (74250, (1280, 440, 40, 220), (720, 5, 5, 20))
T1680X1050 = (146250, (1680, 104, 176, 280), (1050, 3, 6, 30))


def hdmi_vsdb(address, tail):
    return block(3, [0x03, 0x0C, 0x00, address >> 8, address & 0xFF] + tail)


def tv_4k_hdr():
    """A 4K HDR TV: HDMI VSDB with latencies, HF-VSDB at 600 MHz, colorimetry, HDR static
    metadata, video capability and a YCbCr 4:2:0 capability map."""
    base = base_block('BTE', 0x4B01, 20241, 12, 2021, (121, 68), 0x0A, TV_GAMUT,
                      [0x21, 0x08, 0x00], [(0x81, 0xC0), (0xD1, 0xC0)],
                      [dtd(*T2160P60, size_mm=(1210, 680)),
                       dtd(*T1080P60, size_mm=(1210, 680)),
                       range_limits(24, 75, 15, 136, 600),
                       text(0xFC, 'TEST 4K TV')], 1)
    vics = [97, 96, 95, 94, 93, 16, 31, 4, 19, 3, 18, 1, 102, 101, 100, 99, 98]
    blocks = [
        block(2, vics),
        block(1, sad(1, 2, [32, 44.1, 48], 0x07) + sad(2, 6, [32, 44.1, 48], 80) +
              sad(10, 6, [32, 44.1, 48], 0x00)),
        block(4, [0x0F, 0x00, 0x00]),                     # FL/FR, LFE1, FC, BL/BR
        # HDMI: 1.0.0.0; DC_36, DC_30, DC_Y444; 340 MHz; latency fields and HDMI_Video
        # present; latencies 20 and 20 ms; no 3D, no HDMI VICs.
        hdmi_vsdb(0x1000, [0x38, 68, 0xA0, 11, 11, 0x00, 0x00]),
        # HDMI Forum: version 1, 600 MHz, SCDC_Present and LTE_340Mcsc_scramble,
        # DC_36bit_420 and DC_30bit_420.
        block(3, [0xD8, 0x5D, 0xC4, 1, 120, 0x88, 0x03]),
        ext_block(5, [0xC3, 0x80]),                        # xvYCC601/709, BT2020YCC/RGB; DCI-P3
        ext_block(6, [0x0D, 0x01, 0x78, 0x50, 0x40]),      # SDR, PQ, HLG; type 1; luminance
        ext_block(0, [0xCF]),                              # QY, QS; S_IT 3, S_CE 3
        ext_block(15, [0x03, 0x30]),                       # 4:2:0 also: SVDs 0, 1, 12, 13
    ]
    return base + cta_block(0xF1, blocks, [dtd(*T720P60, size_mm=(1210, 680))])


def tv_1080p_hdmi():
    """An older 1080p TV: an HDMI VSDB (165 MHz) and nothing from HDMI 2.0."""
    base = base_block('BTE', 0x1080, 7, 40, 2010, (89, 50), 0x0A, TV_GAMUT,
                      [0x21, 0x08, 0x00], [(0x81, 0xC0)],
                      [dtd(*T1080P60, size_mm=(885, 498)),
                       dtd(*T720P60, size_mm=(885, 498)),
                       range_limits(23, 61, 15, 68, 150),
                       text(0xFC, 'OLD HD TV')], 1)
    blocks = [
        block(2, [0x90, 31, 4, 19, 5, 20, 3, 18, 1, 32, 34]),
        block(1, sad(1, 2, [32, 44.1, 48], 0x07)),
        block(4, [0x01, 0x00, 0x00]),
        hdmi_vsdb(0x2000, [0x00, 33]),                     # 2.0.0.0, no deep colour, 165 MHz
        ext_block(0, [0xCA]),                              # QY, QS; S_IT 2, S_CE 2
    ]
    return base + cta_block(0xF0, blocks,
                            [dtd(*T1080I60, interlaced=True, size_mm=(885, 498)),
                             dtd(*T720P50, size_mm=(885, 498))])


def monitor_dvi():
    """A DVI monitor: one 128-byte block, no extension."""
    return base_block('BTE', 0x0DF1, 0x01020304, 20, 2008, (47, 30), 0x0A, WIDE_GAMUT,
                      [0x21, 0x08, 0x00], [(0x81, 0x80), (0x95, 0x00), (0xB3, 0x00)],
                      [dtd(*T1680X1050, hpos=False, vpos=True, size_mm=(474, 296)),
                       range_limits(56, 76, 30, 83, 150),
                       text(0xFC, 'DVI MONITOR'),
                       text(0xFF, 'A1B2C3')], 0)


def avr_audio():
    """An AV receiver: LPCM 7.1 and the compressed and lossless codecs, 7.1 speakers."""
    base = base_block('BTE', 0xA7A1, 0, 8, 2019, (0, 0), 0x0A, TV_GAMUT,
                      [0x21, 0x08, 0x00], [(0x81, 0xC0)],
                      [dtd(*T1080P60),
                       range_limits(23, 61, 15, 68, 300),
                       text(0xFC, 'TEST AVR'),
                       text(0xFF, 'AVR-0099')], 1)
    sads = (sad(1, 8, ALL_RATES, 0x07) +                   # LPCM 7.1, 16/20/24 bit
            sad(2, 6, [32, 44.1, 48], 80) +                 # AC-3 5.1, 640 kb/s
            sad(7, 6, [44.1, 48], 192) +                    # DTS 5.1, 1536 kb/s
            sad(10, 8, [32, 44.1, 48], 0x01) +              # E-AC-3 7.1, joint object coding
            sad(11, 8, [44.1, 48, 88.2, 96, 176.4, 192], 0x03) +   # DTS-HD
            sad(12, 8, [48, 96, 192], 0x01) +               # MAT (Dolby TrueHD, Atmos)
            sad(9, 6, [44.1], 0x00))                        # DSD (One Bit Audio)
    blocks = [
        block(2, [16, 4, 31, 19, 95, 94, 93, 3, 1, 5, 20, 32, 33, 34]),
        block(1, sads),
        block(4, [0x4F, 0x00, 0x00]),                      # FL/FR, LFE1, FC, BL/BR, RLC/RRC
        hdmi_vsdb(0x1000, [0xB8, 60]),                      # AI, DC_36/30, DC_Y444; 300 MHz
        ext_block(0, [0xCF]),                               # QY, QS; S_IT 3, S_CE 3
    ]
    return base + cta_block(0xF1, blocks, [])


def vendor_blocks():
    """Vendor and unknown blocks: Dolby Vision and HDR10+ video blocks, a vendor block of
    another OUI, a block with the reserved tag 0 and one with an unassigned extended tag."""
    base = base_block('BTE', 0x7E57, 1, 1, 2022, (0, 0), 0x0A, TV_GAMUT,
                      [0x21, 0x08, 0x00], [(0x81, 0xC0)],
                      [dtd(*T1080P60),
                       range_limits(23, 61, 15, 68, 300),
                       text(0xFC, 'VENDOR TEST'),
                       text(0xFE, 'blocks')], 1)
    blocks = [
        block(2, [16, 4, 95, 3, 1]),
        block(1, sad(1, 2, [32, 44.1, 48], 0x07)),
        block(4, [0x01, 0x00, 0x00]),
        hdmi_vsdb(0x1000, [0x00, 60]),
        # Dolby Vision, version 2: 12-bit, YUV 4:2:2, global dimming, luminance and colour.
        ext_block(1, [0x46, 0xD0, 0x00, 0x44, 0x4F, 0x89, 0x56, 0xA2, 0x53, 0x74]),
        ext_block(1, [0x8B, 0x84, 0x90, 0x01]),            # HDR10+, application version 1
        block(3, [0x44, 0x33, 0x22, 0x10, 0x20]),          # OUI 22-33-44, two bytes
        block(0, [0xAA, 0xBB, 0xCC]),                      # tag 0 (reserved)
        ext_block(0x30, [0x01, 0x02, 0x03]),               # extended tag 48 (unassigned)
        ext_block(6, [0x05, 0x01]),                        # SDR, PQ; type 1
        ext_block(0, [0xCF]),                              # QY, QS; S_IT 3, S_CE 3
    ]
    return base + cta_block(0xF1, blocks, [])


IMAGES = {
    'tv-4k-hdr.hex': tv_4k_hdr,
    'tv-1080p-hdmi.hex': tv_1080p_hdmi,
    'monitor-dvi-128.hex': monitor_dvi,
    'avr-audio.hex': avr_audio,
    'vendor-blocks.hex': vendor_blocks,
}

if __name__ == '__main__':
    for name, make in IMAGES.items():
        data = make()
        assert len(data) in (128, 256)
        for start in range(0, len(data), 128):
            assert sum(data[start:start + 128]) % 256 == 0
        lines = [' '.join('%02X' % b for b in data[i:i + 16]) for i in range(0, len(data), 16)]
        with open(os.path.join(HERE, name), 'w') as f:
            f.write('\n'.join(lines) + '\n')
