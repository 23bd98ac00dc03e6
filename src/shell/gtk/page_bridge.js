// The page side of the host bridge. The shell injects this file at document
// start, before any script of the page runs; `window.__TAVRIN_IPC__` is how
// the front end knows it has a desktop host.
//
// invoke(command, payload?, headers?) sends one command as a POST to
// ipc://localhost/<command>: a plain object travels as JSON, an ArrayBuffer
// or typed array as raw bytes. It resolves with the JSON answer (an
// ArrayBuffer for raw answers) and rejects with the host's message string.
// Every body states its length; one over 8 MiB travels as ordered pieces,
// and a large answer comes back as calls of __deliverPiece (see below).
// listen(event, handler) registers a handler for host events and resolves
// with an async function that stops listening. A Channel carries the host's
// progress messages for one command; it serialises as {"__tavrinChannel": id}.
(() => {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__TAVRIN_IPC__')) return;

  const bridgeAddress = 'ipc://localhost/';
  const dragRegionAttribute = 'data-tavrin-drag-region';
  // Only this script knows the token, and it keeps its own fetch: no other
  // script of the page can send the host a body.
  const bridgeToken = '@BRIDGE_TOKEN@';
  const bridgeFetch = window.fetch.bind(window);
  const encoder = new TextEncoder();
  const randomId = () => Array.from(crypto.getRandomValues(new Uint8Array(16)), (byte) => byte.toString(16).padStart(2, '0')).join('');
  const pieceSize = 8 * 1024 * 1024;
  // Strings this long travel as raw UTF-8 beside the JSON arguments.
  const rawTextFrom = 1024;
  const listeners = new Map(); // handler id -> { event, handler }
  const channels = new Map(); // channel id -> onMessage
  const answers = new Map(); // request id -> pieces of a large answer
  let lastId = 0;
  const takeId = () => ++lastId;

  function isRawBody(payload) {
    return payload instanceof ArrayBuffer || ArrayBuffer.isView(payload);
  }

  function rawBytes(payload) {
    return payload instanceof ArrayBuffer
      ? new Uint8Array(payload)
      : new Uint8Array(payload.buffer, payload.byteOffset, payload.byteLength);
  }

  const escapePointer = (key) => String(key).replace(/~/g, '~0').replace(/\//g, '~1');

  // JSON arguments; long, well-formed strings are left out and sent as raw
  // UTF-8 after them, each named by its JSON pointer.
  function jsonBody(payload) {
    const texts = [];
    const places = new Map();
    let root = true;
    const json = JSON.stringify(payload, function (key, value) {
      const place = root ? '' : `${places.get(this)}/${escapePointer(key)}`;
      const lift = !root && typeof value === 'string' && value.length >= rawTextFrom;
      root = false;
      // A string with a lone surrogate stays in the JSON, which the host refuses.
      if (lift && (typeof value.isWellFormed !== 'function' || value.isWellFormed())) {
        texts.push([place, encoder.encode(value)]);
        return undefined;
      }
      if (value !== null && typeof value === 'object') places.set(value, place);
      return value;
    });
    if (texts.length === 0) return { type: 'application/json', bytes: encoder.encode(json), argsLength: null };
    const head = encoder.encode(`{"args":${json},"texts":${JSON.stringify(texts.map(([place, text]) => [place, text.length]))}}`);
    const bytes = new Uint8Array(texts.reduce((sum, [, text]) => sum + text.length, head.length));
    bytes.set(head);
    let offset = head.length;
    for (const [, text] of texts) {
      bytes.set(text, offset);
      offset += text.length;
    }
    return { type: 'application/x-tavrin-texts', bytes, argsLength: head.length };
  }

  async function failureMessage(command, response) {
    const type = response.headers.get('Content-Type') || '';
    try {
      if (type.startsWith('application/json')) {
        const message = await response.json();
        return typeof message === 'string' ? message : JSON.stringify(message);
      }
      const text = await response.text();
      if (text !== '') return text;
    } catch (_) {
      // fall through to the generic sentence
    }
    return `The command ${command} failed.`;
  }

  // One request to the host; a body over 8 MiB goes as ordered pieces, and
  // the answer to the last one is the command's.
  async function send(command, body, headers) {
    const address = bridgeAddress + encodeURIComponent(command);
    const post = (bytes, extra) =>
      bridgeFetch(address, {
        method: 'POST',
        body: bytes,
        headers: { ...headers, ...extra, 'x-tavrin-bridge-length': String(bytes.length) },
        cache: 'no-store',
      });
    if (body.length <= pieceSize) return post(body, {});
    const upload = randomId();
    const count = Math.ceil(body.length / pieceSize);
    for (let index = 0; ; index += 1) {
      const piece = body.subarray(index * pieceSize, Math.min(body.length, (index + 1) * pieceSize));
      const response = await post(piece, {
        'x-tavrin-bridge-upload': upload,
        'x-tavrin-bridge-piece': String(index),
        'x-tavrin-bridge-total': String(body.length),
      });
      if (index === count - 1 || !response.ok) return response;
    }
  }

  // A large answer: the host's note of what is coming, and either the whole
  // answer at once (an ArrayBuffer over memory the host shared with the web
  // process) or its pieces as strings; either may arrive before the note.
  function answerOf(entry) {
    const { note, pieces, whole } = entry;
    if (whole) {
      if (whole.byteLength !== note.length) throw new Error('the answer has the wrong length');
      if (note.kind === 'bytes') return whole;
      const text = new TextDecoder('utf-8', { fatal: true }).decode(whole);
      return note.kind === 'json' ? JSON.parse(text) : text;
    }
    if (note.kind === 'bytes') {
      // Each piece is base64 of its own bytes.
      const bytes = new Uint8Array(note.length);
      let offset = 0;
      for (const piece of pieces) {
        const { read, written } = bytes.subarray(offset).setFromBase64(piece);
        if (read !== piece.length) throw new Error('a piece is not base64');
        offset += written;
      }
      if (offset !== bytes.length) throw new Error('pieces are missing');
      return bytes.buffer;
    }
    const text = pieces.join('');
    return note.kind === 'json' ? JSON.parse(text) : text;
  }

  function settlePieces(request) {
    const entry = answers.get(request);
    if (!entry || !entry.note || (!entry.whole && entry.received < entry.note.pieces)) return;
    answers.delete(request);
    try {
      entry.resolve(answerOf(entry));
    } catch (error) {
      entry.reject(`The answer could not be read: ${error instanceof Error ? error.message : String(error)}`);
    }
  }

  // Called by the host: piece `index` of the answer to one of this page's
  // requests, or (an ArrayBuffer) the whole answer. True when it was taken.
  function deliverPiece(request, index, piece) {
    const entry = answers.get(request);
    if (!entry || entry.whole) return false;
    if (piece instanceof ArrayBuffer) {
      entry.whole = piece;
      settlePieces(request);
      return true;
    }
    if (typeof piece !== 'string' || !Number.isInteger(index) || index < 0) return false;
    if (entry.note && index >= entry.note.pieces) return false;
    if (entry.pieces[index] === undefined) entry.received += 1;
    entry.pieces[index] = piece;
    settlePieces(request);
    return true;
  }

  async function invoke(command, payload, headers) {
    if (typeof command !== 'string' || command === '') throw 'A command needs a name.';
    const request = randomId();
    let requestHeaders;
    let body;
    try {
      requestHeaders = Object.create(null);
      new Headers(headers || {}).forEach((value, name) => {
        if (!name.startsWith('x-tavrin-bridge-')) requestHeaders[name] = value;
      });
      if (isRawBody(payload)) {
        body = rawBytes(payload);
        requestHeaders['Content-Type'] = 'application/octet-stream';
      } else {
        const encoded = jsonBody(payload === undefined || payload === null ? {} : payload);
        body = encoded.bytes;
        requestHeaders['Content-Type'] = encoded.type;
        if (encoded.argsLength !== null) requestHeaders['x-tavrin-bridge-args'] = String(encoded.argsLength);
      }
      requestHeaders['x-tavrin-bridge-token'] = bridgeToken;
      requestHeaders['x-tavrin-bridge-request'] = request;
    } catch (error) {
      throw `The command ${command} could not be sent: ${error instanceof Error ? error.message : String(error)}`;
    }
    const entry = { note: null, pieces: [], received: 0, whole: null, resolve: null, reject: null };
    const pieced = new Promise((resolve, reject) => {
      entry.resolve = resolve;
      entry.reject = reject;
    });
    answers.set(request, entry);
    let response;
    try {
      response = await send(command, body, requestHeaders);
    } catch (_) {
      answers.delete(request);
      throw `The host did not answer the command ${command}.`;
    }
    const type = response.headers.get('Content-Type') || '';
    if (!response.ok || !type.startsWith('application/x-tavrin-pieces')) answers.delete(request);
    if (!response.ok) throw await failureMessage(command, response);
    if (type.startsWith('application/x-tavrin-pieces')) {
      entry.note = await response.json();
      entry.pieces.length = Math.max(entry.pieces.length, entry.note.pieces);
      settlePieces(request);
      return pieced;
    }
    if (type.startsWith('application/octet-stream')) return response.arrayBuffer();
    const text = await response.text();
    return text === '' ? null : JSON.parse(text);
  }

  async function listen(event, handler) {
    if (typeof handler !== 'function') throw 'A listener needs a handler function.';
    const id = takeId();
    listeners.set(id, { event, handler });
    try {
      await invoke('plugin:event|listen', { event, handler: id });
    } catch (message) {
      listeners.delete(id);
      throw message;
    }
    return async () => {
      if (!listeners.delete(id)) return;
      await invoke('plugin:event|unlisten', { event, eventId: id });
    };
  }

  class Channel {
    #id;
    constructor(onMessage) {
      if (typeof onMessage !== 'function') throw new TypeError('A channel needs a message callback.');
      this.#id = takeId();
      channels.set(this.#id, onMessage);
    }
    get id() {
      return this.#id;
    }
    // Stops delivery; later messages of the host are dropped.
    close() {
      channels.delete(this.#id);
    }
    toJSON() {
      return { __tavrinChannel: this.#id };
    }
  }

  function report(error) {
    setTimeout(() => {
      throw error;
    });
  }

  // Called by the host: one host event for the listed handler ids.
  function deliverEvent(event, payload, ids) {
    for (const id of ids) {
      const entry = listeners.get(id);
      if (!entry || entry.event !== event) continue;
      try {
        entry.handler({ event, id, payload });
      } catch (error) {
        report(error);
      }
    }
  }

  // Called by the host: one message of a channel, in the order sent.
  function deliverChannelMessage(id, message) {
    const onMessage = channels.get(id);
    if (!onMessage) return;
    try {
      onMessage(message);
    } catch (error) {
      report(error);
    }
  }

  const ipc = { invoke, listen, Channel };
  Object.defineProperty(ipc, '__deliverEvent', { value: deliverEvent });
  Object.defineProperty(ipc, '__deliverChannelMessage', { value: deliverChannelMessage });
  Object.defineProperty(ipc, '__deliverPiece', { value: deliverPiece });
  Object.freeze(ipc);
  Object.defineProperty(window, '__TAVRIN_IPC__', { value: ipc, enumerable: false, configurable: false, writable: false });

  // A primary-button press on a drag region (and not on a control inside it)
  // moves the frameless window.
  const controls = 'button, a, input, select, textarea, [contenteditable], [role="button"], [role="menuitem"]';
  document.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || event.defaultPrevented) return;
    const target = event.target instanceof Element ? event.target : null;
    const region = target && target.closest(`[${dragRegionAttribute}]`);
    if (!region || region.getAttribute(dragRegionAttribute) === 'false') return;
    const control = target.closest(controls);
    if (control && region.contains(control) && control !== region) return;
    invoke('plugin:window|start_dragging').catch(() => {});
  });
})();
