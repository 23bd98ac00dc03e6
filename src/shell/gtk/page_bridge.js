// The page side of the host bridge. The shell injects this file at document
// start, before any script of the page runs; `window.__TAVRIN_IPC__` is how
// the front end knows it has a desktop host.
//
// invoke(command, payload?, headers?) sends one command as a POST to
// ipc://localhost/<command>: a plain object travels as JSON, an ArrayBuffer
// or typed array as raw bytes. It resolves with the JSON answer (an
// ArrayBuffer for raw answers) and rejects with the host's message string.
// listen(event, handler) registers a handler for host events and resolves
// with an async function that stops listening. A Channel carries the host's
// progress messages for one command; it serialises as {"__tavrinChannel": id}.
(() => {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__TAVRIN_IPC__')) return;

  const bridgeAddress = 'ipc://localhost/';
  const dragRegionAttribute = 'data-tavrin-drag-region';
  const listeners = new Map(); // handler id -> { event, handler }
  const channels = new Map(); // channel id -> onMessage
  let lastId = 0;
  const takeId = () => ++lastId;

  function isRawBody(payload) {
    return payload instanceof ArrayBuffer || ArrayBuffer.isView(payload);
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

  async function invoke(command, payload, headers) {
    if (typeof command !== 'string' || command === '') throw 'A command needs a name.';
    let requestHeaders;
    let body;
    try {
      requestHeaders = new Headers(headers || {});
      if (isRawBody(payload)) {
        body = payload;
        requestHeaders.set('Content-Type', 'application/octet-stream');
      } else {
        body = JSON.stringify(payload === undefined || payload === null ? {} : payload);
        requestHeaders.set('Content-Type', 'application/json');
      }
    } catch (error) {
      throw `The command ${command} could not be sent: ${error instanceof Error ? error.message : String(error)}`;
    }
    let response;
    try {
      response = await fetch(bridgeAddress + encodeURIComponent(command), {
        method: 'POST',
        body,
        headers: requestHeaders,
        cache: 'no-store',
      });
    } catch (_) {
      throw `The host did not answer the command ${command}.`;
    }
    if (!response.ok) throw await failureMessage(command, response);
    const type = response.headers.get('Content-Type') || '';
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
