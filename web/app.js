// The page: reads the chosen MIDI file in the browser, asks the converter
// (cantorix.js, the C++ code compiled to WebAssembly) for its parts and its
// ringtone, and plays the ringtone through WebAudio. Nothing is sent anywhere.
'use strict';

(() => {
  const el = (id) => document.getElementById(id);
  const largestfile = 64 * 1024 * 1024;  // MIDI files are small; anything this big is no song

  const state = {
    converter: null,  // the WebAssembly module once loaded
    file: null,       // {name, bytes}
    output: null,     // {text, bytes, code}
    notes: null,      // from the parser: [{frequency, start, length, at, end}] in ms and bytes, or null
    length: 0,        // of the whole ringtone in ms, the rests after the last note included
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

  // The Format control lists the converter's formats; the default one stands for no -format word.
  function showformats() {
    const formats = JSON.parse(state.converter.ccall('cantorix_formats', 'string', [], []));
    const select = el('opt-format');
    select.textContent = '';
    for (const name of formats.formats) {
      const option = document.createElement('option');
      option.value = name === formats.default ? '' : name;
      option.textContent = name === formats.default ? name + ' (the default)' : name;
      if (name === formats.default) select.prepend(option);
      else select.appendChild(option);
    }
    select.value = '';
  }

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

  // ---- The table of parts.

  function cell(row, text) {
    const td = document.createElement('td');
    td.textContent = text;
    row.appendChild(td);
    return td;
  }

  function partradio(row, label, value) {
    const td = document.createElement('td');
    const radio = document.createElement('input');
    radio.type = 'radio';
    radio.name = 'part';
    radio.value = value;
    radio.setAttribute('aria-label', label);
    td.appendChild(radio);
    row.appendChild(td);
    return radio;
  }

  function showsurvey(survey) {
    const body = el('parts').tBodies[0];
    body.textContent = '';
    const choice = survey.choice;

    const auto = document.createElement('tr');
    partradio(auto, 'Automatic choice', 'auto');
    const label = cell(auto, 'Automatic choice');
    label.colSpan = 6;
    if (choice) label.textContent += ': track ' + choice.track + ', channel ' + choice.channel;
    body.appendChild(auto);

    for (const track of survey.tracks) {
      for (const channel of track.parts) {
        const row = document.createElement('tr');
        const automatic = choice && choice.track === track.number && choice.channel === channel.channel;
        partradio(row, 'Track ' + track.number + ', channel ' + channel.channel, track.number + ':' + channel.channel);
        cell(row, String(track.number));
        cell(row, track.named ? track.name : '');
        const c = cell(row, String(channel.channel));
        if (automatic) {
          row.className = 'automatic';
          const badge = document.createElement('span');
          badge.className = 'badge';
          badge.textContent = 'automatic';
          c.appendChild(badge);
        }
        cell(row, channel.programs.join(', '));
        cell(row, String(channel.notes));
        cell(row, channel.notes > 0 ? channel.low + ' – ' + channel.high : '');
        body.appendChild(row);
      }
    }
    const parts = body.rows.length - 1;
    el('survey-note').textContent = (survey.complete ? '' : 'The file is damaged: these are the parts before the damage. ') +
      'Format ' + survey.format + ', ' + survey.tracks.length + (survey.tracks.length === 1 ? ' track' : ' tracks') +
      ', ' + parts + (parts === 1 ? ' part' : ' parts') + '.' + (choice ? '' : ' No part has notes.');
  }

  // Checks the radio button that matches the options as they stand.
  function markpart() {
    const auto = el('opt-auto').checked;
    const value = auto && el('opt-track').value === '' && el('opt-channel').value === '' ? 'auto'
      : el('opt-track').value + ':' + el('opt-channel').value;
    for (const radio of document.querySelectorAll('input[name=part]')) radio.checked = radio.value === value;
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

    let parsed = null;
    try {
      if (result.output !== '') parsed = parsetext(state.output.bytes, el('opt-format').value);
    } catch (error) {
      parsed = { ok: false, problem: String(error.message || error) };
    }
    state.notes = parsed && parsed.ok ? parsed.notes.map((n) => ({
      frequency: n[0], start: n[1], length: n[2], at: n[3], end: n[4],
    })) : null;
    state.length = parsed && parsed.ok ? parsed.length : 0;
    showresult(result.output, result.latin1);

    const playable = state.notes !== null && state.notes.length > 0;
    el('play').disabled = !playable;
    el('copy').disabled = result.output === '';
    el('download').disabled = result.output === '';
    el('action-status').textContent = result.output !== ''
      ? (parsed && !parsed.ok ? 'This text cannot be played: ' + parsed.problem : '')
      : result.code !== 0 ? 'No ringtone: see the message above.' : 'No ringtone: the part has no notes.';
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
  }

  // ---- The player: one square-wave oscillator whose pitch and loudness
  // follow the notes, with short ramps so that repeated notes stay apart.
  // Rests are the gaps between the notes.

  const ramp = 0.004;  // seconds
  const loudness = 0.12;

  function play() {
    stop();
    const notes = state.notes;
    if (!notes) return;
    const Context = window.AudioContext || window.webkitAudioContext;
    const context = new Context();
    const oscillator = context.createOscillator();
    const gain = context.createGain();
    oscillator.type = 'square';
    gain.gain.value = 0;
    oscillator.connect(gain).connect(context.destination);

    const begin = context.currentTime + 0.05;
    let end = begin + state.length / 1000;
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
      const sounding = current >= 0 && now < notes[current].start + notes[current].length ? current : null;
      if (sounding !== marked) mark(marked = sounding);
    }, 25);
    state.player = { context, timer };
    // The marking of each note is no news to a screen reader.
    el('result').setAttribute('aria-live', 'off');
    el('play').disabled = true;
    el('stop').disabled = false;
    el('stop').focus();
    el('action-status').textContent = 'Playing.';
  }

  function stop() {
    const player = state.player;
    if (!player) return;
    state.player = null;
    clearInterval(player.timer);
    player.context.close();
    mark(null);
    el('result').setAttribute('aria-live', 'polite');
    const focused = document.activeElement === el('stop');
    el('stop').disabled = true;
    el('play').disabled = !state.notes;
    if (focused) el('play').focus();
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

  function download() {
    if (!state.output || !state.file) return;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([state.output.bytes], { type: 'text/plain' }));
    link.download = state.file.name.replace(/\.[^.]*$/, '') + '.txt';
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    el('action-status').textContent = 'Saved as ' + link.download + '.';
  }

  // ---- Loading a file.

  async function load(file) {
    stop();
    if (file.size > largestfile) {
      el('file-status').textContent = file.name + ' is ' + file.size + ' bytes: too big for a MIDI file.';
      return;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    state.file = { name: file.name, bytes };
    el('file-status').textContent = file.name + ', ' + bytes.length + ' bytes.';
    const survey = surveyfile(state.file);
    for (const id of ['parts-section', 'options-section', 'result-section']) el(id).hidden = false;
    showsurvey(survey);
    choosepart(survey.choice ? 'auto' : ':');
    markpart();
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
    el('options').addEventListener('input', (e) => {
      if (e.target.name !== 'part') markpart();
      convert();
    });
    el('options').addEventListener('submit', (e) => e.preventDefault());
    el('parts').addEventListener('change', (e) => {
      if (e.target.name !== 'part') return;
      choosepart(e.target.value);
      convert();
    });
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
