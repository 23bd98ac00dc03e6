// The startup screen: a card over the whole window while the editor loads,
// then "Open editor" over the blurred editor until the user dismisses it.
// While it is up the editor is inert and keyboard and paste input stop at
// the window. On the desktop a menu strip above it keeps the frameless
// window movable and closable, and the update check starts here.
import beachAddress from '../public/images/beach.jpg';
import logoAddress from '../public/images/logo.png';
import { desktopHost, softwareCompositing } from '../host/hostBridge';
import cardTemplate from './startupCard.html?raw';
import screenRules from './startupScreenRules.css?raw';
import { rewriteStartupStyleSheet } from './startupScreenStyles';
import { frontendVersion } from './version';
import { createFlag, type ReadableFlag } from './readableFlag';

export interface StartupCard {
  updateVersion(installed: string, latest?: string): void;
  /** Shows how much of the start-up is done, a fraction from 0 to 1. */
  progress(done: number): void;
  ready(onOpen: () => void): void;
  failed(): void;
}

export interface StartupScreen {
  progress(done: number): void;
  ready(): void;
  failed(): void;
}

function cardElement<T extends Element>(root: ParentNode, selector: string): T {
  const element = root.querySelector<T>(selector);
  if (!element) throw new Error(`The startup card has no ${selector} element.`);
  return element;
}

/** Builds the card into an open shadow root of host. */
export function createStartupScreen(host: HTMLElement): StartupCard {
  const template = new DOMParser().parseFromString(cardTemplate, 'text/html');
  const card = document.importNode(cardElement<HTMLElement>(template, '.tavrin-card'), true);
  const style = document.createElement('style');
  style.textContent = `${rewriteStartupStyleSheet(cardElement(template, 'style').textContent ?? '', beachAddress)}\n${screenRules}`;

  cardElement<HTMLImageElement>(card, '.tavrin-logo').src = logoAddress;
  const version = cardElement<HTMLElement>(card, '.tavrin-version');
  const updateNote = cardElement<HTMLElement>(card, '.tavrin-update');
  version.textContent = `v${frontendVersion}`;

  const status = cardElement<HTMLElement>(card, '.tavrin-status');
  const progress = cardElement<HTMLElement>(card, '.tavrin-progress');
  const percent = cardElement<HTMLElement>(card, '.tavrin-percent');
  const fill = cardElement<HTMLElement>(card, '.tavrin-progress-fill');
  card.removeAttribute('role');
  card.removeAttribute('aria-live');
  status.setAttribute('role', 'status');

  const action = document.createElement('button');
  action.type = 'button';
  action.className = 'tavrin-action';
  action.hidden = true;
  status.after(action);

  const close = document.createElement('button');
  close.type = 'button';
  close.className = 'tavrin-close';
  close.setAttribute('aria-label', 'Close tavrin screen');
  close.textContent = '×';
  close.hidden = true;
  card.append(close);

  host.attachShadow({ mode: 'open' }).append(style, card);

  return {
    updateVersion(installed, latest) {
      version.textContent = `v${installed}`;
      updateNote.textContent = latest === undefined ? '' : ` · Latest v${latest}`;
      updateNote.hidden = latest === undefined;
    },
    progress(done) {
      const value = Math.round(Math.min(1, Math.max(0, done)) * 100);
      progress.setAttribute('aria-valuenow', String(value));
      percent.textContent = `${value}%`;
      fill.style.width = `${value}%`;
    },
    ready(onOpen) {
      status.remove();
      progress.remove();
      percent.remove();
      action.id = 'startup-open';
      action.textContent = 'Open editor';
      action.hidden = false;
      close.hidden = false;
      action.addEventListener('click', onOpen, { once: true });
      close.addEventListener('click', onOpen, { once: true });
      action.focus({ preventScroll: true });
      host.setAttribute('data-ready', '');
    },
    failed() {
      card.classList.add('tavrin-failed');
      status.setAttribute('role', 'alert');
      status.textContent = 'Tavrin Animator could not start.';
      action.textContent = 'Reload editor';
      action.hidden = false;
      action.addEventListener('click', () => location.reload());
      action.focus({ preventScroll: true });
    },
  };
}

/** Mounts the desktop menu strip just before host; returns its remover. */
export function showDesktopWindowControls(host: HTMLElement, updateReady: ReadableFlag, openUpdate: () => void): () => void {
  host.classList.add('desktop-startup-screen');
  host.removeAttribute('aria-modal');
  const strip = document.createElement('div');
  strip.className = 'desktop-tavrin-menu';
  host.before(strip);
  let unmount: (() => void) | null = null;
  Promise.all([import('preact'), import('./DesktopTavrinMenu')])
    .then(([{ h, render }, { DesktopTavrinMenu }]) => {
      if (!strip.isConnected) return;
      render(h(DesktopTavrinMenu, { updateReady, openUpdate }), strip);
      unmount = () => render(null, strip);
    })
    .catch((error) => console.error('Unable to show desktop window controls', error));
  return () => {
    unmount?.();
    strip.remove();
  };
}

function setEditorInteractive(app: HTMLElement | null, interactive: boolean): void {
  if (!app) return;
  if (interactive) {
    app.removeAttribute('inert');
    app.removeAttribute('aria-hidden');
  } else {
    app.setAttribute('inert', '');
    app.setAttribute('aria-hidden', 'true');
  }
}

/**
 * Shows the startup screen on host. Until it closes, key-down, key-up and
 * paste stop at the window; once ready, Escape closes it and the focus goes
 * to the editor element matching focusSelector.
 */
export function showStartupScreen(host: HTMLElement, focusSelector: string): StartupScreen {
  const app = document.getElementById('app');
  setEditorInteractive(app, false);
  // Composited in software, the loading sheen would repaint the card on every
  // frame while the editor's code is read on the same thread: it stands still.
  if (softwareCompositing) host.setAttribute('data-compositing', 'software');
  const updateReady = createFlag(false);
  let close: (() => void) | null = null;

  const removeStrip = desktopHost
    ? showDesktopWindowControls(host, updateReady, () => {
        close?.();
        app?.querySelector<HTMLElement>('[data-update-available]')?.click();
      })
    : () => {};

  const card = createStartupScreen(host);

  let following = desktopHost;
  let stopFollowingUpdates = () => {
    following = false;
  };
  if (desktopHost) {
    import('./desktopUpdates')
      .then(({ checkForUpdate, followDesktopUpdateState }) => {
        if (following) stopFollowingUpdates = followDesktopUpdateState(card.updateVersion);
        void checkForUpdate();
      })
      .catch((error) => console.warn('Unable to check for updates', error));
  }

  const swallow = (event: Event) => event.stopImmediatePropagation();
  const onKeyDown = (event: KeyboardEvent) => {
    event.stopImmediatePropagation();
    if (close && event.key === 'Escape') {
      event.preventDefault();
      close();
      swallowKeyUp('Escape');
    }
  };
  window.addEventListener('keydown', onKeyDown, true);
  window.addEventListener('keyup', swallow, true);
  window.addEventListener('paste', swallow, true);
  const removeGuard = () => {
    window.removeEventListener('keydown', onKeyDown, true);
    window.removeEventListener('keyup', swallow, true);
    window.removeEventListener('paste', swallow, true);
  };

  return {
    progress(done) {
      if (!close) card.progress(done);
    },
    ready() {
      if (close) return;
      let closed = false;
      close = () => {
        if (closed) return;
        closed = true;
        removeGuard();
        stopFollowingUpdates();
        removeStrip();
        host.remove();
        setEditorInteractive(app, true);
        app?.querySelector<HTMLElement>(focusSelector)?.focus({ preventScroll: true });
      };
      card.ready(close);
      updateReady.set(true);
      // Start-up timing tools read how long the page took to offer the editor.
      performance.mark('tavrin:startup-ready');
    },
    failed() {
      stopFollowingUpdates();
      card.failed();
    },
  };
}

// The key that closed the screen lets go afterwards; its key-up belongs to
// the screen too, not to the editor that now has the focus.
function swallowKeyUp(key: string): void {
  const onKeyUp = (event: KeyboardEvent) => {
    if (event.key !== key) return;
    event.stopImmediatePropagation();
    stop();
  };
  const stop = () => {
    window.removeEventListener('keyup', onKeyUp, true);
    window.removeEventListener('keydown', stop, true);
  };
  window.addEventListener('keyup', onKeyUp, true);
  window.addEventListener('keydown', stop, true);
}
