// Timeline records beside the layers: frame labels, comments and scripts,
// sound clips and opacity bindings, with their checks and edit helpers.
import { validateMotionEasing, type MotionEasing } from './easing';
import { assertProject } from '../base/projectErrors';
import { isOwnDataField, isPlainArray, isPlainRecord, isDenseDataArray } from '../base/plainData';
import type {
  Asset,
  AudioClip,
  FrameComment,
  FrameLabel,
  FrameScript,
  Layer,
  OpacityBinding,
  Project,
  ShapeKind,
} from './records';

const controlCharacters = /[\u0000-\u001f\u007f]/;
const commentControlCharacters = /[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f]/;

/** UTF-8 length of a JavaScript string (lone surrogates count as 3 bytes, as TextEncoder writes U+FFFD). */
export function utf8Length(text: string): number {
  let bytes = 0;
  for (let i = 0; i < text.length; i += 1) {
    const code = text.charCodeAt(i);
    if (code < 0x80) bytes += 1;
    else if (code < 0x800) bytes += 2;
    else if (code >= 0xd800 && code <= 0xdbff && i + 1 < text.length) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        bytes += 4;
        i += 1;
      } else bytes += 3;
    } else bytes += 3;
  }
  return bytes;
}

function hasExactlyFields(record: Record<string, unknown>, a: string, b: string): boolean {
  const keys = Object.keys(record);
  return keys.length === 2 && isOwnDataField(record, a) && isOwnDataField(record, b);
}

// ------------------------------------------------------------ frame labels

function validFrameLabelName(name: unknown): boolean {
  return (
    typeof name === 'string' &&
    name.length >= 1 &&
    name.length <= 80 &&
    name.trim() === name &&
    !controlCharacters.test(name)
  );
}

export function validateFrameLabels(labels: unknown, duration: number): FrameLabel[] {
  if (labels === undefined) return [];
  if (!isDenseDataArray(labels) || labels.length > duration) throw new Error('Invalid timeline frame labels.');
  const names = new Set<string>();
  let previous = -1;
  for (const label of labels) {
    if (!isPlainRecord(label) || !hasExactlyFields(label, 'frame', 'name')) throw new Error('Invalid frame label record.');
    const { frame, name } = label;
    if (
      typeof frame !== 'number' ||
      !Number.isInteger(frame) ||
      frame <= previous ||
      frame >= duration ||
      !validFrameLabelName(name)
    ) {
      throw new Error('Choose a valid frame and a label of 1–80 characters.');
    }
    if (names.has(name as string)) throw new Error('Frame label names must be unique in this timeline.');
    names.add(name as string);
    previous = frame;
  }
  return labels as FrameLabel[];
}

/** The owner's `frameLabels` must be a plain enumerable data field when present. */
export function checkFrameLabelsField(owner: object, duration: number): void {
  if (Object.prototype.hasOwnProperty.call(owner, 'frameLabels') && !isOwnDataField(owner, 'frameLabels')) {
    throw new Error('Frame labels require original data.');
  }
  validateFrameLabels((owner as { frameLabels?: unknown }).frameLabels, duration);
}

function requireExistingFrame(duration: number, frame: number, message: string): void {
  if (!Number.isInteger(frame) || frame < 0 || frame >= duration) throw new Error(message);
}

/** The new label list, or undefined when it becomes empty. */
export function setFrameLabel(
  labels: readonly FrameLabel[] | undefined,
  duration: number,
  frame: number,
  name: string | null,
): FrameLabel[] | undefined {
  validateFrameLabels(labels, duration);
  requireExistingFrame(duration, frame, 'Choose an existing frame for its label.');
  const next = (labels ?? []).filter((label) => label.frame !== frame).map((label) => ({ ...label }));
  if (name !== null) {
    if (typeof name !== 'string') throw new Error('Enter a frame label.');
    next.push({ frame, name: name.trim() });
  }
  next.sort((a, b) => a.frame - b.frame);
  validateFrameLabels(next, duration);
  return next.length > 0 ? next : undefined;
}

// ---------------------------------------------------------- frame comments

const COMMENT_BUDGET = 262_144;

export function validateFrameComments(comments: unknown, duration: number): FrameComment[] {
  if (comments === undefined) return [];
  if (!isDenseDataArray(comments) || comments.length > duration) throw new Error('Invalid timeline frame comments.');
  let previous = -1;
  let total = 0;
  for (const comment of comments) {
    if (!isPlainRecord(comment) || !hasExactlyFields(comment, 'frame', 'text')) {
      throw new Error('Invalid frame comment record.');
    }
    const { frame, text } = comment;
    if (typeof frame !== 'number' || !Number.isInteger(frame) || frame <= previous || frame >= duration) {
      throw new Error('Choose an existing frame for its comment.');
    }
    if (typeof text !== 'string' || text.trim() === '' || text.length > 2000 || commentControlCharacters.test(text)) {
      throw new Error('Enter a comment of up to 2000 characters.');
    }
    total += text.length;
    if (total > COMMENT_BUDGET) throw new Error('Timeline frame comments exceed their text budget.');
    previous = frame;
  }
  return comments as FrameComment[];
}

export function checkFrameCommentsField(owner: object, duration: number): void {
  if (Object.prototype.hasOwnProperty.call(owner, 'frameComments') && !isOwnDataField(owner, 'frameComments')) {
    throw new Error('Frame comments require original data.');
  }
  validateFrameComments((owner as { frameComments?: unknown }).frameComments, duration);
}

/** The new comment list, or undefined when it becomes empty. The text is stored as given. */
export function setFrameComment(
  comments: readonly FrameComment[] | undefined,
  duration: number,
  frame: number,
  text: string | null,
): FrameComment[] | undefined {
  validateFrameComments(comments, duration);
  requireExistingFrame(duration, frame, 'Choose an existing frame for its comment.');
  const next = (comments ?? []).filter((comment) => comment.frame !== frame).map((comment) => ({ ...comment }));
  if (text !== null) next.push({ frame, text });
  next.sort((a, b) => a.frame - b.frame);
  validateFrameComments(next, duration);
  return next.length > 0 ? next : undefined;
}

// ----------------------------------------------------------- frame scripts

const SCRIPT_COUNT_LIMIT = 10_000;
const SCRIPT_BYTES_LIMIT = 262_144;

function checkScriptTable(table: unknown, duration: number): { count: number; bytes: number } {
  if (table === undefined) return { count: 0, bytes: 0 };
  assertProject(isPlainArray(table) && table.length <= SCRIPT_COUNT_LIMIT, 'frame script table');
  let previous = -1;
  let bytes = 0;
  for (const script of table) {
    assertProject(isPlainRecord(script), 'frame script table');
    const { frame, source } = script;
    assertProject(
      typeof frame === 'number' && Number.isInteger(frame) && frame > previous && frame < duration,
      'frame script position/order',
    );
    assertProject(typeof source === 'string' && source.length <= SCRIPT_BYTES_LIMIT, 'frame script source');
    bytes += utf8Length(source as string);
    assertProject(bytes <= SCRIPT_BYTES_LIMIT, 'frame script source budget');
    previous = frame;
  }
  return { count: table.length, bytes };
}

/** Every frame script table of the document (root, scenes, symbol timelines) and the project-wide budgets. */
export function validateFrameScripts(project: Record<string, unknown>): void {
  const duration = project.duration as number;
  let count = 0;
  let bytes = 0;
  const add = (table: unknown, tableDuration: number) => {
    const totals = checkScriptTable(table, tableDuration);
    count += totals.count;
    bytes += totals.bytes;
  };
  add(project.frameScripts, duration);
  const scenes = project.scenes as { entries?: unknown } | undefined;
  if (isPlainRecord(scenes) && Array.isArray(scenes.entries)) {
    for (const entry of scenes.entries) {
      if (!isPlainRecord(entry) || !isPlainRecord(entry.data)) continue;
      const data = entry.data;
      add(data.frameScripts, typeof data.duration === 'number' ? data.duration : duration);
    }
  }
  if (Array.isArray(project.symbols)) {
    for (const symbol of project.symbols) {
      assertProject(isPlainRecord(symbol), 'symbol identity');
      assertProject(!Object.prototype.hasOwnProperty.call(symbol, 'frameScripts'), 'symbol frame scripts belong to an existing timeline');
      const timeline = symbol.timeline;
      if (!isPlainRecord(timeline) || timeline.frameScripts === undefined) continue;
      const symbolDuration = timeline.duration;
      assertProject(
        typeof symbolDuration === 'number' && Number.isInteger(symbolDuration) && symbolDuration >= 1 && symbolDuration <= 10_000,
        'symbol duration',
      );
      add(timeline.frameScripts, symbolDuration);
    }
  }
  assertProject(count <= SCRIPT_COUNT_LIMIT, 'frame script count budget');
  assertProject(bytes <= SCRIPT_BYTES_LIMIT, 'frame script source budget');
}

/** Sets or removes the root timeline's script at `frame` (in place), checking every script table. */
export function setFrameScript(project: Project, frame: number, source: string | null): void {
  assertProject(Number.isInteger(frame) && frame >= 0 && frame < project.duration, 'frame script position');
  validateFrameScripts(project as unknown as Record<string, unknown>);
  const table: FrameScript[] = (project.frameScripts ?? []).filter((script) => script.frame !== frame);
  if (source !== null) table.push({ frame, source });
  table.sort((a, b) => a.frame - b.frame);
  validateFrameScripts({ ...(project as unknown as Record<string, unknown>), frameScripts: table });
  if (table.length > 0) project.frameScripts = table;
  else delete project.frameScripts;
}

// ------------------------------------------------------------- sound clips

export function validateAudioClips(clips: unknown, duration: number, assets: readonly Asset[]): void {
  if (clips === undefined) return;
  assertProject(isPlainArray(clips) && clips.length <= 10_000, 'audio clip count');
  const audio = new Map<string, number>();
  for (const asset of assets) if (asset.audio) audio.set(asset.id, asset.audio.frames);
  const ids = new Set<string>();
  for (const clip of clips) {
    const record = (isPlainRecord(clip) ? clip : {}) as Record<string, unknown>;
    const id = record.id;
    assertProject(
      isPlainRecord(clip) && typeof id === 'string' && id.length >= 1 && id.length <= 200 && !ids.has(id),
      'audio clip identity',
    );
    ids.add(id as string);
    const frames = typeof record.assetId === 'string' ? audio.get(record.assetId) : undefined;
    assertProject(frames !== undefined, 'audio clip asset reference');
    const { startFrame, offsetSamples, gain } = record;
    assertProject(
      Number.isInteger(startFrame) &&
        (startFrame as number) >= 0 &&
        (startFrame as number) < duration &&
        Number.isInteger(offsetSamples) &&
        (offsetSamples as number) >= 0 &&
        (offsetSamples as number) <= frames,
      'audio clip timing',
    );
    assertProject(typeof gain === 'number' && Number.isFinite(gain) && Math.abs(gain) <= 16, 'audio clip gain');
    const room = frames - (offsetSamples as number);
    for (const fade of [record.fadeInSamples, record.fadeOutSamples]) {
      assertProject(fade === undefined || (Number.isInteger(fade) && (fade as number) >= 0 && (fade as number) <= room), 'audio clip fade');
    }
  }
}

// -------------------------------------------------------- opacity bindings

export type OpacityEase = 'linear' | 'hold' | MotionEasing;

export interface OpacityInterval {
  start: number;
  end: number;
  kind: ShapeKind;
  symbolId: string | undefined;
  keys: { frame: number; opacity: number; ease: OpacityEase }[];
}

/** Per layer id and shape id, the sorted intervals that opacity bindings own. */
export type OpacityTracks = Map<string, Map<string, OpacityInterval[]>>;

export function validateOpacityBindings(bindings: unknown, layers: readonly Layer[], duration: number): OpacityTracks {
  if (!Array.isArray(bindings)) throw new Error('Expected an array of opacity bindings.');
  const layerById = new Map<string, Layer>();
  for (const layer of layers) {
    if (layerById.has(layer.id)) throw new Error('Ambiguous opacity layer identity.');
    layerById.set(layer.id, layer);
  }
  const tracks: OpacityTracks = new Map();
  const seenLayers = new Set<string>();
  for (const binding of bindings) {
    if (!isPlainRecord(binding)) throw new Error('Invalid opacity binding.');
    const layer = typeof binding.layerId === 'string' ? layerById.get(binding.layerId) : undefined;
    if (!layer || typeof binding.shapeId !== 'string' || binding.shapeId === '') {
      throw new Error('Missing opacity binding target.');
    }
    const { start, end } = binding as unknown as OpacityBinding;
    if (!Number.isInteger(start) || !Number.isInteger(end) || start < 0 || start > end || end >= duration) {
      throw new Error('Invalid opacity binding interval.');
    }
    if (!Number.isInteger(duration) || duration < 1 || duration > 100_000) throw new Error('Invalid opacity track duration.');
    const keys = binding.keys;
    if (!Array.isArray(keys) || keys.length < 1 || keys.length > duration) {
      throw new Error('An opacity track needs one or more distinct frames within its duration.');
    }
    let previous = -1;
    const normalized: OpacityInterval['keys'] = [];
    for (const key of keys) {
      if (!isPlainRecord(key)) throw new Error('Invalid opacity key.');
      const { frame, opacity, ease } = key;
      if (typeof frame !== 'number' || !Number.isInteger(frame) || frame <= previous || frame >= duration) {
        throw new Error('Opacity key frames must be unique, increasing integers inside the timeline.');
      }
      if (typeof opacity !== 'number' || !Number.isFinite(opacity) || opacity < 0 || opacity > 1) {
        throw new Error('Opacity must be a finite number between 0 and 1.');
      }
      if (ease !== undefined && ease !== 'hold') validateMotionEasing(ease);
      normalized.push({ frame, opacity, ease: (ease ?? 'linear') as OpacityEase });
      previous = frame;
    }
    if (normalized[0].frame < start || normalized[normalized.length - 1].frame > end) {
      throw new Error('Opacity keys must lie inside their binding interval.');
    }
    if (!seenLayers.has(layer.id)) {
      seenLayers.add(layer.id);
      if (layer.keys.length === 0 || layer.keys[0].frame !== 0) throw new Error('Missing initial artwork exposure.');
      for (let i = 1; i < layer.keys.length; i += 1) {
        const frame = layer.keys[i].frame;
        if (!Number.isInteger(frame) || frame <= layer.keys[i - 1].frame || frame >= duration) {
          throw new Error('Invalid artwork exposure ordering.');
        }
      }
    }
    let identity: { kind: ShapeKind; symbolId: string | undefined } | undefined;
    layer.keys.forEach((key, index) => {
      const last = index + 1 < layer.keys.length ? layer.keys[index + 1].frame - 1 : duration - 1;
      if (key.frame > end || last < start) return;
      const matches = key.shapes.filter((shape) => shape.id === binding.shapeId);
      if (matches.length !== 1) throw new Error('Opacity target must exist uniquely throughout its interval.');
      const shape = matches[0];
      if (!identity) identity = { kind: shape.kind, symbolId: shape.symbolId };
      else if (identity.kind !== shape.kind || identity.symbolId !== shape.symbolId) {
        throw new Error('Opacity target changes identity inside its interval.');
      }
    });
    if (!identity) throw new Error('Opacity interval has no artwork.');
    let perShape = tracks.get(layer.id);
    if (!perShape) tracks.set(layer.id, (perShape = new Map()));
    const intervals = perShape.get(binding.shapeId) ?? [];
    intervals.push({ start, end, kind: identity.kind, symbolId: identity.symbolId, keys: normalized });
    perShape.set(binding.shapeId, intervals);
  }
  for (const perShape of tracks.values()) {
    for (const intervals of perShape.values()) {
      intervals.sort((a, b) => a.start - b.start);
      for (let i = 1; i < intervals.length; i += 1) {
        if (intervals[i].start <= intervals[i - 1].end) throw new Error('Opacity bindings overlap on the same artwork.');
      }
    }
  }
  return tracks;
}
