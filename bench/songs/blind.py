#!/usr/bin/env python3
"""Blinded copies of songs with a known melody part, so that only the notes
can tell the tune: every track name becomes "Track N", the tracks after the
first are put in another order and each track's channels move to channels of
its own (never the drums' channel 10). Writes the copies and a melody.json for them.

    blind.py SONGS_DIR OUT_DIR [SEED]

SONGS_DIR holds NNN.mid files and a melody.json naming each file's melody
track (1-based) and channel (1-16)."""
import json
import os
import random
import struct
import sys


def chunks(data):
    pos = 0
    while pos + 8 <= len(data):
        tag, length = data[pos:pos + 4], struct.unpack('>I', data[pos + 4:pos + 8])[0]
        yield tag, data[pos + 8:pos + 8 + length]
        pos += 8 + length


def varlen(data, pos):
    value = 0
    while True:
        b = data[pos]
        pos += 1
        value = (value << 7) | (b & 0x7F)
        if b < 0x80:
            return value, pos


def encodevarlen(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def rewrite(track, number, channelmap):
    """The track with its names replaced and its channels mapped."""
    out = bytearray()
    pos = 0
    status = 0
    while pos < len(track):
        delta, pos = varlen(track, pos)
        out += encodevarlen(delta)
        first = track[pos]
        if first >= 0x80:
            status = first
            pos += 1
            running = False
        else:
            running = True
        if status == 0xFF:
            kind = track[pos]
            length, p = varlen(track, pos + 1)
            body = track[p:p + length]
            if kind in (3, 4):
                body = ('Track %d' % number).encode()
            out += bytes([0xFF, kind]) + encodevarlen(len(body)) + body
            pos = p + length
        elif status in (0xF0, 0xF7):
            length, p = varlen(track, pos)
            out += bytes([status]) + track[pos:p + length]
            pos = p + length
        else:
            size = 1 if 0xC0 <= status < 0xE0 else 2
            mapped = (status & 0xF0) | channelmap[status & 0x0F]
            out += bytes([mapped]) + track[pos:pos + size]
            pos += size
    return bytes(out)


def main():
    src, dst = sys.argv[1], sys.argv[2]
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    os.makedirs(dst, exist_ok=True)
    known = json.load(open(os.path.join(src, 'melody.json')))
    blinded = {}
    for name, entry in sorted(known.items()):
        data = open(os.path.join(src, name), 'rb').read()
        parts = list(chunks(data))
        header, tracks = parts[0][1], [body for tag, body in parts[1:] if tag == b'MTrk']
        # The first track (tempo, names) stays first; the others are shuffled.
        order = [0] + rng.sample(range(1, len(tracks)), len(tracks) - 1)
        # Each track's channels move to channels of its own.
        free = rng.sample([c for c in range(16) if c != 9], 15)
        maps = []
        for old in range(len(tracks)):
            channelmap = {c: free[(old + c) % 15] for c in range(16)}
            channelmap[9] = 9
            maps.append(channelmap)
        out = bytearray(b'MThd' + struct.pack('>I', len(header)) + header)
        for newindex, old in enumerate(order):
            body = rewrite(tracks[old], newindex + 1, maps[old])
            out += b'MTrk' + struct.pack('>I', len(body)) + body
        newname = 'blind%s' % name
        open(os.path.join(dst, newname), 'wb').write(out)
        melody = dict(entry)
        melody['track'] = order.index(entry['track'] - 1) + 1
        melody['channel'] = maps[entry['track'] - 1][entry['channel'] - 1] + 1
        blinded[newname] = melody
    json.dump(blinded, open(os.path.join(dst, 'melody.json'), 'w'), indent=0)


if __name__ == '__main__':
    main()
