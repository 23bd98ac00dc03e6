// The script preview panel's reading of what a user typed (stop frames, state
// conditions, JSON input, seek frames, breakpoint lines) and the sentences it
// shows after a run. Plain functions: the panel calls them, tests read them.
import { keyAtFrame } from '../document/project';
import type { Project, Shape } from '../document/records';
import { stageBounds } from '../geometry/shapeBounds';
import { strokeOutset } from '../geometry/shapeFillRegions';
import type { Box } from '../geometry/geometryTypes';
import { utf8Length } from './frameRecords';
import type { StateStop } from './scriptSession';

const STOP_FRAME_LIMIT = 999;
const PATH_TEXT_LIMIT = 16_384;
const VALUE_TEXT_LIMIT = 8_192;
const INPUT_TEXT_LIMIT = 65_536;
const RESERVED_KEYS = new Set(['__proto__', 'prototype', 'constructor']);

/** A whole one-based frame of the timeline, answered zero-based. */
function wholeFrame(text: string, duration: number): number | undefined {
  const trimmed = text.trim();
  if (!/^[0-9]+$/.test(trimmed)) return undefined;
  const frame = Number(trimmed);
  return Number.isSafeInteger(frame) && frame >= 1 && frame <= duration ? frame - 1 : undefined;
}

/** A tick budget 1..1000, or undefined. */
function tickBudget(text: string): number | undefined {
  const trimmed = text.trim();
  if (!/^[0-9]+$/.test(trimmed)) return undefined;
  const ticks = Number(trimmed);
  return ticks >= 1 && ticks <= 1_000 ? ticks : undefined;
}

/** The seek frame (zero-based) from its one-based text. */
export function readSeekFrame(text: string, duration: number): number {
  const frame = wholeFrame(text, duration);
  if (frame === undefined) throw new Error('Choose a whole frame within this timeline.');
  return frame;
}

/** "Run to frame": the stop frames (zero-based, the chosen one first) and the tick budget. */
export function readRunToFrame(stopText: string, additionalText: string, budgetText: string, duration: number): { stopAtFrames: number[]; ticks: number } {
  const stop = wholeFrame(stopText, duration);
  if (stop === undefined) throw new Error('Choose a whole stop frame within this timeline.');
  const ticks = tickBudget(budgetText);
  if (ticks === undefined) throw new Error('Choose a tick budget between 1 and 1000.');
  const parts = additionalText.trim() === '' ? [] : additionalText.split(',').map((part) => part.trim());
  if (parts.length > STOP_FRAME_LIMIT) throw new Error('Use at most 999 additional stop frames.');
  const frames = new Set([stop]);
  for (const part of parts) {
    if (!/^[0-9]+$/.test(part)) throw new Error('Additional stop frames must be whole frames separated by commas.');
    const frame = Number(part);
    if (frame < 1 || frame > duration) throw new Error('Additional stop frames must be within this timeline.');
    frames.add(frame - 1);
  }
  return { stopAtFrames: [...frames], ticks };
}

export type StateComparison = 'equals' | 'changed' | 'lt' | 'lte' | 'gt' | 'gte';

/** The comparisons offered, with their labels. */
export const STATE_COMPARISONS: [StateComparison, string][] = [
  ['equals', 'Equals (literal)'],
  ['changed', 'Changes during this run'],
  ['lt', 'Less than'],
  ['lte', 'Less than or equal'],
  ['gt', 'Greater than'],
  ['gte', 'Greater than or equal'],
];

/** "Run to state value": one state stop and its tick budget. */
export function readStateCondition(pathText: string, comparison: StateComparison, valueText: string, budgetText: string): { stop: StateStop; ticks: number } {
  if (pathText.length > PATH_TEXT_LIMIT || valueText.length > VALUE_TEXT_LIMIT) throw new Error('State condition text exceeds its limit.');
  const unreadable = () => new Error('Use a JSON string array for the state path and a JSON primitive for its value.');
  let path: unknown;
  let value: unknown;
  try {
    path = JSON.parse(pathText);
    if (comparison !== 'changed') value = JSON.parse(valueText);
  } catch {
    throw unreadable();
  }
  if (!Array.isArray(path) || path.length < 1 || path.length > 16 || !path.every((key) => typeof key === 'string' && key.length <= 128 && !RESERVED_KEYS.has(key)))
    throw new Error('State path requires 1 to 16 supported string keys (128 characters each).');
  const ticks = tickBudget(budgetText);
  if (ticks === undefined) throw new Error('Choose a state tick budget between 1 and 1000.');
  const keys = path as string[];
  if (comparison === 'changed') return { stop: { path: keys, changed: true }, ticks };
  if (comparison === 'equals') {
    if (!(value === null || typeof value === 'boolean' || (typeof value === 'number' && Number.isFinite(value)) || (typeof value === 'string' && value.length <= 1_024)))
      throw new Error('State value must be null, boolean, finite number or a string of at most 1024 characters.');
    return { stop: { path: keys, equals: value }, ticks };
  }
  if (typeof value !== 'number' || !Number.isFinite(value)) throw new Error('Numeric comparison requires a finite JSON number.');
  return { stop: { path: keys, comparison, value }, ticks };
}

/** The JSON input a user typed: one JSON object. */
export function readInputJson(text: string): Record<string, unknown> {
  if (text.length > INPUT_TEXT_LIMIT || utf8Length(text) > INPUT_TEXT_LIMIT) throw new Error('Input JSON text exceeds 64 KiB.');
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw new Error('Type the input as one JSON object.');
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) throw new Error('Type the input as one JSON object.');
  return value as Record<string, unknown>;
}

/** The breakpoint line: a positive whole number. */
export function readBreakpointLine(text: string): number {
  const trimmed = text.trim();
  const line = /^[0-9]+$/.test(trimmed) ? Number(trimmed) : 0;
  if (!Number.isSafeInteger(line) || line < 1) throw new Error('Enter the source line of an executable statement.');
  return line;
}

const ticksText = (ticks: number) => `${ticks} script tick${ticks === 1 ? '' : 's'}`;

/** The status after a successful run; `frame` is zero-based. */
export function runSentence(outcome: { frame: number; ticks: number; matchedState: boolean; stoppedAtFrame: boolean; targeted: boolean }): string {
  const frame = outcome.frame + 1;
  if (outcome.matchedState) return `State condition matched at frame ${frame} after ${ticksText(outcome.ticks)}.`;
  if (outcome.stoppedAtFrame) return `Stopped at frame ${frame} after ${ticksText(outcome.ticks)}.`;
  return `Completed ${ticksText(outcome.ticks)}.${outcome.targeted ? ' Tick budget exhausted before target.' : ''}`;
}

/** The status after a replay matched. */
export function replaySentence(ticks: number, seeks: number, inputs: number, playback: number): string {
  let text = `Replay matched ${ticks} ticks and ${seeks} seek inputs.`;
  if (inputs > 0) text += ` ${inputs} JSON inputs replayed.`;
  if (playback > 0) text += ` ${playback} playback inputs replayed.`;
  return text;
}

/** The line of the status that names where the timeline is; `frame` is zero-based. */
export const positionSentence = (frame: number, tick: number, playing: boolean, entryPending: boolean): string =>
  `Frame ${frame + 1} · Tick ${tick} · ${playing ? 'Playing' : 'Stopped'} · Entry ${entryPending ? 'pending' : 'complete'}`;

/** The note that describes the checkpoint slot; `frame` is zero-based. */
export const checkpointSentence = (frame: number, tick: number): string =>
  `Checkpoint: frame ${frame + 1}, tick ${tick}. Capturing replaces it; preparing again or closing discards it. It stores timeline, seeded random state and JSON state, not a JavaScript heap.`;

/** Where a text field sits over the preview image, in document units, and the text's own look. */
export interface TextFieldOverlay {
  x: number;
  y: number;
  width: number;
  height: number;
  font: string;
  size: number;
  bold: boolean;
  italic: boolean;
  align: 'left' | 'center' | 'right';
  color: string;
}

export interface PreviewTextField {
  binding: string;
  value: string;
  /** Present when the field is drawn over the image; otherwise it is listed below it. */
  overlay?: TextFieldOverlay;
}

const OPAQUE_COLOUR = /^#(?:[0-9a-f]{3}|[0-9a-f]{6}|[0-9a-f]{6}ff)$/i;

/** A plain text box: unrotated, untransformed, fully opaque, without stroke, gradient, effects or styled runs. */
function plainTextBox(shape: Shape): boolean {
  const text = shape.text!;
  return (
    shape.rotation === 0 &&
    shape.transform === undefined &&
    (shape.opacity ?? 1) === 1 &&
    shape.strokeWidth === 0 &&
    shape.fillEnabled !== false &&
    OPAQUE_COLOUR.test(shape.fill) &&
    !shape.gradient &&
    !shape.bitmap &&
    (shape.blendMode === undefined || shape.blendMode === 'normal') &&
    !shape.blurRadius &&
    !shape.tint &&
    !shape.groupBlur &&
    (text.runs === undefined || text.runs.length === 0) &&
    (text.scaleX ?? 1) === 1 &&
    (text.scaleY ?? 1) === 1 &&
    shape.width > 0 &&
    shape.height > 0
  );
}

/** The stage box a shape may paint in, its stroke included. */
function paintedBox(shape: Shape): Box {
  const box = stageBounds(shape);
  const pad = strokeOutset(shape);
  return { left: box.left - pad, top: box.top - pad, right: box.right + pad, bottom: box.bottom + pad };
}

const overlaps = (a: Box, b: Box) =>
  a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

/**
 * The preview's text fields on a frame: one per binding of a visible text
 * shape that has a dynamic binding and is marked as input (a binding used
 * twice yields none); the value is the state's text for the binding, else
 * the authored content. A plain text box on an unmasked layer that no
 * artwork drawn after it overlaps gets its place over the image.
 */
export function previewTextFields(artwork: Pick<Project, 'layers'> & Partial<Pick<Project, 'layerMasks'>>, frame: number, textValues: unknown): PreviewTextField[] {
  const masked = new Set((artwork.layerMasks ?? []).flatMap((mask) => [mask.maskLayerId, ...mask.layerIds]));
  const drawn = artwork.layers.map((layer) => (!layer.visible || layer.guideLayer || layer.keys.length === 0 || layer.keys[0].frame > frame ? [] : keyAtFrame(layer, frame).shapes));
  const coveredAfter = (layerIndex: number, shapeIndex: number, box: Box) =>
    drawn.some((shapes, index) => index >= layerIndex && shapes.some((other, at) => (index > layerIndex || at > shapeIndex) && overlaps(paintedBox(other), box)));
  const found = new Map<string, PreviewTextField | null>();
  artwork.layers.forEach((layer, layerIndex) => {
    drawn[layerIndex].forEach((shape, shapeIndex) => {
      const text = shape.text;
      if (shape.kind !== 'text' || !text?.input || !text.dynamicBinding || shape.opacity === 0) return;
      const binding = text.dynamicBinding;
      const field: PreviewTextField = { binding, value: text.content };
      const box = { left: shape.x, top: shape.y, right: shape.x + shape.width, bottom: shape.y + shape.height };
      if (!layer.outline && !masked.has(layer.id) && plainTextBox(shape) && !coveredAfter(layerIndex, shapeIndex, box)) {
        const { font, size, bold, italic, align } = text;
        field.overlay = { x: shape.x, y: shape.y, width: shape.width, height: shape.height, font, size, bold, italic, align, color: shape.fill };
      }
      found.set(binding, found.has(binding) ? null : field);
    });
  });
  const values = typeof textValues === 'object' && textValues !== null ? (textValues as Record<string, unknown>) : {};
  return [...found.values()].flatMap((field) => {
    if (!field) return [];
    const current = Object.prototype.hasOwnProperty.call(values, field.binding) ? values[field.binding] : undefined;
    return [{ ...field, value: typeof current === 'string' ? current : field.value }];
  });
}
