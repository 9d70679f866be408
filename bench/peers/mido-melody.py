"""Extracts the melody of one channel as an RTTTL ringtone with mido.

The same rules as cantorix, for comparison on the generated files: the
first track that plays the channel (or that plays several channels), notes
and gaps quantised to 32nd notes, legato and chords as cantorix handles
them. cantorix decides a track's channel from the track's first 1024 bytes;
here all channel messages of the track count, which agrees on files whose
tracks keep to one channel each, as the generated ones do.

    /usr/bin/python3 mido-melody.py [-channel N] file.mid
"""
import sys

import mido

DURATIONS = [(1, False, 32), (1, True, 48), (2, False, 16), (2, True, 24), (4, False, 8), (4, True, 12),
             (8, False, 4), (8, True, 6), (16, False, 2), (16, True, 3), (32, False, 1), (32, True, 1)]
PITCHES = ["c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b"]
TIMELIMIT = 0x3FFFFFFF


def nearest(length):
    best = DURATIONS[0]
    for d in DURATIONS:
        if abs(length - d[2]) < abs(length - best[2]):
            best = d
    return best


class Melody:
    def __init__(self, channel, division, out):
        self.channel, self.division, self.out = channel, division, out
        self.name, self.bpm = "cantorix", 120
        self.headerwritten, self.notestart, self.note, self.written, self.stale = False, -1, -1, 0, 0
        self.separator, self.ticks = ":", 0

    def now(self):
        u = self.division
        return min((self.ticks * 8 + u // 2) // u, TIMELIMIT)

    def item(self, text):
        self.out.append(self.separator + text)
        self.separator = ","

    def pause(self, length):
        c = 32
        while length > 0:
            if c > length:
                c //= 2
                continue
            self.item("p" if 32 // c == 4 else "%dp" % (32 // c))
            length -= c
            self.written += c

    def writenote(self, note, length):
        number, dotted, d = nearest(length)
        text = "%d%s%s" % (number, PITCHES[note % 12], "." if dotted else "")
        self.written += d
        if note // 12 != 5:
            text += "%d" % (note // 12)
        self.item(text)

    def endnote(self):
        length = self.now() - self.notestart
        self.notestart = -1
        if length > 0:
            self.writenote(self.note, length)

    def noteon(self, note):
        if not self.headerwritten:
            self.headerwritten = True
            self.out.append("%s:d=4,o=5,b=%d" % (self.name, self.bpm))
            self.separator = ":"
        now = self.now()
        if self.notestart >= 0 and now > self.notestart:
            if note == self.note and self.stale < 32767:
                self.stale += 1
            self.endnote()
        if self.notestart < 0:
            self.pause(now - self.written)
        elif self.note < note:
            self.noteoff(self.note)
        if note != self.note:
            self.stale = 0
        self.notestart = self.written
        self.note = note

    def noteoff(self, note):
        if self.notestart < 0 or note != self.note:
            return
        if self.stale > 0:
            self.stale -= 1
            return
        self.endnote()


def main():
    args = sys.argv[1:]
    channel = 0
    if len(args) == 3 and args[0] == "-channel":
        channel = int(args[1]) - 1
        args = args[2:]
    midi = mido.MidiFile(args[0])
    if midi.ticks_per_beat <= 0:
        sys.exit("%s: SMPTE or zero division" % args[0])
    out = []
    melody = Melody(channel, midi.ticks_per_beat, out)
    for index, track in enumerate(midi.tracks):
        channels = {m.channel for m in track if hasattr(m, "channel")}
        # Once the melody has begun, no other track is read.
        if melody.headerwritten or not (channels == {channel} or len(channels) > 1):
            continue
        melody.ticks = 0
        for message in track:
            melody.ticks += message.time
            if message.type == "track_name" and index == 0:
                name = message.name[:10].split(":")[0].split("\0")[0]
                melody.name = name
            elif message.type == "set_tempo" and message.tempo > 0:
                melody.bpm = (60000000 // message.tempo) & 0xFFFF
                if melody.bpm >= 0x8000:
                    melody.bpm -= 0x10000
            elif message.type in ("note_on", "note_off") and message.channel == channel:
                if message.type == "note_on" and message.velocity > 0:
                    melody.noteon(message.note)
                else:
                    melody.noteoff(message.note)
    sys.stdout.write("".join(out))


if __name__ == "__main__":
    main()
