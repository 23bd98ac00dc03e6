// The shape hints editor of a live shape tween: which tween it edits, the
// artwork pairs it offers, the hint text it starts from, a preview of the
// tween's middle frame with typed hints, and applying them as one edit.
import { contentStamp } from '../base/plainData';
import { capturePreparedSource, commitPreparedEdit, type PreparedSource } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { parseNodeHints, type LiveMotionSpan, type NodeHintPairs, type TweenSettings } from '../document/motionRecords';
import type { Layer, LayerKey, Project, Shape } from '../document/records';
import { createLiveMotionSampler } from '../motion/liveMotionSampler';
import { automaticNodeMatching, convertTimelineTween, shapeTweenPairs, tweenAtFrame, type ShapeTweenPair } from '../motion/timelineTweens';
import { TWEEN_SOURCE_CHANGED } from './tweenCommands';

export const SHAPE_HINTS_CHANGED = 'Shape hints changed. Preview again.';
export const SHAPE_HINTS_LABEL = 'Edit shape tween hints';

/** A live shape tween with automatic contour matching and both of its endpoint keys. */
export interface ShapeHintsTween {
  layer: Layer;
  span: LiveMotionSpan;
  startKey: LayerKey;
  endKey: LayerKey;
}

/** The live shape tween owning the frame of the layer whose node correspondence matches shapes, if there is one. */
export function shapeHintsTweenAt(project: Project, layerId: string, frame: number): ShapeHintsTween | undefined {
  const layer = project.layers.find((entry) => entry.id === layerId);
  if (!layer || frame < 0 || frame >= project.duration) return undefined;
  const owned = tweenAtFrame(layer, frame);
  if (owned?.live !== true || automaticNodeMatching(owned.span) === undefined) return undefined;
  const startKey = layer.keys.find((key) => key.frame === owned.span.start);
  const endKey = layer.keys.find((key) => key.frame === owned.span.end);
  return startKey && endKey ? { layer, span: owned.span, startKey, endKey } : undefined;
}

/** Whether the editor offers artwork pairs: an endpoint holds more than one shape, or per-pair hints exist. */
export function shapeHintPairsShown(tween: ShapeHintsTween): boolean {
  return tween.startKey.shapes.length > 1 || tween.endKey.shapes.length > 1 || automaticNodeMatching(tween.span)?.artworkHints !== undefined;
}

/** The matched pairs of the tween's artwork; none when the stored pairing no longer fits the artwork. */
export function shapeHintPairs(tween: ShapeHintsTween): ShapeTweenPair[] {
  try {
    return shapeTweenPairs(tween.span, tween.startKey, tween.endKey);
  } catch {
    return [];
  }
}

/** "{i}. {kind} ({id}) to {kind} ({id})" for the pair at a zero-based index. */
export function shapeHintPairLabel(pair: ShapeTweenPair, index: number): string {
  return `${index + 1}. ${pair.source.kind} (${pair.source.id}) to ${pair.target.kind} (${pair.target.id})`;
}

/** Hints as text: "a:b" pairs joined by ", " within a contour, contours joined by "; ". */
export function formatNodeHints(hints: readonly NodeHintPairs[] | null | undefined): string {
  return (hints ?? []).map((contour) => contour.map(([a, b]) => `${a}:${b}`).join(', ')).join('; ');
}

/** The stored hints of a pair (its own entry, else the tween's hints), or of the whole tween without a pair. */
export function storedShapeHints(tween: ShapeHintsTween, pair?: { sourceId: string }): string {
  const nodes = automaticNodeMatching(tween.span);
  const entry = pair ? nodes?.artworkHints?.find((candidate) => candidate.sourceId === pair.sourceId) : undefined;
  return formatNodeHints(entry ? entry.hints : nodes?.hints);
}

/** The settings that apply typed hints to the tween: its range, ease and affine option, no endpoint creation. */
export function shapeHintSettings(span: LiveMotionSpan, text: string, pair?: ShapeTweenPair): TweenSettings {
  return {
    kind: 'shape',
    start: span.start,
    end: span.end,
    ease: span.ease,
    affine: span.options?.affine === true,
    createEndpoints: false,
    shapeHints: pair ? { spanId: span.id, text, pair: { sourceId: pair.source.id, targetId: pair.target.id } } : { spanId: span.id, text },
  };
}

/** What the shape hints editor opens on: the source it was opened on, the tween at the cell, its pairs and whether they are offered. */
export function openShapeHints(
  store: EditorStore,
  layerId: string,
  frame: number,
): { source: PreparedSource; tween: ShapeHintsTween; pairs: ShapeTweenPair[]; showPairs: boolean } | null {
  const source = capturePreparedSource(store);
  const tween = shapeHintsTweenAt(source.document, layerId, frame);
  return tween ? { source, tween, pairs: shapeHintPairs(tween), showPairs: shapeHintPairsShown(tween) } : null;
}

/** The tween's middle frame. */
export function shapeHintsMiddleFrame(span: { start: number; end: number }): number {
  return Math.floor((span.start + span.end) / 2);
}

/**
 * Converts a copy of the project with the hints and answers the artwork of
 * the tween's middle frame; a text that is not node pairs answers the
 * sentence that says how to write them.
 */
export function previewShapeHints(project: Project, layerId: string, settings: TweenSettings): { frame: number; shapes: Shape[] } {
  parseNodeHints((settings.shapeHints as { text: string }).text, false, true);
  const candidate = convertTimelineTween(project, layerId, settings);
  const spanId = (settings.shapeHints as { spanId: string }).spanId;
  const span = candidate.layers.find((layer) => layer.id === layerId)!.liveMotionSpans!.find((entry) => entry.id === spanId)!;
  const frame = shapeHintsMiddleFrame(settings);
  const sampler = createLiveMotionSampler(candidate, layerId, span);
  try {
    return { frame, shapes: sampler.sample(frame) };
  } finally {
    sampler.dispose();
  }
}

/**
 * Applies previewed hints as one "Edit shape tween hints" step; answers the
 * refusal, or '' when applied or when nothing changed. `previewed` is the
 * text the last successful preview used and `text` reads the current field.
 */
export function applyShapeHints(
  store: EditorStore,
  opened: PreparedSource,
  layerId: string,
  settings: TweenSettings,
  previewed: string,
  text: () => string,
): string {
  const typed = (settings.shapeHints as { text: string }).text;
  if (typed !== previewed || text() !== typed) return SHAPE_HINTS_CHANGED;
  const state = store.state;
  if (state.document.value !== opened.document || state.revision.value !== opened.revision) return TWEEN_SOURCE_CHANGED;
  try {
    const admit = () => {
      if (text() !== typed) throw new Error(SHAPE_HINTS_CHANGED);
    };
    const candidate = convertTimelineTween(opened.document, layerId, settings, admit);
    if (text() !== typed) return SHAPE_HINTS_CHANGED;
    if (contentStamp(candidate) === contentStamp(opened.document)) return '';
    commitPreparedEdit(store, opened, candidate, SHAPE_HINTS_LABEL, TWEEN_SOURCE_CHANGED);
    return '';
  } catch (error) {
    return error instanceof Error ? error.message : String(error);
  }
}
