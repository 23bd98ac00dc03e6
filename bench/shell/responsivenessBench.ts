// Input-to-paint latency of the editor page as a user sees it: bundled into
// the page by responsiveness.mjs (headless Chromium and the desktop web view
// in the same run). The key presses come from outside the page (Playwright's
// keyboard, WebDriver key actions through the window); the page only watches:
// a key's latency runs from its event time stamp to the second animation
// frame after its `input` event, when the frame that shows the character has
// been painted and composited. A dialog's latency runs from the menu item's
// click, 300 ms after its menu is shown, to the second animation frame after
// the dialog is in the page.
// Each key's latency is also split in three: its own task (from the event
// time stamp to the end of the task that ran the page's input handlers), the
// wait for the next animation frame, and that frame (from its animation
// callbacks to the next frame's: style, layout, painting and showing it).
export { openEditor } from '../stage/stageBench';
export { measure as transformDrag } from '../selection/transformBench';
import { benchText } from '../text/editingBench';

/** One key's latency in parts (ms), see above. */
export interface KeyParts {
  task: number;
  wait: number;
  frame: number;
}

interface Probe {
  pending: number[];
  latencies: number[];
  parts: KeyParts[];
}

declare global {
  interface Window {
    __responsivenessProbe?: Probe;
  }
}

/** The time a page is given to settle after a change before the next measured step. */
const settle = () => new Promise((resolve) => setTimeout(resolve, 300));

const twoFrames = () => new Promise<number>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now()))));

/** Starts watching key presses into text fields; earlier figures are dropped. */
export function watchKeys(): void {
  if (window.__responsivenessProbe) {
    window.__responsivenessProbe.pending = [];
    window.__responsivenessProbe.latencies = [];
    window.__responsivenessProbe.parts = [];
    return;
  }
  const probe: Probe = { pending: [], latencies: [], parts: [] };
  window.__responsivenessProbe = probe;
  window.addEventListener('keydown', (event) => probe.pending.push(event.timeStamp), true);
  window.addEventListener(
    'input',
    () => {
      const pressed = probe.pending.shift();
      if (pressed === undefined) return;
      let handled = 0;
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        handled = performance.now();
      };
      channel.port2.postMessage(0);
      requestAnimationFrame((frame) => {
        requestAnimationFrame(() => {
          const painted = performance.now();
          probe.latencies.push(painted - pressed);
          const task = (handled || frame) - pressed;
          probe.parts.push({ task, wait: Math.max(0, frame - pressed - task), frame: painted - frame });
        });
      });
    },
    true,
  );
}

/** The latencies seen so far (ms), once `count` of them are in or `timeoutMs` has passed. */
export async function keyLatencies(count: number, timeoutMs = 120_000): Promise<number[]> {
  const probe = window.__responsivenessProbe;
  if (!probe) throw new Error('watchKeys() was not called.');
  const deadline = performance.now() + timeoutMs;
  while (probe.latencies.length < count && performance.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 20));
  return [...probe.latencies];
}

/** The parts of the latencies seen so far, in the order of the keys. */
export function keyParts(): KeyParts[] {
  return [...(window.__responsivenessProbe?.parts ?? [])];
}

async function until<T>(read: () => T | null | undefined, what: string, timeoutMs = 60_000): Promise<T> {
  const deadline = performance.now() + timeoutMs;
  for (;;) {
    const value = read();
    if (value) return value;
    if (performance.now() > deadline) throw new Error(`Timed out waiting for ${what}.`);
    await new Promise((resolve) => requestAnimationFrame(resolve));
  }
}

/** The "Layer properties…" item of the top layer row's context menu, with the menu opened. */
async function layerPropertiesItem(): Promise<HTMLElement> {
  const row = await until(() => document.querySelector<HTMLElement>('.timeline-layers .timeline-layer-row'), 'a layer row');
  const box = row.getBoundingClientRect();
  row.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: box.left + 20, clientY: box.top + box.height / 2 }));
  return until(
    () => [...document.querySelectorAll<HTMLButtonElement>('.context-menu button')].find((button) => button.textContent === 'Layer properties…'),
    'the "Layer properties…" item',
  );
}

const LAYER_PROPERTIES_FIELD = '.layer-properties input[type="text"]';

/**
 * Opens "Layer properties…" from the top layer row's context menu and answers
 * the ms from the item's click to the dialog painted; the dialog stays open.
 */
export async function openLayerProperties(): Promise<number> {
  return clickUntilPainted(await layerPropertiesItem(), LAYER_PROPERTIES_FIELD, 'the Layer properties dialog');
}

/**
 * Once the menu that holds `item` has had time to settle clicks `item`;
 * answers the ms until `selector` matches and the page with it is painted.
 * Two frames are not enough to settle on: the desktop web view may still be
 * painting the menu then, and that work would be counted as the dialog's,
 * while a user's click comes well after the menu is shown.
 */
async function clickUntilPainted(item: HTMLElement, selector: string, what: string): Promise<number> {
  await twoFrames();
  await settle();
  const start = performance.now();
  item.click();
  await until(() => document.querySelector(selector), what);
  const painted = await twoFrames();
  return painted - start;
}

/** Focuses the open dialog's Name field with its text selected, so typing replaces it. */
export function focusNameField(): boolean {
  const input = document.querySelector<HTMLInputElement>('.layer-properties input[type="text"]');
  if (!input) return false;
  input.focus();
  input.select();
  return document.activeElement === input;
}

export function nameFieldValue(): string | null {
  return document.querySelector<HTMLInputElement>('.layer-properties input[type="text"]')?.value ?? null;
}

/** Closes the open dialog with its Cancel button and waits until it is gone. */
export async function closeDialog(): Promise<void> {
  const cancel = [...document.querySelectorAll<HTMLButtonElement>('.layer-properties button')].find((button) => button.textContent === 'Cancel');
  cancel?.click();
  await until(() => !document.querySelector('.layer-properties'), 'the dialog to close');
  await twoFrames();
}

const LONG_TEXT_AREA = 'textarea[aria-label="Edit text on canvas"]';

/** Picks the Text tool and answers the stage's page box, for a drag from outside the page that makes a text. */
export async function pickTextTool(): Promise<{ x: number; y: number; width: number; height: number }> {
  const button = await until(() => document.querySelector<HTMLButtonElement>('button[data-drawing-tool="text"]'), 'the Text tool');
  button.click();
  await twoFrames();
  const stage = document.getElementById('drawing-stage');
  if (!stage) throw new Error('No stage.');
  const box = stage.getBoundingClientRect();
  return { x: box.x, y: box.y, width: box.width, height: box.height };
}

/**
 * Fills the on-canvas text editor that the drag opened with the editing
 * bench's 10,000-character text in one input (as a paste would), puts the
 * caret in its middle and focuses the editor; answers the text's length.
 */
export async function fillLongText(): Promise<number> {
  const area = await until(() => document.querySelector<HTMLTextAreaElement>(LONG_TEXT_AREA), 'the on-canvas text editor');
  area.focus();
  const content = benchText(false).text!.content.slice(0, 9_960);
  area.dispatchEvent(new InputEvent('beforeinput', { bubbles: true, cancelable: true, inputType: 'insertFromPaste' }));
  area.value = content;
  area.setSelectionRange(content.length, content.length);
  area.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertFromPaste' }));
  await twoFrames();
  const middle = Math.floor(area.value.length / 2);
  area.setSelectionRange(middle, middle);
  area.dispatchEvent(new Event('select', { bubbles: true }));
  await twoFrames();
  return document.activeElement === area ? area.value.length : -1;
}

/** For a comparison only: takes the Text panel's "Text content" box out of the page's layout. */
export function hideContentBox(): boolean {
  const box = document.querySelector<HTMLElement>('textarea[aria-label="Text content"]');
  if (box) box.style.display = 'none';
  return box !== null;
}

export function longTextLength(): number {
  return document.querySelector<HTMLTextAreaElement>(LONG_TEXT_AREA)?.value.length ?? -1;
}

/** A filled square of side 80 with its top left corner at (x, 200). */
const benchSquare = (x: number) => ({ id: 'walker', kind: 'rectangle', x, y: 200, width: 80, height: 80, rotation: 0, strokeWidth: 1, fill: '#3366cc', stroke: '#3366cc', points: [] });

/** The square keyed at frames 0 and 10 on an object track, in a 600-frame timeline (long enough to scroll). */
const LIVE_FRAMES = JSON.stringify({ format: 'tavrin-frames-1', duration: 600, tracks: [{ mode: 'object', keys: [0, 10].map((frame) => ({ frame, shapes: [benchSquare(100 + frame * 40)] })) }] });

const statusText = () => document.querySelector('.statusbar .status-text')?.textContent ?? '';

/** The item labelled `label` of application menu `menu`, with the menu opened. */
async function menuItem(menu: string, label: string): Promise<HTMLElement> {
  document.querySelector<HTMLButtonElement>(`button[data-application-menu="${menu}"]`)!.click();
  return until(
    () => [...document.querySelectorAll<HTMLElement>(`#application-menu-${menu} .menu-item`)].find((item) => item.querySelector('.menu-label')?.textContent === label),
    `the "${label}" item`,
  );
}

/**
 * Makes the first layer an object layer, inserts the square's keys as Tavrin
 * Frame JSON from the first cell's menu (the clipboard is replaced by one
 * that holds them) and creates a live tween between them with "Create live
 * tween…"; answers the document's frame count.
 */
export async function makeLiveSpan(): Promise<number> {
  Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { readText: async () => LIVE_FRAMES, writeText: async () => {} } });
  const mode = await until(() => document.querySelector<HTMLSelectElement>('.drawing-mode-controls select'), 'the drawing mode control');
  mode.value = 'object';
  mode.dispatchEvent(new Event('change', { bubbles: true }));
  await twoFrames();
  const grid = await until(() => document.querySelector<HTMLCanvasElement>('canvas.timeline-grid'), 'the timeline grid');
  const box = grid.getBoundingClientRect();
  grid.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2, clientX: box.left + 9, clientY: box.top + 39 }));
  const insert = await until(
    () => [...document.querySelectorAll<HTMLButtonElement>('.context-menu button')].find((button) => button.textContent?.startsWith('Insert Tavrin Frame JSON')),
    'the "Insert Tavrin Frame JSON" item',
  );
  insert.click();
  await until(() => statusText().endsWith('Tavrin Frame JSON'), 'the frames to be inserted');
  (await menuItem('Control', 'Create live tween…')).click();
  const create = await until(
    () => [...document.querySelectorAll<HTMLButtonElement>('dialog.live-tween-dialog[open] button')].find((button) => button.textContent === 'Create live tween' && !button.disabled),
    'an enabled "Create live tween" button',
  );
  create.click();
  await until(() => statusText() === 'Create live tween' && !document.querySelector('dialog[open]'), 'the live tween');
  await twoFrames();
  return Number(/\/\s*(\d+)/.exec(document.querySelector('.timeline-readout')?.textContent ?? '')?.[1] ?? -1);
}

const EDIT_LIVE_TWEEN_ROWS = 'dialog.live-tween-dialog[open] .live-edit-recipe';

/**
 * Opens "Edit live tween…" from the Control menu and answers the ms from the
 * item's click to the dialog painted with its recipe rows; the dialog stays open.
 */
export async function openEditLiveTween(): Promise<number> {
  return clickUntilPainted(await menuItem('Control', 'Edit live tween…'), EDIT_LIVE_TWEEN_ROWS, 'the Edit live tween dialog');
}

/** The measured dialogs: the item that opens each (its menu opened) and what shows the dialog is there. */
const DIALOGS = {
  layerProperties: { item: layerPropertiesItem, selector: LAYER_PROPERTIES_FIELD },
  editLiveTween: { item: () => menuItem('Control', 'Edit live tween…'), selector: EDIT_LIVE_TWEEN_ROWS },
};

let armedDialog: { item: HTMLElement; selector: string } | null = null;


/** Opens the menu that holds dialog `name`'s item and lets the page settle, so that the opening alone can be measured from outside. */
export async function armDialog(name: keyof typeof DIALOGS): Promise<boolean> {
  const dialog = DIALOGS[name];
  armedDialog = { item: await dialog.item(), selector: dialog.selector };
  await twoFrames();
  await settle();
  return true;
}

/** Clicks the armed item; answers the ms until the dialog is painted, and returns once the page has settled after it. */
export async function openArmedDialog(): Promise<number> {
  if (!armedDialog) throw new Error('No dialog is armed.');
  const { item, selector } = armedDialog;
  armedDialog = null;
  const start = performance.now();
  item.click();
  await until(() => document.querySelector(selector), 'the dialog');
  const painted = (await twoFrames()) - start;
  await settle();
  return painted;
}

/** Closes the open dialog with its "×" button and waits until it is gone. */
export async function closeOpenDialog(): Promise<void> {
  document.querySelector<HTMLButtonElement>('dialog[open] .dialog-close')?.click();
  await until(() => !document.querySelector('dialog[open]'), 'the dialog to close');
  await twoFrames();
}

export interface ScrollFigures {
  fps: number;
  /** Frames painted during the scroll. */
  frames: number;
  /** Median ms from one scroll step to the next frame painted. */
  stepMs: number;
  /** The first visible frame at the end, as the scrollbar tells it. */
  last: number;
}

/**
 * Scrolls the timeline with its frame scrollbar one step per animation frame
 * for `seconds` (a triangle wave over the scrollbar's range, as a user
 * dragging its thumb), with the editor page as it is: answers the frames
 * painted per second and each step's time to its next frame.
 */
export async function timelineScroll(seconds = 3): Promise<ScrollFigures> {
  const bar = await until(() => document.querySelector<HTMLInputElement>('input.timeline-scrollbar[aria-label="Timeline scroll"]'), 'the timeline scrollbar');
  const maximum = Number(bar.max);
  if (!(maximum > 20)) throw new Error(`The timeline cannot scroll (scrollbar maximum ${bar.max}).`);
  await twoFrames();
  const steps: number[] = [];
  const frames = await new Promise<number>((resolve) => {
    let count = 0;
    let stepped = 0;
    const began = performance.now();
    const step = (now: number) => {
      if (stepped) steps.push(now - stepped);
      if (now - began >= seconds * 1000) {
        resolve(count);
        return;
      }
      count += 1;
      const phase = ((now - began) / 1500) % 2;
      const target = Math.round(maximum * (phase < 1 ? phase : 2 - phase));
      bar.value = String(target === Number(bar.value) ? Math.max(0, target - 1) : target);
      bar.dispatchEvent(new Event('input', { bubbles: true }));
      stepped = performance.now();
      requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  });
  const last = Number(bar.value);
  bar.value = '0';
  bar.dispatchEvent(new Event('input', { bubbles: true }));
  await twoFrames();
  return { fps: frames / seconds, frames, stepMs: quantileOf(steps, 0.5), last };
}

const quantileOf = (values: number[], q: number) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? 0;
};
