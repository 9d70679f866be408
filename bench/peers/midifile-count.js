// Parses a Standard MIDI File with the npm package midi-file (every event of
// every track becomes an object) and prints the number of events.
//   node midifile-count.js file.mid
'use strict';
const fs = require('fs');
const { parseMidi } = require('midi-file');

const parsed = parseMidi(fs.readFileSync(process.argv[2]));
let events = 0;
for (const track of parsed.tracks) events += track.length;
console.log(`${events} events`);
