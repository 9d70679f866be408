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
    base: null,       // the roll without the ringtone (see drawbase)
    view: null,       // the stretch of the song the roll shows, {from, to} in ms, or null for all
    form: null,       // the melody's form: {key, sections: [{from, to, bars, chorus, letter}], chorus}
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

  // The form -hook finds in the melody the words name.
  function formof(file, words) {
    return withbytes(file.bytes, (p, n) =>
      state.converter.ccall('cantorix_form', 'string', ['number', 'number', 'string', 'string'],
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

  // The kept notes come as numbers in threes: ticks since the previous
  // start, ticks held, pitch. Here: start and end in ms of the song.
  function readnotesof(sounded, clock) {
    const count = Math.floor(sounded.length / 3);
    const notes = { start: new Float64Array(count), end: new Float64Array(count), pitch: new Int16Array(count) };
    let tick = 0;
    for (let i = 0; i < count; ++i) {
      tick += sounded[3 * i];
      notes.start[i] = clock.ms(tick);
      notes.end[i] = clock.ms(tick + sounded[3 * i + 1]);
      notes.pitch[i] = sounded[3 * i + 2];
    }
    return notes;
  }

  // Ticks to ms and back through the Set Tempos (120 beats per minute
  // before the first), or by frames for a file timed in SMPTE frames.
  function makeclock(survey) {
    const division = survey.division;
    if (division < 0) {
      const persecond = (-(division >> 8)) * (division & 255) || 1;
      return { division: 0, ms: (tick) => tick * 1000 / persecond, tick: (ms) => ms * persecond / 1000 };
    }
    const changes = [];
    for (let i = 0; i + 1 < survey.tempi.length; i += 2) changes.push({ tick: survey.tempi[i], us: survey.tempi[i + 1] });
    changes.sort((a, b) => a.tick - b.tick);
    const segments = [{ tick: 0, ms: 0, us: 500000 }];
    for (const change of changes) {
      const last = segments[segments.length - 1];
      const ms = last.ms + (change.tick - last.tick) * last.us / division / 1000;
      if (change.tick === last.tick) segments[segments.length - 1] = { tick: last.tick, ms: last.ms, us: change.us };
      else segments.push({ tick: change.tick, ms, us: change.us });
    }
    const find = (key, value) => {
      let low = 0;
      let high = segments.length - 1;
      while (low < high) {
        const middle = (low + high + 1) >> 1;
        if (segments[middle][key] <= value) low = middle;
        else high = middle - 1;
      }
      return segments[low];
    };
    return {
      division,
      ms(tick) {
        const s = find('tick', tick);
        return s.ms + (tick - s.tick) * s.us / division / 1000;
      },
      tick(ms) {
        const s = find('ms', ms);
        return s.tick + (ms - s.ms) * 1000 * division / Math.max(s.us, 1);
      },
    };
  }

  function readsong(survey) {
    const clock = makeclock(survey);
    const parts = [];
    let length = clock.ms(survey.end);
    for (const track of survey.tracks) {
      for (const part of track.parts) {
        const notes = readnotesof(part.sounded, clock);
        parts.push({
          key: track.number + ':' + part.channel, track: track.number, channel: part.channel,
          trackname: track.named ? track.name : '', notes: part.notes, low: part.low, high: part.high,
          programs: part.programs, colour: palette[parts.length % palette.length], sounded: notes,
        });
      }
    }
    for (const part of parts) for (let i = 0; i < part.sounded.end.length; ++i) length = Math.max(length, part.sounded.end[i]);
    return { survey, parts, clock, length: Math.max(length, 1) };
  }

  // The part the options take, as the program takes it, or null.
  function melodypart() {
    const song = state.song;
    if (!song) return null;
    const survey = song.survey;
    const track = Number(el('opt-track').value) || 0;
    const channel = Number(el('opt-channel').value) || 0;
    let key = null;
    // -auto chooses whatever -track and -channel say; -phone as -auto unless they name the part.
    if (el('opt-auto').checked || (phone() && track === 0 && el('opt-channel').value === '')) {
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
      const named = part.track + (part.trackname ? ' “' + part.trackname + '”' : '') + ', channel ' + part.channel;
      const title = 'Track ' + named;
      const detail = [part.programs.join(', ') || (part.channel === 10 ? 'drums' : 'no program'), ' · ', span('notes', String(part.notes)),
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
      play.setAttribute('aria-label', 'Play track ' + named + ' alone');
      play.disabled = part.notes === 0;
      card.appendChild(play);
      list.appendChild(card);
    }
    const survey = song.survey;
    const parts = song.parts.length;
    el('survey-note').textContent = (survey.complete ? '' : 'The file is damaged: these are the parts before the damage. ') +
      'Format ' + survey.format + ', ' + survey.tracks.length +
      (survey.tracks.length === 1 ? ' track' : ' tracks') + ', ' + parts + (parts === 1 ? ' part' : ' parts') + '.' +
      (choice ? '' : ' No part has notes.');
  }

  // Checks the card that matches the options as they stand and marks the melody.
  const phone = () => el('opt-phone').checked;

  function markpart() {
    const auto = el('opt-auto').checked || phone();
    const value = auto && el('opt-track').value === '' && el('opt-channel').value === '' ? 'auto'
      : el('opt-track').value + ':' + el('opt-channel').value;
    for (const radio of document.querySelectorAll('input[name=part]')) radio.checked = radio.value === value;
    const melody = melodypart();
    for (const card of el('parts').children) card.classList.toggle('melody', melody !== null && card.dataset.key === melody.key);
  }

  // The automatic choice is -phone's own, or -auto without it.
  function choosepart(value) {
    const auto = value === 'auto';
    el('opt-auto').checked = auto && !phone();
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
    el('opt-name').placeholder = phone() ? 'the song\'s title, else the file\'s name' : 'the song\'s title, else cantorix';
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
    readform();
    showsection();
    drawroll();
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

  // ---- The player: one oscillator (square or sine wave) whose pitch and loudness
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
    oscillator.type = el('sound').value;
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
      showplayhead(what.place(now));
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
      place: placer(melodypart(), state.notes, state.bpm),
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
    const section = [];
    for (const id of ['opt-start', 'opt-length']) if (el(id).value !== '') section.push(el(id).dataset.word, el(id).value);
    // With -hook and no section, the part is heard over the chorus.
    const chorus = state.form && state.form.chorus;
    if (section.length === 0 && hooked() && chorus) section.push('-start', clocktext(chorus.from), '-length', clocktext(chorus.to - chorus.from));
    const words = ['-track', String(part.track), '-channel', String(part.channel), '-top', '-format', 'rtttl', ...section];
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
      place: placer(part, parsed.notes, parsed.bpm),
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
    showplayhead(null);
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

  const sectionlength = () => parseclock(el('opt-length').value);  // null: to the end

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
    drawselection(start, length);
  }

  // ---- The piano roll: time across, pitch up, every part in its colour,
  // the melody strong and the others faint, the ringtone's notes over them
  // in ink, bar lines (of four beats) and the time in m:ss above.

  const ruler = 18;  // CSS pixels of the time ruler
  const formstrip = 14;  // and of the form below it, when the tune has one

  function hexcolour(text) {
    const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(text.trim());
    return m ? [1, 2, 3].map((i) => parseInt(m[i], 16)) : [128, 128, 128];
  }
  const colourtext = (rgb) => '#' + rgb.map((c) => Math.round(c).toString(16).padStart(2, '0')).join('');
  const mix = (a, b, share) => a.map((c, i) => c * share + b[i] * (1 - share));

  function cssvar(name) {
    return getComputedStyle(document.documentElement).getPropertyValue(name).trim();
  }

  // The roll's geometry in device pixels for the canvas as it is now.
  function geometry(song) {
    const canvas = el('roll');
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
    const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
    let low = 127;
    let high = 0;
    for (const part of song.parts) {
      for (const pitch of part.sounded.pitch) {
        low = Math.min(low, pitch);
        high = Math.max(high, pitch);
      }
    }
    // The ringtone's notes too, moved by -transpose or -fit.
    for (const note of state.notes || []) {
      low = Math.min(low, note.note);
      high = Math.max(high, note.note);
    }
    if (low > high) [low, high] = [60, 72];
    low = Math.max(0, low - 1);
    high = Math.min(127, high + 1);
    const strip = state.form && state.form.sections.length > 0 ? Math.round(formstrip * ratio) : 0;
    const top = Math.round(ruler * ratio) + strip;
    const row = (height - top) / (high - low + 1);
    const { from, to } = viewof(song);
    return {
      ratio, width, height, top, strip, row, from, to, low, high,
      x: (ms) => Math.round((ms - from) / (to - from) * width),
      y: (pitch) => Math.round(top + (high - pitch) * row),
    };
  }

  // The stretch of the song the roll shows: all of it, or the section and a little around it.
  const viewof = (song) => state.view || { from: 0, to: song.length };

  // A round step of time (ms) that puts labels at least `apart` pixels apart.
  function timestep(song, g, apart) {
    for (const seconds of [1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1800, 3600, 36000, 360000]) {
      if (g.x(g.from + seconds * 1000) - g.x(g.from) >= apart) return seconds * 1000;
    }
    return song.length;
  }

  function drawgrid(context, song, g) {
    context.fillStyle = cssvar('--paper');
    context.fillRect(0, 0, g.width, g.height);
    context.fillStyle = colourtext(mix(hexcolour(cssvar('--line')), hexcolour(cssvar('--paper')), 0.5));
    const clock = song.clock;
    if (clock.division > 0) {
      const bar = 4 * clock.division;
      const first = Math.floor(clock.tick(g.from) / bar);
      const bars = clock.tick(g.to) / bar - first;
      let every = 1;
      while (bars / every > g.width / (6 * g.ratio)) every *= 2;
      for (let k = Math.ceil(first / every); k * every <= first + bars; ++k)
        context.fillRect(g.x(clock.ms(k * every * bar)), g.top, 1, g.height - g.top);
    }
    context.fillStyle = cssvar('--muted');
    context.font = Math.round(11 * g.ratio) + 'px system-ui, sans-serif';
    context.textBaseline = 'middle';
    const step = timestep(song, g, 56 * g.ratio);
    for (let ms = Math.ceil(g.from / step) * step; ms <= g.to; ms += step) {
      context.fillRect(g.x(ms), 0, 1, g.top - g.strip);
      context.fillText(clocktext(ms), g.x(ms) + 3 * g.ratio, (g.top - g.strip) / 2);
    }
  }

  function drawpart(context, part, g, colour) {
    context.fillStyle = colour;
    const h = Math.max(1, Math.round(g.row));
    const notes = part.sounded;
    for (let i = 0; i < notes.start.length; ++i) {
      if (notes.end[i] < g.from || notes.start[i] > g.to) continue;
      const x = g.x(notes.start[i]);
      context.fillRect(x, g.y(notes.pitch[i]), Math.max(1, g.x(notes.end[i]) - x), h);
    }
  }

  // What the song's picture depends on: the roll's size, what it shows, the melody.
  const basekey = (g, melody) => [g.width, g.height, g.top, g.from, g.to, g.low, g.high, melody ? melody.key : ''].join(' ');

  // The song without the ringtone, kept while neither the size nor the melody changes.
  function drawbase(song, g, melody) {
    const base = document.createElement('canvas');
    base.width = g.width;
    base.height = g.height;
    const context = base.getContext('2d');
    drawgrid(context, song, g);
    const paper = hexcolour(cssvar('--paper'));
    const drawn = [];
    for (const part of song.parts) {
      if (part === melody || part.sounded.start.length === 0) continue;
      const faint = colourtext(mix(hexcolour(part.colour), paper, 0.35));
      drawpart(context, part, g, faint);
      drawn.push(part.key + '=' + faint);
    }
    if (melody && melody.sounded.start.length > 0) {
      drawpart(context, melody, g, melody.colour);
      drawn.push(melody.key + '=' + melody.colour);
    }
    return { canvas: base, drawn: drawn.join(' '), melody, key: basekey(g, melody) };
  }

  // ---- The form of the tune (-hook's): the passages that return, the chorus
  // among them, in ms of the song.

  const hooked = () => phone() || el('opt-hook').checked;

  // The form of the melody part the options take, found again when the part,
  // -top or -keep change.
  function readform() {
    const melody = melodypart();
    const song = state.song;
    const words = melody && song.clock.division > 0 ? ['-track', String(melody.track), '-channel', String(melody.channel)] : [];
    if (words.length > 0 && (phone() || el('opt-top').checked)) words.push('-top');
    if (words.length > 0 && (phone() || el('opt-keep').checked)) words.push('-keep');
    const key = words.join(' ');
    if (state.form && state.form.key === key) return;
    state.form = { key, sections: [], chorus: null };
    if (words.length === 0) return;
    const found = formof(state.file, words);
    const at = (time) => song.clock.ms(time * song.clock.division / 8);  // 32nds to ms
    const letters = [];
    for (let i = 0; i + 2 < found.sections.length; i += 3) {
      const [start, bars, tune] = found.sections.slice(i, i + 3);
      if (!letters.includes(tune)) letters.push(tune);
      state.form.sections.push({
        from: at(start), to: at(start + bars * found.bar), bars, chorus: tune === 0,
        letter: String.fromCharCode(65 + letters.indexOf(tune) % 26),
      });
    }
    state.form.chorus = found.chorus >= 0 ? state.form.sections[found.chorus] || null : null;
    el('hook').hidden = state.form.chorus === null;
  }

  // The form in its strip under the time: a box a passage, lettered in the
  // order first heard, the chorus's in the marking colour, the first (where
  // -hook starts) outlined.
  function drawform(context, g) {
    const form = state.form;
    el('roll').dataset.chorus = form && form.chorus ? Math.round(form.chorus.from) + '-' + Math.round(form.chorus.to) : '';
    if (!form || g.strip === 0) return;
    const y = g.top - g.strip + 1;
    const h = g.strip - 2;
    context.font = Math.round(10 * g.ratio) + 'px system-ui, sans-serif';
    context.textBaseline = 'middle';
    const mark = cssvar('--mark');
    const quiet = colourtext(mix(hexcolour(cssvar('--line')), hexcolour(cssvar('--paper')), 0.6));
    for (const section of form.sections) {
      const x = g.x(section.from);
      const w = Math.max(1, g.x(section.to) - x - 1);
      context.fillStyle = section.chorus ? mark : quiet;
      context.fillRect(x, y, w, h);
      if (section === form.chorus) {
        context.strokeStyle = cssvar('--ink');
        context.lineWidth = Math.max(1, Math.round(g.ratio));
        context.strokeRect(x + 0.5, y + 0.5, w - 1, h - 1);
      }
      const label = section.chorus && w > 60 * g.ratio ? section.letter + ' chorus' : section.letter;
      if (w > 10 * g.ratio) {
        context.fillStyle = cssvar('--ink');
        context.fillText(label, x + 3 * g.ratio, y + h / 2);
      }
    }
  }

  // The chorus at one click: with -hook (or -phone) the ringtone takes it
  // by itself once the section is cleared; else the section becomes it.
  function jumptochorus() {
    const chorus = state.form && state.form.chorus;
    if (!chorus) return;
    if (hooked()) setsection(0, null);
    else setsection(chorus.from, chorus.to - chorus.from);
  }

  // Where in the song (ms) a moment of a ringtone falls: its first note is
  // put on the part's first note at or after the section's start, and the
  // rest follows in beats of the ringtone's tempo through the song's tempo
  // map, so that -bpm and tempo changes keep it on the notes it came from.
  function placer(part, notes, bpm) {
    const song = state.song;
    // -hook starts at the chorus (looked for in the section: there it is placed by the section's start).
    const chorus = hooked() && el('opt-start').value === '' && state.form ? state.form.chorus : null;
    const start = chorus ? chorus.from : sectionstart();
    let anchor = start;
    if (part) {
      const starts = part.sounded.start;
      let i = 0;
      while (i < starts.length && starts[i] < start - 0.5) ++i;
      if (i < starts.length) anchor = starts[i];
    }
    const first = notes.length > 0 ? notes[0].start : 0;
    const clock = song.clock;
    if (clock.division <= 0 || bpm <= 0) return (ms) => anchor + ms - first;
    const tick = clock.tick(anchor);
    return (ms) => clock.ms(tick + (ms - first) * bpm / 60000 * clock.division);
  }

  function drawroll() {
    const song = state.song;
    const canvas = el('roll');
    if (!song || canvas.getClientRects().length === 0) return;
    const g = geometry(song);
    const melody = melodypart();
    if (!state.base || state.base.key !== basekey(g, melody))
      state.base = drawbase(song, g, melody);
    canvas.width = g.width;
    canvas.height = g.height;
    const context = canvas.getContext('2d');
    context.drawImage(state.base.canvas, 0, 0);
    canvas.dataset.drawn = state.base.drawn;
    drawform(context, g);
    const chorus = state.form && state.form.chorus;
    const seconds = (ms) => clocktext(Math.round(ms / 1000) * 1000);
    canvas.setAttribute('aria-label', 'Piano roll of the song, ' + seconds(song.length) + ' long: time across, pitch up, ' +
      state.base.drawn.split(' ').filter((d) => d !== '').length + ' parts with notes' +
      (melody ? ', the melody track ' + melody.track + ' channel ' + melody.channel : '') +
      (chorus ? ', the chorus from ' + seconds(chorus.from) + ' to ' + seconds(chorus.to) : '') +
      '; drag across it to choose the section');
    if (!state.notes) return;
    // The ringtone: an ink bar through the middle of each note's row.
    const place = placer(melody, state.notes, state.bpm);
    const h = Math.max(2, Math.round(g.row / 2));
    const least = Math.round(2 * g.ratio);
    context.fillStyle = cssvar('--ink');
    for (const note of state.notes) {
      const x = g.x(place(note.start));
      context.fillRect(x, g.y(note.note) + Math.round((g.row - h) / 2), Math.max(least, g.x(place(note.start + note.length)) - x), h);
    }
  }

  // A moment of the song in per cent of the roll's width, within it.
  function percent(ms) {
    const { from, to } = viewof(state.song);
    return 100 * Math.min(1, Math.max(0, (ms - from) / (to - from)));
  }

  // The section over the roll.
  function drawselection(start, length) {
    const song = state.song;
    const box = el('selection');
    box.hidden = !song || (start === 0 && length === null);
    el('zoom').disabled = !song || (box.hidden && !state.view);
    if (box.hidden) return;
    const end = length === null ? song.length : Math.min(song.length, start + length);
    box.style.left = percent(start) + '%';
    box.style.width = (percent(end) - percent(start)) + '%';
  }

  function showplayhead(ms) {
    const line = el('playhead');
    line.hidden = ms === null || !state.song;
    if (!line.hidden) line.style.left = percent(ms) + '%';
  }

  // Zoom: the section fills the roll, with a tenth of its length (a second at least) on each side.
  function zoom() {
    const song = state.song;
    if (state.view) {
      state.view = null;
    } else {
      const start = sectionstart();
      const length = sectionlength();
      const end = length === null ? song.length : Math.min(song.length, start + length);
      const margin = Math.max(1000, (end - start) / 10);
      state.view = { from: Math.max(0, start - margin), to: Math.min(song.length, Math.max(end, start + 1) + margin) };
    }
    el('zoom').textContent = state.view ? 'Zoom out' : 'Zoom in';
    el('zoom').setAttribute('aria-pressed', state.view ? 'true' : 'false');
    showsection();
    drawroll();
  }

  // A drag across the roll chooses the section, from beat to beat; a click
  // starts it there.
  function dragsection() {
    const box = el('roll-box');
    let from = null;
    const msat = (event) => {
      const r = box.getBoundingClientRect();
      const { from, to } = viewof(state.song);
      const ms = from + Math.min(1, Math.max(0, (event.clientX - r.left) / r.width)) * (to - from);
      const clock = state.song.clock;
      if (clock.division <= 0) return Math.round(ms);
      return Math.round(Math.min(state.song.length, clock.ms(Math.round(clock.tick(ms) / clock.division) * clock.division)));
    };
    box.addEventListener('pointerdown', (event) => {
      if (!state.song || event.button !== 0) return;
      from = { x: event.clientX, ms: msat(event) };
      box.setPointerCapture(event.pointerId);
    });
    box.addEventListener('pointermove', (event) => {
      if (from === null) return;
      const ms = msat(event);
      drawselection(Math.min(from.ms, ms), Math.abs(ms - from.ms));
    });
    box.addEventListener('pointerup', (event) => {
      if (from === null) return;
      const ms = msat(event);
      const start = from.ms;
      const dragged = Math.abs(event.clientX - from.x) >= 4 && ms !== start;
      from = null;
      if (dragged) setsection(Math.min(start, ms), Math.abs(ms - start));
      else setsection(start, null);
    });
    box.addEventListener('pointercancel', () => {
      from = null;
      showsection();
    });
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
      // Refused before it is read: the converter's memory would not hold it.
      const said = file.name + ' is ' + file.size + ' bytes, more than the ' + largestfile / (1024 * 1024) +
        ' MB this page reads: too big for a MIDI file.';
      el('file-status').textContent = said;
      showfailure(said);
      return;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    state.file = { name: file.name, bytes };
    el('file-status').textContent = file.name + ', ' + bytes.length + ' bytes.';
    el('drop').classList.add('loaded');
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
    state.base = null;
    state.form = null;
    if (state.view) zoom();
    showparts(state.song);
    el('opt-phone').checked = true;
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
    el('whole').addEventListener('click', () => {
      if (state.view) zoom();
      setsection(0, null);
    });
    el('zoom').addEventListener('click', zoom);
    el('hook').addEventListener('click', jumptochorus);
    dragsection();
    new ResizeObserver(() => drawroll()).observe(el('roll-box'));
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
