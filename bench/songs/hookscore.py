#!/usr/bin/env python3
"""How often -hook opens the ringtone with the notes that open the chorus.

    hookscore.py CANTORIX SONGS_DIR [FIRST LAST] [-structure FILE] [-v] [-- OPTION...]

SONGS_DIR holds MIDI files NNN.mid (or any name with the song's number in
it), a melody.json naming each file's melody track (1-based) and channel
(1-16), and a structure.txt with a line per song: its number, its tempo and
its form as letters with lengths in bars of four beats (upper case: sections
with a melody; the same letter is the same tune returning), counted from the
bar of the melody's first note. The chorus is the letter whose sections fill
most of the song (on a tie any of them).

For each song with a number from FIRST to LAST (default all), the ringtone of
the melody part (-track T -channel C -top and the OPTIONs) is written whole
and with -hook. The -hook ringtone opens with the chorus when its first
eight notes are the eight notes of the whole ringtone that begin at one of
the chorus's sections (its first note at most a 32nd before the section's
first bar). The same test of the whole ringtone, which starts at the tune's
beginning, is the baseline. Prints both counts; -v lists the songs missed,
with the bar -hook started at and the bars the chorus begins at."""
import json
import os
import re
import subprocess
import sys

from melodyscore import CLASSES, NOTE, run

COMPARED = 8  # notes that must agree
BAR = 32  # 32nds in a bar of four beats


def items(text):
    """The (MIDI note or None for a rest, length in 32nds) of an RTTTL text."""
    try:
        _, defaults, body = text.strip().split(':', 2)
    except ValueError:
        return []
    duration, octave = 4, 6
    for field in defaults.split(','):
        key, _, value = field.strip().partition('=')
        if key == 'd':
            duration = int(value)
        elif key == 'o':
            octave = int(value)
    out = []
    for item in body.split(','):
        m = NOTE.match(item.strip())
        if not m:
            continue
        length = 32 // (int(m.group(1)) if m.group(1) else duration)
        if m.group(4) or m.group(6):
            length = length * 3 // 2
        if m.group(2) == 'p':
            out.append((None, length))
        else:
            o = int(m.group(5)) if m.group(5) else octave
            out.append((CLASSES[m.group(2)] + (1 if m.group(3) else 0) + 12 * o, length))
    return out


def notes(text):
    """The (start in 32nds, MIDI note) of every note of an RTTTL text."""
    time, out = 0, []
    for pitch, length in items(text):
        if pitch is not None:
            out.append((time, pitch))
        time += length
    return out


def chorusbars(form):
    """The bars (0 for the bar of the first sung note) where the chorus begins."""
    sections = [(letter, int(bars)) for letter, bars in re.findall(r'([A-Za-z])(\d+)', form)]
    filled = {}
    for letter, bars in sections:
        if letter.isupper():
            filled[letter] = filled.get(letter, 0) + bars
    if not filled:
        return []
    most = max(filled.values())
    choruses = {letter for letter, total in filled.items() if total == most}
    before = 0
    for letter, bars in sections:
        if letter.isupper():
            break
        before += bars
    out, bar = [], -before
    for letter, bars in sections:
        if letter in choruses:
            out.append(bar)
        bar += bars
    return out


def opens(ringtone, whole, bars):
    """Whether `ringtone` begins with the notes of `whole` at one of the bars."""
    if not ringtone or not whole:
        return False
    first = whole[0][0]
    wanted = [p for _, p in ringtone[:COMPARED]]
    for bar in bars:
        start = first + bar * BAR
        at = next((i for i, (t, _) in enumerate(whole) if t >= start - 1), None)
        if at is not None and [p for _, p in whole[at:at + len(wanted)]] == wanted:
            return True
    return False


def startbar(ringtone, whole):
    """The bar (0 for the first sung note's) where the whole ringtone first has
    the notes `ringtone` opens with; None when it has them nowhere."""
    wanted = [p for _, p in ringtone[:COMPARED]]
    pitches = [p for _, p in whole]
    for i in range(len(whole)):
        if wanted and pitches[i:i + len(wanted)] == wanted:
            return round((whole[i][0] - whole[0][0]) / BAR, 2)
    return None


def main():
    args = sys.argv[1:]
    options = args[args.index('--') + 1:] if '--' in args else []
    args = args[:args.index('--')] if '--' in args else args
    verbose = '-v' in args
    args = [a for a in args if a != '-v']
    structure = None
    if '-structure' in args:
        at = args.index('-structure')
        structure = args[at + 1]
        del args[at:at + 2]
    program, folder = args[0], args[1]
    first, last = (int(args[2]), int(args[3])) if len(args) >= 4 else (0, 10**9)
    forms = {}
    for line in open(structure or os.path.join(folder, 'structure.txt')):
        words = line.split()
        if len(words) >= 3:
            forms[int(words[0])] = words[2]
    known = json.load(open(os.path.join(folder, 'melody.json')))
    songs = hooked = baseline = 0
    for name, entry in sorted(known.items()):
        number = int(re.search(r'\d+', name).group(0))
        if not first <= number <= last or number not in forms:
            continue
        path = os.path.join(folder, name)
        part = ['-track', str(entry['track']), '-channel', str(entry['channel']), '-top'] + options
        whole = notes(run(program, part + [path])[0])
        hook = notes(run(program, part + ['-hook', path])[0])
        bars = chorusbars(forms[number])
        songs += 1
        hit = opens(hook, whole, bars)
        hooked += hit
        baseline += opens(whole, whole, bars)
        if verbose and not hit:
            print('%s: -hook at bar %s, chorus at %s' % (name, startbar(hook, whole), bars))
    print('-hook opens with the chorus: %d of %d' % (hooked, songs))
    print('the beginning does:          %d of %d' % (baseline, songs))


if __name__ == '__main__':
    main()
