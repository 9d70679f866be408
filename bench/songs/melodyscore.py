#!/usr/bin/env python3
"""How often the program takes the melody part, and keeps its notes.

    melodyscore.py CANTORIX SONGS_DIR [-v]

SONGS_DIR holds MIDI files and a melody.json naming each file's melody track
(1-based), channel (1-16) and the MIDI notes of its first 40 notes (the
highest where two start together). Prints two figures: the files where
`-auto` takes that part, and the files whose ringtone of that part (named
with -track/-channel, chords reduced to their top note, every note kept)
opens with those notes, none lost and none added."""
import json
import os
import re
import subprocess
import sys

NOTE = re.compile(r'^(\d*)([a-gp])(#?)(\.?)(\d*)(\.?)$')
CLASSES = {'c': 0, 'd': 2, 'e': 4, 'f': 5, 'g': 7, 'a': 9, 'b': 11}


def pitches(text):
    """The MIDI notes of an RTTTL text, rests left out."""
    try:
        _, defaults, items = text.strip().split(':', 2)
    except ValueError:
        return []
    octave = 6
    for field in defaults.split(','):
        if field.strip().startswith('o='):
            octave = int(field.strip()[2:])
    out = []
    for item in items.split(','):
        m = NOTE.match(item.strip())
        if not m or m.group(2) == 'p':
            continue
        o = int(m.group(5)) if m.group(5) else octave
        out.append(CLASSES[m.group(2)] + (1 if m.group(3) else 0) + 12 * o)
    return out


def run(program, args):
    done = subprocess.run([program] + args, capture_output=True, timeout=60)
    return done.stdout.decode('latin-1'), done.stderr.decode('latin-1')


def main():
    program, folder = sys.argv[1], sys.argv[2]
    verbose = '-v' in sys.argv[3:]
    keep = [] if '-nokeep' in sys.argv[3:] else ['-keep']
    known = json.load(open(os.path.join(folder, 'melody.json')))
    chosen = kept = 0
    for name, entry in sorted(known.items()):
        path = os.path.join(folder, name)
        _, err = run(program, ['-auto', path, '/dev/null'])
        m = re.search(r'melody: track (\d+).*, channel (\d+)', err)
        got = (int(m.group(1)), int(m.group(2))) if m else None
        right = got == (entry['track'], entry['channel'])
        chosen += right
        want = entry['first_pitches']
        out, _ = run(program, ['-track', str(entry['track']), '-channel', str(entry['channel']), '-top'] + keep +
                     ['-notes', str(len(want)), path])
        notes = pitches(out)
        same = notes == want
        kept += same
        if verbose and not (right and same):
            print('%s: chose %s want %s; notes %s' % (name, got, (entry['track'], entry['channel']),
                                                    'same' if same else 'differ at %d' % next(
                                                        (i for i, (a, b) in enumerate(zip(notes, want)) if a != b),
                                                        min(len(notes), len(want)))))
    print('melody part chosen: %d of %d' % (chosen, len(known)))
    print('first notes kept:   %d of %d' % (kept, len(known)))


if __name__ == '__main__':
    main()
