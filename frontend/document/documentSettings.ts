// The document's own settings (stage size, frame rate, length, stage colour)
// as ordinary edits, and the canvas resize with its handle arithmetic.
import { atan2 } from '../base/deterministicMath';
import { applyEdit, applyValidatedEdit } from './editPipeline';
import type { CanvasBounds, CanvasResizeState, EditorStore } from './editorStore';
import { setCanvasResize, setCurrentFrame, showNotice } from './editorView';
import type { Project } from './records';

export type DocumentSettingMember = 'width' | 'height' | 'fps' | 'duration';

export const STAGE_SIZE_LIMIT = 8192;

export interface SettingsContext {
  /** A symbol is edited in isolation: only the duration changes, up to 10,000 frames. */
  symbolIsolation?: boolean;
}

function limitOf(member: DocumentSettingMember, context: SettingsContext): number {
  if (member === 'fps') return 120;
  if (member === 'duration') return context.symbolIsolation ? 10_000 : 100_000;
  return STAGE_SIZE_LIMIT;
}

function showError(store: EditorStore, message: string): void {
  showNotice(store, new Error(message));
}

const settingLabels: Record<DocumentSettingMember, string> = { width: 'Width', height: 'Height', fps: 'FPS', duration: 'Frames' };

/** The sentence shown for a value outside a setting's range. */
export function settingRangeText(member: DocumentSettingMember, context: SettingsContext = {}): string {
  return `${settingLabels[member]} must be a whole number from 1 to ${limitOf(member, context).toLocaleString('en-US')}.`;
}

/**
 * Why a timeline of `document` cannot be cut to `duration` frames: a key,
 * frame label, comment, frame script or sound clip at or past the new end.
 */
export function durationRefusal(document: Project, duration: number): string | undefined {
  if (document.layers.some((layer) => layer.keys.some((key) => key.frame >= duration))) {
    return 'Remove keyframes beyond the new duration first.';
  }
  if ((document.frameLabels ?? []).some((label) => label.frame >= duration)) {
    return 'Remove frame labels beyond the new duration first.';
  }
  if ((document.frameComments ?? []).some((comment) => comment.frame >= duration)) {
    return 'Remove frame comments beyond the new duration first.';
  }
  if ((document.frameScripts ?? []).some((script) => script.frame >= duration)) {
    return 'Remove frame scripts beyond the new duration first.';
  }
  if ((document.audioClips ?? []).some((clip) => clip.startFrame >= duration)) {
    return 'Remove sound clips beyond the new duration first.';
  }
  return undefined;
}

/**
 * The change handler of the four inputs. A value outside the range is not
 * applied (the input shows the current value again) and the notice names the
 * allowed range; an empty or non-numeric text is ignored.
 */
export function changeDocumentSetting(
  store: EditorStore,
  member: DocumentSettingMember,
  text: string,
  context: SettingsContext = {},
): void {
  if (context.symbolIsolation && member !== 'duration') return;
  const value = Math.floor(Number(text));
  if (text.trim() === '' || !Number.isFinite(value)) return;
  if (value < 1 || value > limitOf(member, context)) return showError(store, settingRangeText(member, context));
  if (member === 'duration') {
    const refusal = durationRefusal(store.state.document.value, value);
    if (refusal) return showError(store, refusal);
    // Anything else that reaches past the end (an opacity channel, a remembered
    // span) is caught by validating the shortened document before it is recorded.
    applyValidatedEdit(store, 'Change duration', (project) => {
      if ((project.opacityBindings ?? []).some((binding) => binding.end >= value)) {
        throw new Error('An opacity channel extends beyond the new duration. Shorten or remove it first.');
      }
      project.duration = value;
    });
    setCurrentFrame(store, store.state.frame.value);
    return;
  }
  applyEdit(store, `Change ${member}`, (project) => {
    project[member] = value;
  });
  setCurrentFrame(store, store.state.frame.value);
}

/** "Stage color". */
export function changeStageColor(store: EditorStore, color: string): void {
  applyEdit(store, 'Change stage color', (project) => {
    project.background = color;
  });
}

// ------------------------------------------------------------ canvas resize

export function startCanvasResize(store: EditorStore, blocked: boolean): boolean {
  const { state } = store;
  if (state.canvasResize.value || blocked) return false;
  const document = state.document.value;
  setCanvasResize(store, {
    document,
    revision: state.revision.value,
    bounds: { width: document.width, height: document.height, left: 0, top: 0 },
  });
  return true;
}

/** The resize state while still valid; it ends by itself when the document changed or settings are blocked. */
export function activeCanvasResize(store: EditorStore, blocked: boolean): CanvasResizeState | null {
  const { state } = store;
  const resize = state.canvasResize.value;
  if (!resize) return null;
  if (blocked || resize.document !== state.document.value || resize.revision !== state.revision.value) {
    setCanvasResize(store, null);
    return null;
  }
  return resize;
}

export function proposeCanvasBounds(store: EditorStore, bounds: CanvasBounds): void {
  const resize = store.state.canvasResize.value;
  if (resize) setCanvasResize(store, { ...resize, bounds: { ...bounds } });
}

/**
 * Ends the resize. With accept, sets the proposed size as the edit "Resize
 * canvas" and answers the stage pan offset (the view's linear part applied to
 * the centre shift); otherwise answers nothing.
 */
export function finishCanvasResize(
  store: EditorStore,
  accept: boolean,
  viewLinear: readonly [number, number, number, number] = [1, 0, 0, 1],
  blocked = false,
): { x: number; y: number } | undefined {
  const resize = activeCanvasResize(store, blocked);
  const { state } = store;
  setCanvasResize(store, null);
  if (!accept || !resize) return undefined;
  const { width, height, left, top } = resize.bounds;
  const document: Project = state.document.value;
  const oldWidth = document.width;
  const oldHeight = document.height;
  if (width === oldWidth && height === oldHeight) return undefined;
  applyEdit(store, 'Resize canvas', (project) => {
    project.width = width;
    project.height = height;
  });
  const now = state.document.value;
  if (now.width !== width || now.height !== height) return undefined;
  const sx = left + (width - oldWidth) / 2;
  const sy = top + (height - oldHeight) / 2;
  const [a, b, c, d] = viewLinear;
  return { x: a * sx + c * sy, y: b * sx + d * sy };
}

export interface ResizeHandle {
  name: string;
  hx: -1 | 0 | 1;
  hy: -1 | 0 | 1;
}

export const RESIZE_HANDLES: readonly ResizeHandle[] = [
  { name: 'top left', hx: -1, hy: -1 },
  { name: 'top', hx: 0, hy: -1 },
  { name: 'top right', hx: 1, hy: -1 },
  { name: 'right', hx: 1, hy: 0 },
  { name: 'bottom right', hx: 1, hy: 1 },
  { name: 'bottom', hx: 0, hy: 1 },
  { name: 'bottom left', hx: -1, hy: 1 },
  { name: 'left', hx: -1, hy: 0 },
];

export function resizeHandleLabel(handle: ResizeHandle): string {
  return `Resize canvas from ${handle.name}`;
}

/** Where a handle sits in view pixels. */
export function resizeHandlePosition(
  handle: ResizeHandle,
  bounds: CanvasBounds,
  view: readonly [number, number, number, number, number, number],
): { x: number; y: number } {
  const u = ((handle.hx + 1) * bounds.width) / 2;
  const v = ((handle.hy + 1) * bounds.height) / 2;
  return { x: view[0] * u + view[2] * v + view[4], y: view[1] * u + view[3] * v + view[5] };
}

/** Bounds proposed by moving a handle (dx, dy) stage units from the bounds at the start of the drag. */
export function proposeFromHandle(start: CanvasBounds, handle: ResizeHandle, dx: number, dy: number, limit = STAGE_SIZE_LIMIT): CanvasBounds {
  const clamp = (value: number) => Math.min(limit, Math.max(1, value));
  const width = clamp(Math.round(start.width + handle.hx * dx));
  const height = clamp(Math.round(start.height + handle.hy * dy));
  return {
    width,
    height,
    left: handle.hx === -1 ? start.left + (start.width - width) : start.left,
    top: handle.hy === -1 ? start.top + (start.height - height) : start.top,
  };
}

/** Pointer travel in screen pixels to stage units, through the view size over the screen size and the inverse linear part. */
export function pointerTravelToStage(
  travel: { x: number; y: number },
  screen: { width: number; height: number },
  view: { width: number; height: number },
  linear: readonly [number, number, number, number],
): { dx: number; dy: number } {
  const vx = (travel.x * view.width) / screen.width;
  const vy = (travel.y * view.height) / screen.height;
  const [a, b, c, d] = linear;
  const det = a * d - b * c;
  return { dx: (d * vx - c * vy) / det, dy: (-b * vx + a * vy) / det };
}

/** Stage units moved by an arrow key on a focused handle, or nothing for other keys or modifiers. */
export function keyboardHandleTravel(
  key: string,
  modifiers: { shift: boolean; alt: boolean; ctrl: boolean; meta: boolean },
): { dx: number; dy: number } | undefined {
  if (modifiers.alt || modifiers.ctrl || modifiers.meta) return undefined;
  const step = modifiers.shift ? 10 : 1;
  switch (key) {
    case 'ArrowLeft':
      return { dx: -step, dy: 0 };
    case 'ArrowRight':
      return { dx: step, dy: 0 };
    case 'ArrowUp':
      return { dx: 0, dy: -step };
    case 'ArrowDown':
      return { dx: 0, dy: step };
    default:
      return undefined;
  }
}

/** The resize cursor of a handle after the view's rotation, rounded to 45 degrees. */
export function resizeCursor(handle: ResizeHandle, view: readonly [number, number, number, number, number, number]): string {
  const degrees = ((atan2(handle.hy, handle.hx) + atan2(view[1], view[0])) * 180) / Math.PI;
  const step = ((Math.round(degrees / 45) % 4) + 4) % 4;
  return ['ew-resize', 'nwse-resize', 'ns-resize', 'nesw-resize'][step];
}
