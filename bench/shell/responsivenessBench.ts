// Input-to-paint latency of the editor page as a user sees it: bundled into
// the page by responsiveness.mjs (headless Chromium and the desktop web view
// in the same run). The key presses come from outside the page (Playwright's
// keyboard, WebDriver key actions through the window); the page only watches:
// a key's latency runs from its event time stamp to the second animation
// frame after its `input` event, when the frame that shows the character has
// been painted and composited. A dialog's latency runs from the menu item's
// click to the second animation frame after the dialog is in the page.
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

/**
 * Opens "Layer properties…" from the top layer row's context menu and answers
 * the ms from the item's click to the dialog painted; the dialog stays open.
 */
export async function openLayerProperties(): Promise<number> {
  const row = await until(() => document.querySelector<HTMLElement>('.timeline-layers .timeline-layer-row'), 'a layer row');
  const box = row.getBoundingClientRect();
  row.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: box.left + 20, clientY: box.top + box.height / 2 }));
  const item = await until(
    () => [...document.querySelectorAll<HTMLButtonElement>('.context-menu button')].find((button) => button.textContent === 'Layer properties…'),
    'the "Layer properties…" item',
  );
  await twoFrames();
  const start = performance.now();
  item.click();
  await until(() => document.querySelector('.layer-properties input[type="text"]'), 'the Layer properties dialog');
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
