// "Tavrin Frame JSON": blocks of frames of plain layers as text on the system
// clipboard. A block is one track per layer with its drawing mode and keys
// from frame 0; it is written from the timeline's frame-range copy and
// inserted by its multi-layer paste, with fresh shape and group ids.
import { isPlainRecord } from '../base/plainData';
import { createLayer, createProject, newId } from '../document/project';
import type { DrawingMode, Layer, LayerKey, Project, Shape } from '../document/records';
import { validateProject } from '../document/validateProject';
import { copyFrameRange, pasteFrameRange, type MultiLayerFrames } from './frameClips';
import { artworkFieldsKnown, checkArtworkShapes, CLIPBOARD_TEXT_LIMIT } from '../document/artworkClipboard';

export const FRAMES_FORMAT = 'tavrin-frames-1';

export const FRAMES_MESSAGES = {
  layerTwice: 'Select each timeline layer once.',
  layerUnusable: 'Choose existing, visible, unlocked timeline layers.',
  notPlain: 'Tavrin Frame JSON supports plain layers without tweens, masks or opacity bindings.',
  tooLarge: 'Tavrin Frame JSON exceeds the clipboard size limit.',
  notJson: 'Copy valid Tavrin Frame JSON to the system clipboard.',
  unknownField: 'Unsupported field in Tavrin Frame JSON.',
  wrongFormat: 'Clipboard text is not Tavrin Frame JSON version 1.',
  badTracks: 'Invalid Tavrin Frame JSON duration or tracks.',
  badOrdering: 'Invalid Tavrin Frame JSON track or exposure ordering.',
  tooFewLayers: 'Choose enough destination layers for the copied frame block.',
  modeMismatch: 'Tavrin Frame JSON requires matching source and destination drawing modes.',
} as const;

const MAX_DURATION = 100_000;
const MAX_TRACKS = 1_000;

export interface FramesTrack {
  mode: DrawingMode;
  keys: { frame: number; shapes: Shape[] }[];
}

export interface FramesClipboard {
  format: typeof FRAMES_FORMAT;
  duration: number;
  tracks: FramesTrack[];
}

const sameKeys = (record: Record<string, unknown>, keys: readonly string[]) => {
  const own = Object.keys(record);
  return own.length <= keys.length && own.every((key) => keys.includes(key));
};

/** A layer with no remembered or live motion, no open tween, no mask role and no opacity binding. */
function isPlainLayer(project: Project, layer: Layer): boolean {
  return (
    (layer.motionSpans?.length ?? 0) === 0 &&
    (layer.liveMotionSpans?.length ?? 0) === 0 &&
    layer.keys.every((key) => key.openMotionTween === undefined) &&
    !(project.layerMasks ?? []).some((mask) => mask.maskLayerId === layer.id || mask.layerIds.includes(layer.id)) &&
    !(project.opacityBindings ?? []).some((binding) => binding.layerId === layer.id)
  );
}

function usableLayers(project: Project, layerIds: readonly string[]): Layer[] {
  if (new Set(layerIds).size !== layerIds.length) throw new Error(FRAMES_MESSAGES.layerTwice);
  const layers = layerIds.map((id) => project.layers.find((layer) => layer.id === id));
  if (layers.length === 0 || layers.some((layer) => !layer || !layer.visible || layer.locked)) throw new Error(FRAMES_MESSAGES.layerUnusable);
  if (layers.some((layer) => !isPlainLayer(project, layer as Layer))) throw new Error(FRAMES_MESSAGES.notPlain);
  return layers as Layer[];
}

/** The document a block must pass as: its duration, one layer "Track n" per track with its mode and keys. */
function framesGateDocument(record: FramesClipboard): Project {
  const project = createProject('Clipboard');
  project.duration = record.duration;
  project.layers = record.tracks.map((track, index) => ({ ...createLayer(`Track ${index + 1}`), drawingMode: track.mode, keys: track.keys as LayerKey[] }));
  return project;
}

const keyFieldsKnown = (key: unknown) => !isPlainRecord(key) || (sameKeys(key, ['frame', 'shapes']) && artworkFieldsKnown(key.shapes));
const trackFieldsKnown = (track: unknown) =>
  !isPlainRecord(track) || (sameKeys(track, ['mode', 'keys']) && (!Array.isArray(track.keys) || track.keys.every(keyFieldsKnown)));

function checkFramesRecord(value: unknown): FramesClipboard {
  if (!isPlainRecord(value)) throw new Error(FRAMES_MESSAGES.wrongFormat);
  const tracks = value.tracks;
  const fieldsKnown = sameKeys(value, ['format', 'duration', 'tracks']) && (!Array.isArray(tracks) || tracks.every(trackFieldsKnown));
  if (!fieldsKnown) throw new Error(FRAMES_MESSAGES.unknownField);
  if (value.format !== FRAMES_FORMAT) throw new Error(FRAMES_MESSAGES.wrongFormat);
  const duration = value.duration;
  if (
    !Number.isSafeInteger(duration) ||
    (duration as number) < 1 ||
    (duration as number) > MAX_DURATION ||
    !Array.isArray(tracks) ||
    tracks.length < 1 ||
    tracks.length > MAX_TRACKS ||
    !tracks.every(
      (track) =>
        isPlainRecord(track) &&
        sameKeys(track, ['mode', 'keys']) &&
        (track.mode === 'object' || track.mode === 'merge') &&
        Array.isArray(track.keys) &&
        track.keys.length >= 1 &&
        track.keys.length <= (duration as number),
    )
  ) {
    throw new Error(FRAMES_MESSAGES.badTracks);
  }
  for (const track of tracks as Record<string, unknown>[]) {
    let previous = -1;
    for (const key of track.keys as unknown[]) {
      const frame = isPlainRecord(key) ? key.frame : undefined;
      const ordered =
        isPlainRecord(key) &&
        sameKeys(key, ['frame', 'shapes']) &&
        Number.isSafeInteger(frame) &&
        (previous < 0 ? frame === 0 : (frame as number) > previous) &&
        (frame as number) < (duration as number) &&
        Array.isArray(key.shapes);
      if (!ordered) throw new Error(FRAMES_MESSAGES.badOrdering);
      previous = frame as number;
      const shapes = key.shapes as unknown[];
      if (!shapes.every(isPlainRecord)) throw new Error(FRAMES_MESSAGES.badOrdering);
      checkArtworkShapes(shapes as Record<string, unknown>[]);
    }
  }
  const record = value as unknown as FramesClipboard;
  const checked = validateProject(framesGateDocument(record));
  return {
    format: FRAMES_FORMAT,
    duration: record.duration,
    tracks: checked.layers.map((layer) => ({ mode: layer.drawingMode ?? 'object', keys: layer.keys.map((key) => ({ frame: key.frame, shapes: key.shapes })) })),
  };
}

/** The "Tavrin Frame JSON" record of a text, or the first rule it breaks. */
export function decodeFramesClipboard(text: string): FramesClipboard {
  if (text.length > CLIPBOARD_TEXT_LIMIT) throw new Error(FRAMES_MESSAGES.tooLarge);
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw new Error(FRAMES_MESSAGES.notJson);
  }
  return checkFramesRecord(value);
}

/** The text of frames first..last of plain layers, one track per layer in the order given. */
export function encodeFramesClipboard(project: Project, layerIds: readonly string[], first: number, last: number): string {
  const layers = usableLayers(project, layerIds);
  const copied = copyFrameRange(project, layerIds, first, last);
  const record: FramesClipboard = {
    format: FRAMES_FORMAT,
    duration: last - first + 1,
    tracks: copied.tracks.map((track, index) => ({
      mode: layers[index].drawingMode ?? 'object',
      keys: track.clip.keys.map((key) => ({ frame: key.frame, shapes: key.shapes })),
    })),
  };
  const text = JSON.stringify(record);
  if (text.length > CLIPBOARD_TEXT_LIMIT) throw new Error(FRAMES_MESSAGES.tooLarge);
  checkFramesRecord(JSON.parse(text));
  return text;
}

/** Gives every shape and group of a track a new id, one new id per old id. */
function freshTrackIds(track: FramesTrack): LayerKey[] {
  const ids = new Map<string, string>();
  const fresh = (id: string) => ids.get(id) ?? (ids.set(id, newId()), ids.get(id) as string);
  return track.keys.map((key) => ({
    frame: key.frame,
    shapes: key.shapes.map((shape) => {
      const copy: Shape = { ...shape, id: fresh(`shape:${shape.id}`) };
      if (shape.groups) copy.groups = shape.groups.map((group) => fresh(`group:${group}`));
      return copy;
    }),
  }));
}

/** Inserts the block of a text at `frame` on the first destination layers, one per track. */
export function pasteFramesClipboard(project: Project, frame: number, destinationIds: readonly string[], text: string): Project {
  const record = decodeFramesClipboard(text);
  if (destinationIds.length < record.tracks.length) throw new Error(FRAMES_MESSAGES.tooFewLayers);
  const targets = destinationIds.slice(0, record.tracks.length);
  const layers = usableLayers(project, targets);
  if (record.tracks.some((track, index) => (layers[index].drawingMode ?? 'object') !== track.mode)) throw new Error(FRAMES_MESSAGES.modeMismatch);
  const frames: MultiLayerFrames = {
    projectId: project.id,
    tracks: record.tracks.map((track, index) => ({ layerId: targets[index], clip: { duration: record.duration, keys: freshTrackIds(track) } })),
  };
  return validateProject(pasteFrameRange(project, frame, frames));
}
