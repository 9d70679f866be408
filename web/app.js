// The page: reads the chosen MIDI file in the browser, asks the converter
// (cantorix.js, the C++ code compiled to WebAssembly) for its parts and its
// ringtone, draws the song as a piano roll and plays the ringtone or any
// part through WebAudio. Nothing is sent anywhere.
'use strict';

(() => {
  const el = (id) => document.getElementById(id);
  const largestfile = 64 * 1024 * 1024;  // MIDI files are small; anything this big is no song

  const state = {
    converter: null,  // the WebAssembly module once loaded
    formats: null,    // {formats, extensions, default} from the converter
    file: null,       // {name, bytes}
    song: null,       // the survey, its parts and its clock (see readsong)
    output: null,     // {text, bytes, code}
    notes: null,      // from the parser: [{frequency, start, length, at, end, note}] in ms and bytes, or null
    length: 0,        // of the whole ringtone in ms, the rests after the last note included
    bpm: 0,           // of the ringtone
    player: null,
  };

  // ---- The converter's C interface. Every call answers with JSON.

  // Copies bytes into the module's memory for the length of one call.
  function withbytes(bytes, call) {
    const m = state.converter;
    const pointer = m._malloc(Math.max(bytes.length, 1));
    if (!pointer) throw new Error('out of memory');
    try {
      m.HEAPU8.set(bytes, pointer);
      return JSON.parse(call(pointer, bytes.length));
    } finally {
      m._free(pointer);
    }
  }

  function surveyfile(file) {
    return withbytes(file.bytes, (p, n) =>
      state.converter.ccall('cantorix_survey', 'string', ['number', 'number', 'string'], [p, n, file.name]));
  }

  // The option words are joined by newlines, which no text field can hold.
  function convertfile(file, words) {
    return withbytes(file.bytes, (p, n) =>
      state.converter.ccall('cantorix_convert', 'string', ['number', 'number', 'string', 'string'],
        [p, n, file.name, words.join('\n')]));
  }

  // The format as the Format control names it; empty for the default.
  function parsetext(bytes, format) {
    return withbytes(bytes, (p, n) =>
      state.converter.ccall('cantorix_notes', 'string', ['number', 'number', 'string'], [p, n, format]));
  }

  // The notes of a ringtone text, or why it cannot be played.
  function readnotes(bytes, format) {
    let parsed;
    try {
      parsed = parsetext(bytes, format);
    } catch (error) {
      return { ok: false, problem: String(error.message || error) };
    }
    if (!parsed.ok) return parsed;
    return {
      ok: true, bpm: parsed.bpm, length: parsed.length,
      notes: parsed.notes.map((n) => ({ frequency: n[0], start: n[1], length: n[2], at: n[3], end: n[4], note: n[5] })),
    };
  }

  // The Format control lists the converter's formats; the default one stands for no -format word.
  function showformats() {
    const formats = JSON.parse(state.converter.ccall('cantorix_formats', 'string', [], []));
    state.formats = formats;
    const select = el('opt-format');
    select.textContent = '';
    for (const name of formats.formats) {
      const option = document.createElement('option');
      option.value = name === formats.default ? '' : name;
      option.textContent = (name === formats.default ? name + ' (the default)' : name) + ', ' + formats.extensions[name];
      if (name === formats.default) select.prepend(option);
      else select.appendChild(option);
    }
    select.value = '';
  }

  const formatname = () => el('opt-format').value || state.formats.default;

  // ---- Text and bytes. The converter's output is passed as UTF-8 when it is
  // valid UTF-8, otherwise byte by byte as Latin-1 characters (a track name
  // in an old 8-bit encoding), so that Download writes the very bytes.

  function textbytes(text, latin1) {
    if (!latin1) return new TextEncoder().encode(text);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    return bytes;
  }

  // For every byte offset of the text's bytes, the index in the JavaScript string.
  function byteindex(text, latin1, size) {
    if (latin1 || size === text.length) return (offset) => offset;  // one byte per character
    const map = [];
    let index = 0;
    for (const character of text) {
      const code = character.codePointAt(0);
      const size = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
      for (let k = 0; k < size; ++k) map.push(index);
      index += character.length;
    }
    map.push(index);
    return (offset) => map[Math.min(offset, map.length - 1)];
  }

  // ---- Times as the options take them: milliseconds to "m:ss.fff".

  function clocktext(ms) {
    ms = Math.max(0, Math.round(ms));
    const minutes = Math.floor(ms / 60000);
    const seconds = Math.floor(ms / 1000) % 60;
    const fraction = ms % 1000;
    const text = minutes + ':' + String(seconds).padStart(2, '0');
    return fraction === 0 ? text : text + '.' + String(fraction).padStart(3, '0').replace(/0+$/, '');
  }

  // "12", "1:30", "1:30.5": milliseconds, or null for no time.
  function parseclock(text) {
    const match = /^(?:(\d+):([0-5]\d)|(\d+))(?:\.(\d{1,3}))?$/.exec(text);
    if (!match) return null;
    const seconds = match[3] !== undefined ? Number(match[3]) : Number(match[1]) * 60 + Number(match[2]);
    return seconds * 1000 + (match[4] ? Number(match[4].padEnd(3, '0')) : 0);
  }

  // ---- The options: the same words the command line takes, in form order.

  const controls = () => Array.from(el('options').querySelectorAll('[data-word]'));

  function optionwords() {
    const words = [];
    for (const control of controls()) {
      if (control.type === 'checkbox') {
        if (control.checked) words.push(control.dataset.word);
      } else if (control.value !== '') {
        words.push(control.dataset.word, control.value);
      }
    }
    return words;
  }

  function shellword(word) {
    return /^[A-Za-z0-9_.,:=+\/-]+$/.test(word) ? word : "'" + word.replace(/'/g, "'\\''") + "'";
  }

  // ---- The song: its parts, each with a colour, and its clock.

  const palette = ['#d1495b', '#2e86ab', '#3a9e4f', '#e08e0b', '#8e5ccf', '#c2549d', '#1f9e9b', '#8a7a2f',
    '#5b6ee1', '#b5651d', '#6c8f00', '#a23b72'];

  function readsong(survey) {
    const parts = [];
    for (const track of survey.tracks) {
      for (const part of track.parts) {
        parts.push({
          key: track.number + ':' + part.channel, track: track.number, channel: part.channel,
          trackname: track.named ? track.name : '', notes: part.notes, low: part.low, high: part.high,
          programs: part.programs, colour: palette[parts.length % palette.length],
        });
      }
    }
    return { survey, parts };
  }

  // The part the options take, as the program takes it, or null.
  function melodypart() {
    const song = state.song;
    if (!song) return null;
    const survey = song.survey;
    const track = Number(el('opt-track').value) || 0;
    const channel = Number(el('opt-channel').value) || 0;
    let key = null;
    if (el('opt-auto').checked && !(track > 0 && channel > 0)) {
      key = survey.choice ? survey.choice.track + ':' + survey.choice.channel : null;
    } else if (track > 0) {
      const t = survey.tracks.find((t) => t.number === track);
      const c = channel > 0 ? channel : t ? t.first : 0;
      key = track + ':' + c;
    } else {
      const c = channel > 0 ? channel : 1;
      key = c <= 16 ? survey.picked[c - 1] + ':' + c : null;
    }
    return song.parts.find((p) => p.key === key) || null;
  }

  // ---- The list of parts: one card each, the automatic choice first.

  function partcard(value, id, title, detail) {
    const item = document.createElement('li');
    item.className = 'part';
    item.dataset.key = value;
    const radio = document.createElement('input');
    radio.type = 'radio';
    radio.name = 'part';
    radio.value = value;
    radio.id = id;
    const label = document.createElement('label');
    label.htmlFor = id;
    const swatch = document.createElement('span');
    swatch.className = 'swatch';
    const heading = document.createElement('span');
    heading.className = 'title';
    heading.textContent = title;
    const more = document.createElement('span');
    more.className = 'detail';
    more.append(...detail);
    label.append(swatch, heading, more);
    item.append(radio, label);
    return item;
  }

  function span(className, text) {
    const s = document.createElement('span');
    s.className = className;
    s.textContent = text;
    return s;
  }

  function showparts(song) {
    const list = el('parts');
    list.textContent = '';
    const choice = song.survey.choice;
    list.appendChild(partcard('auto', 'part-auto', 'Automatic choice',
      [choice ? 'track ' + choice.track + ', channel ' + choice.channel : 'no part has notes']));

    for (const part of song.parts) {
      const title = 'Track ' + part.track + (part.trackname ? ' “' + part.trackname + '”' : '') + ', channel ' + part.channel;
      const detail = [part.programs.join(', ') || 'no program', ' · ', span('notes', String(part.notes)),
        part.notes === 1 ? ' note' : ' notes'];
      if (part.notes > 0) detail.push(' · ', span('range', part.low + ' – ' + part.high));
      const card = partcard(part.key, 'part-' + part.track + '-' + part.channel, title, detail);
      card.style.setProperty('--colour', part.colour);
      if (choice && choice.track === part.track && choice.channel === part.channel) {
        card.classList.add('automatic');
        card.querySelector('.title').appendChild(span('badge', 'automatic'));
      }
      const play = document.createElement('button');
      play.type = 'button';
      play.className = 'partplay';
      play.dataset.key = part.key;
      play.textContent = '▶';
      play.setAttribute('aria-label', 'Play ' + title.toLowerCase() + ' alone');
      play.disabled = part.notes === 0;
      card.appendChild(play);
      list.appendChild(card);
    }
    const survey = song.survey;
    const parts = song.parts.length;
    el('survey-note').textContent = 'Format ' + survey.format + ', ' + survey.tracks.length +
      (survey.tracks.length === 1 ? ' track' : ' tracks') + ', ' + parts + (parts === 1 ? ' part' : ' parts') + '.' +
      (choice ? '' : ' No part has notes.');
  }

  // Checks the card that matches the options as they stand and marks the melody.
  function markpart() {
    const auto = el('opt-auto').checked;
    const value = auto && el('opt-track').value === '' && el('opt-channel').value === '' ? 'auto'
      : el('opt-track').value + ':' + el('opt-channel').value;
    for (const radio of document.querySelectorAll('input[name=part]')) radio.checked = radio.value === value;
    const melody = melodypart();
    for (const card of el('parts').children) card.classList.toggle('melody', melody !== null && card.dataset.key === melody.key);
  }

  function choosepart(value) {
    const auto = value === 'auto';
    el('opt-auto').checked = auto;
    const [track, channel] = auto ? ['', ''] : value.split(':');
    el('opt-track').value = track;
    el('opt-channel').value = channel;
  }

  // ---- The ringtone.

  function convert() {
    stop();
    const file = state.file;
    if (!file || !state.converter) return;
    const words = optionwords();
    el('command').textContent = ['cantorix'].concat(words, [file.name]).map(shellword).join(' ');
    const result = convertfile(file, words);
    state.output = { text: result.output, bytes: textbytes(result.output, result.latin1), code: result.code };
    el('messages').textContent = result.messages;
    el('damage').hidden = result.damage === '';
    el('damage').textContent = result.damage === '' ? ''
      : 'The file is damaged: the ringtone holds what was read before the damage (' + result.damage.trim() + ', ' +
        (/^error: (.*)$/m.exec(result.messages) || ['', 'see the messages'])[1] + ').';

    const parsed = result.output !== '' ? readnotes(state.output.bytes, el('opt-format').value) : null;
    state.notes = parsed && parsed.ok ? parsed.notes : null;
    state.length = parsed && parsed.ok ? parsed.length : 0;
    state.bpm = parsed && parsed.ok ? parsed.bpm : 0;
    showresult(result.output, result.latin1);

    const playable = state.notes !== null && state.notes.length > 0;
    el('play').disabled = !playable;
    el('copy').disabled = result.output === '';
    el('download').disabled = result.output === '';
    el('action-status').textContent = result.output !== ''
      ? (parsed && !parsed.ok ? 'This text cannot be played: ' + parsed.problem : '')
      : result.code !== 0 ? 'No ringtone: see the message below.' : 'No ringtone: the part has no notes.';
    markpart();
    showsection();
  }

  // The text as one text node; while a note sounds, its item is cut out
  // into a marked span (one span, not one per item: a long song has
  // hundreds of thousands).
  function showresult(text, latin1) {
    el('result').textContent = text;
    if (!state.notes) return;
    const index = byteindex(text, latin1, state.output.bytes.length);
    for (const note of state.notes) {
      note.from = index(note.at);
      note.to = index(note.end);
    }
  }

  function mark(item) {
    const pre = el('result');
    const text = state.output ? state.output.text : '';
    const note = item === null || !state.notes ? null : state.notes[item];
    if (!note || note.to <= note.from || note.to > text.length) {
      pre.textContent = text;
      return;
    }
    const span = document.createElement('span');
    span.className = 'playing';
    span.dataset.item = String(item);
    span.textContent = text.slice(note.from, note.to);
    pre.replaceChildren(text.slice(0, note.from), span, text.slice(note.to));
    // The box scrolls (not the page) to keep the sounding item in sight.
    const top = span.offsetTop;
    if (top < pre.scrollTop || top + span.offsetHeight > pre.scrollTop + pre.clientHeight)
      pre.scrollTop = top - pre.clientHeight / 3;
  }

  // ---- The player: one square-wave oscillator whose pitch and loudness
  // follow the notes, with short ramps so that repeated notes stay apart.
  // Rests are the gaps between the notes. It plays the ringtone or one
  // part; `what.marks` says whether to mark the items of the ringtone text.

  const ramp = 0.004;  // seconds
  const loudness = 0.12;

  function startplayer(notes, length, what) {
    stop();
    const Context = window.AudioContext || window.webkitAudioContext;
    const context = new Context();
    const oscillator = context.createOscillator();
    const gain = context.createGain();
    oscillator.type = 'square';
    gain.gain.value = 0;
    oscillator.connect(gain).connect(context.destination);

    const begin = context.currentTime + 0.05;
    let end = begin + length / 1000;
    for (const note of notes) {
      const from = begin + note.start / 1000;
      const to = from + note.length / 1000;
      end = Math.max(end, to);
      const fade = Math.min(ramp, (to - from) / 4);
      oscillator.frequency.setValueAtTime(note.frequency, from);
      gain.gain.setValueAtTime(0, from);
      gain.gain.linearRampToValueAtTime(loudness, from + fade);
      gain.gain.setValueAtTime(loudness, to - fade);
      gain.gain.linearRampToValueAtTime(0, to);
    }
    oscillator.start(begin);
    oscillator.stop(end + 0.05);

    let current = -1;
    let marked = null;
    const timer = setInterval(() => {
      const now = (context.currentTime - begin) * 1000;
      while (current + 1 < notes.length && notes[current + 1].start <= now) ++current;
      if (context.currentTime >= end) {
        stop();
        el('action-status').textContent = 'Played to the end.';
        return;
      }
      if (!what.marks) return;
      const sounding = current >= 0 && now < notes[current].start + notes[current].length ? current : null;
      if (sounding !== marked) mark(marked = sounding);
    }, 25);
    state.player = { context, timer, what };
    what.started();
  }

  function play() {
    if (!state.notes) return;
    startplayer(state.notes, state.length, {
      marks: true,
      started() {
        // The marking of each note is no news to a screen reader.
        el('result').setAttribute('aria-live', 'off');
        el('play').disabled = true;
        el('stop').disabled = false;
        el('stop').focus();
        el('action-status').textContent = 'Playing.';
      },
      stopped() {
        mark(null);
        el('result').setAttribute('aria-live', 'polite');
        const focused = document.activeElement === el('stop');
        el('stop').disabled = true;
        el('play').disabled = !state.notes;
        if (focused) el('play').focus();
      },
    });
  }

  // One part alone, its chords reduced to the top note, in the chosen section.
  function playpart(button) {
    const part = state.song.parts.find((p) => p.key === button.dataset.key);
    if (state.player && state.player.what.button === button) {
      stop();
      return;
    }
    const words = ['-track', String(part.track), '-channel', String(part.channel), '-top', '-format', 'rtttl'];
    for (const id of ['opt-start', 'opt-length']) if (el(id).value !== '') words.push(el(id).dataset.word, el(id).value);
    const result = convertfile(state.file, words);
    const parsed = result.output !== '' ? readnotes(textbytes(result.output, result.latin1), 'rtttl') : null;
    if (!parsed || !parsed.ok || parsed.notes.length === 0) {
      el('action-status').textContent = 'This part has nothing to play here.';
      return;
    }
    const label = button.getAttribute('aria-label');
    startplayer(parsed.notes, parsed.length, {
      button,
      marks: false,
      started() {
        button.textContent = '■';
        button.setAttribute('aria-label', label.replace(/^Play/, 'Stop'));
        button.setAttribute('aria-pressed', 'true');
        el('action-status').textContent = 'Playing ' + label.replace(/^Play /, '').replace(/ alone$/, '') + '.';
      },
      stopped() {
        button.textContent = '▶';
        button.setAttribute('aria-label', label);
        button.removeAttribute('aria-pressed');
      },
    });
  }

  function stop() {
    const player = state.player;
    if (!player) return;
    state.player = null;
    clearInterval(player.timer);
    player.context.close();
    player.what.stopped();
    el('action-status').textContent = 'Stopped.';
  }

  // ---- Copy and Download.

  async function copy() {
    const text = state.output ? state.output.text : '';
    try {
      await navigator.clipboard.writeText(text);
    } catch (error) {
      // Without the asynchronous clipboard (an old browser, a denied permission) the selection is copied.
      const area = document.createElement('textarea');
      area.value = text;
      document.body.appendChild(area);
      area.select();
      const copied = document.execCommand('copy');
      area.remove();
      if (!copied) {
        el('action-status').textContent = 'Could not copy: ' + error.message + '. Select the text and copy it.';
        return;
      }
    }
    el('action-status').textContent = 'Copied to the clipboard.';
  }

  // The file's name without its folder and extension.
  const stem = (name) => name.replace(/^.*[\\/]/, '').replace(/\.[^.]*$/, '') || name;

  function download() {
    if (!state.output || !state.file) return;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([state.output.bytes], { type: 'text/plain' }));
    link.download = stem(state.file.name) + state.formats.extensions[formatname()];
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    el('action-status').textContent = 'Saved as ' + link.download + '.';
  }

  // ---- The section the ringtone is cut from, in ms of the song.

  const sectionstart = () => parseclock(el('opt-start').value) || 0;

  function sectionlength() {
    const length = parseclock(el('opt-length').value);
    return length === null ? null : length;
  }

  function setsection(startms, lengthms) {
    el('opt-start').value = startms > 0 ? clocktext(startms) : '';
    el('opt-length').value = lengthms === null ? '' : clocktext(lengthms);
    convert();
  }

  function showsection() {
    const start = sectionstart();
    const length = sectionlength();
    el('section-status').textContent = start === 0 && length === null ? 'The whole song.'
      : 'From ' + clocktext(start) + (length === null ? ' to the end.' : ', ' + clocktext(length) + ' long.');
  }

  // ---- Loading a file.

  function showfailure(text) {
    for (const id of ['song-section', 'parts-section', 'options-section', 'result-section']) el(id).hidden = true;
    el('failure').textContent = text;
    el('failure').hidden = text === '';
  }

  async function load(file) {
    stop();
    if (file.size > largestfile) {
      el('file-status').textContent = file.name + ' is ' + file.size + ' bytes: too big for a MIDI file.';
      showfailure(file.name + ' is too big for a MIDI file.');
      return;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    state.file = { name: file.name, bytes };
    el('file-status').textContent = file.name + ', ' + bytes.length + ' bytes.';
    const survey = surveyfile(state.file);
    if (!survey.midi) {
      state.song = null;
      showfailure(bytes.length === 0 ? file.name + ' is empty: choose a MIDI file.'
        : file.name + ' is not a MIDI file: it does not begin with a MIDI header.');
      return;
    }
    showfailure('');
    for (const id of ['song-section', 'parts-section', 'options-section', 'result-section']) el(id).hidden = false;
    state.song = readsong(survey);
    showparts(state.song);
    choosepart(survey.choice ? 'auto' : ':');
    el('opt-start').value = '';
    el('opt-length').value = '';
    convert();
  }

  function fatal(text) {
    el('fatal').textContent = text;
    el('fatal').hidden = false;
  }

  function start() {
    el('file').addEventListener('change', () => {
      if (el('file').files.length > 0) load(el('file').files[0]).catch((e) => fatal('Could not read the file: ' + e.message));
    });
    const drop = el('drop');
    // A file dropped anywhere is taken, rather than opened by the browser in place of the page.
    document.addEventListener('dragover', (e) => {
      e.preventDefault();
      drop.classList.add('over');
    });
    document.addEventListener('dragleave', (e) => {
      if (e.relatedTarget === null) drop.classList.remove('over');
    });
    document.addEventListener('drop', (e) => {
      e.preventDefault();
      drop.classList.remove('over');
      const files = e.dataTransfer ? e.dataTransfer.files : [];
      if (files.length > 0) load(files[0]).catch((error) => fatal('Could not read the file: ' + error.message));
    });
    el('options').addEventListener('input', () => convert());
    el('options').addEventListener('submit', (e) => e.preventDefault());
    el('parts').addEventListener('change', (e) => {
      if (e.target.name !== 'part') return;
      choosepart(e.target.value);
      convert();
    });
    el('parts').addEventListener('click', (e) => {
      const button = e.target.closest('.partplay');
      if (button) playpart(button);
    });
    el('whole').addEventListener('click', () => setsection(0, null));
    el('play').addEventListener('click', play);
    el('stop').addEventListener('click', stop);
    el('copy').addEventListener('click', copy);
    el('download').addEventListener('click', download);
    document.addEventListener('keydown', (e) => {
      if (e.key === 'Escape' && state.player) stop();
    });
  }

  window.addEventListener('error', (e) => fatal('Something went wrong in the page: ' + e.message));
  start();
  if (typeof createCantorix !== 'function') {
    fatal('The converter (cantorix.js) is missing: build the page with emcmake cmake, see the README.');
    return;
  }
  createCantorix().then((module) => {
    state.converter = module;
    showformats();
    el('file-status').textContent = 'Ready: choose a MIDI file.';
  }, (error) => fatal('The converter could not be started: ' + error));
})();
