// Lifting documents of schema 0 to 58 to schema 59. Never invents data for
// newer features: a field that the declared schema could not hold refuses.
import { validateMotionSpanOptions } from './motionRecords';
import { cloneJson, isPlainRecord } from '../base/plainData';
import { assertProject } from '../base/projectErrors';
import type { Project } from './records';
import { assertDocumentDepth, checkProject, validateProject } from './validateProject';

type Record_ = Record<string, unknown>;
type SpanList = Record_[];

function records(value: unknown): Record_[] {
  return Array.isArray(value) ? value.filter(isPlainRecord) : [];
}

function symbolsOf(document: Record_): Record_[] {
  return records(document.symbols);
}

function timelineOf(symbol: Record_): Record_ | undefined {
  return isPlainRecord(symbol.timeline) ? symbol.timeline : undefined;
}

interface SpanSides {
  root?: boolean;
  symbolRecords?: boolean;
  symbolLayers?: boolean;
}

/** The `motionSpans` lists of root layers, symbol timeline records and symbol timeline layers. */
function spanLists(document: Record_, sides: SpanSides = { root: true, symbolRecords: true, symbolLayers: true }): SpanList[] {
  const lists: SpanList[] = [];
  const add = (owner: Record_) => {
    if (Array.isArray(owner.motionSpans)) lists.push(records(owner.motionSpans));
  };
  if (sides.root) records(document.layers).forEach(add);
  for (const symbol of symbolsOf(document)) {
    const timeline = timelineOf(symbol);
    if (!timeline) continue;
    if (sides.symbolRecords) add(timeline);
    if (sides.symbolLayers) records(timeline.layers).forEach(add);
  }
  return lists;
}

function spans(document: Record_, sides?: SpanSides): Record_[] {
  return spanLists(document, sides).flat();
}

function pathOf(span: Record_): Record_ {
  return isPlainRecord(span.path) ? span.path : {};
}

function hasHeading(path: Record_): boolean {
  return path.headingOffset !== undefined || path.headingOffsetEnd !== undefined;
}

function hasFieldAnywhere(value: unknown, field: string): boolean {
  if (typeof value !== 'object' || value === null) return false;
  if (Array.isArray(value)) return value.some((entry) => hasFieldAnywhere(entry, field));
  return Object.keys(value).some((key) => key === field || hasFieldAnywhere((value as Record_)[key], field));
}

function refuse(message: string): never {
  throw new Error(message);
}

/** Every key of every live motion owner named by the schema 54 rule. */
function hasLiveMotion(document: Record_): boolean {
  if ('liveMotionSpans' in document) return true;
  if (records(document.layers).some((layer) => 'liveMotionSpans' in layer)) return true;
  return symbolsOf(document).some((symbol) => {
    const timeline = timelineOf(symbol);
    return (
      'liveMotionSpans' in symbol ||
      (timeline !== undefined &&
        ('liveMotionSpans' in timeline || records(timeline.layers).some((layer) => 'liveMotionSpans' in layer)))
    );
  });
}

function stripSpans(document: Record_, fields: string[], sides?: SpanSides): void {
  for (const span of spans(document, sides)) for (const field of fields) delete span[field];
}

function removeSpanLists(document: Record_): void {
  for (const layer of records(document.layers)) delete layer.motionSpans;
  for (const symbol of symbolsOf(document)) {
    const timeline = timelineOf(symbol);
    if (!timeline) continue;
    delete timeline.motionSpans;
    for (const layer of records(timeline.layers)) delete layer.motionSpans;
  }
}

const legacyEasings = new Set(['linear', 'in', 'out', 'in-out']);

/** A validated `Project`: documents of schema 0 to 58 are lifted to 59; others pass through the validator. */
export function upgradeProject(value: unknown, copied = true): Project {
  // Without `copied` the answer may share records with the value: for values nothing else holds.
  const validate = copied ? validateProject : checkProject;
  if (!isPlainRecord(value)) return validate(value);
  const schema = value.schemaVersion;
  if (typeof schema !== 'number' || !Number.isInteger(schema) || schema < 0 || schema > 58) return validate(value);
  // The checks below recurse into the document; the validator bounds depth itself.
  assertDocumentDepth(value);
  const document = value;
  const lift = (source: Record_ = document) => validate({ ...source, schemaVersion: 59 });

  if (symbolsOf(document).some((symbol) => 'baseLayer' in symbol)) refuse('Symbol base layer metadata requires schema 59.');
  if (schema === 58) return lift();
  if ('layerMasks' in document) refuse('Saved layer masks require schema 58.');
  if (schema === 57) return lift();
  if (hasFieldAnywhere(document, 'restrictedArc')) refuse('Restricted original arc timing requires schema 57.');
  if (schema === 56) return lift();
  if (records(document.layers).some((layer) => records(layer.liveMotionSpans).some((span) => 'groupPaths' in span))) {
    refuse('Independent group paths require schema 56.');
  }
  if (schema === 55) return lift();
  if (symbolsOf(document).some((symbol) => timelineOf(symbol)?.frameScripts !== undefined)) {
    refuse('Symbol frame scripts require schema 55.');
  }
  if (schema === 54) return lift();
  if (hasLiveMotion(document)) refuse('Live motion requires schema 54.');
  if (schema === 53) return lift();
  const all = spans(document);
  if (all.some((span) => 'paintEase' in span)) refuse('Independent paint easing requires schema 53.');
  if (schema === 52) return lift();
  if (all.some((span) => 'opacityEase' in span)) refuse('Independent opacity easing requires schema 52.');
  if (schema === 51) return lift();
  if (all.some((span) => pathOf(span).curvedWaypoints === true && pathOf(span).distance === true && hasHeading(pathOf(span)))) {
    refuse('Distance-timed curved heading correction requires schema 51.');
  }
  if (schema === 50) return lift();
  if (all.some((span) => pathOf(span).curvedWaypoints === true && hasHeading(pathOf(span)))) {
    refuse('Curved waypoint heading correction requires schema 50.');
  }
  if (schema === 49) return lift();
  for (const span of all) {
    const path = pathOf(span);
    if (path.waypoints !== undefined && hasHeading(path)) refuse('Waypoint heading correction requires schema 49.');
    if (schema <= 47 && path.distance === true && hasHeading(path)) refuse('Distance-timed heading correction requires schema 48.');
    if (schema <= 45 && isPlainRecord(span.correspondence) && 'source' in span.correspondence) {
      refuse('Source contour alignment requires schema 46.');
    }
    if (schema <= 44 && path.headingOffsetEnd !== undefined) refuse('Linear tangent heading correction requires schema 45.');
    if (schema <= 43 && path.headingOffset !== undefined) refuse('Tangent heading correction requires schema 44.');
  }
  if (schema === 48 || schema === 47) return lift();
  if ('opacityBindings' in document) refuse('Root opacity bindings require schema 47.');
  if (schema >= 43) return lift();
  if (records(document.audioClips).some((clip) => 'fadeInSamples' in clip || 'fadeOutSamples' in clip)) {
    refuse('Audio fades require schema 43.');
  }
  if (schema === 42) return lift();
  if ('audioClips' in document || records(document.assets).some((asset) => 'audio' in asset)) {
    refuse('Audio references require schema 42.');
  }
  if (schema === 41) return lift();
  if ('frameScripts' in document) refuse('Frame scripts require schema 41.');
  if (schema === 40) return lift();
  if (schema === 39) {
    const allowed = new Set(['start', 'reverse', 'order']);
    if (all.some((span) => isPlainRecord(span.correspondence) && Object.keys(span.correspondence).some((key) => !allowed.has(key)))) {
      refuse('Invalid schema 39 contour correspondence.');
    }
    return lift();
  }

  // Schemas 0 to 38 work on a deep copy without contour correspondence.
  const copy = cloneJson(document);
  stripSpans(copy, ['correspondence']);
  if (schema === 38) return lift(copy);
  if (schema >= 31) {
    const names = schema <= 35 ? 7 : schema === 36 ? 12 : 17;
    for (const span of spans(copy)) {
      validateMotionSpanOptions(span.options, { names, booleansOnly: true });
    }
    if (schema >= 35) return lift(copy);
  }
  if (schema === 34) {
    stripSpans(copy, ['autoRefresh']);
    return lift(copy);
  }
  if (schema >= 29 && schema <= 33) {
    const examined = schema === 29 ? spans(copy, { root: true, symbolLayers: true }) : spans(copy);
    for (const span of examined) assertProject(typeof span.ease === 'string' && legacyEasings.has(span.ease), 'legacy motion easing');
    const stripped: Record<number, string[]> = {
      33: ['autoRefresh'],
      32: ['autoRefresh', 'rotation'],
      31: ['autoRefresh', 'path', 'rotation'],
      30: ['autoRefresh', 'options', 'path', 'rotation'],
      29: ['autoRefresh', 'options', 'path', 'rotation'],
    };
    if (schema === 29) {
      stripSpans(copy, stripped[29], { root: true, symbolLayers: true });
      for (const symbol of symbolsOf(copy)) {
        const timeline = timelineOf(symbol);
        if (timeline) delete timeline.motionSpans;
      }
    } else {
      stripSpans(copy, stripped[schema]);
    }
    return lift(copy);
  }
  if (schema === 28) {
    removeSpanLists(copy);
    return lift(copy);
  }
  copy.assets ??= [];
  removeSpanLists(copy);
  delete copy.multiFramePivot;
  for (const symbol of symbolsOf(copy)) delete symbol.multiFramePivot;
  if (schema < 19) {
    for (const layer of records(copy.layers)) {
      for (const key of records(layer.keys)) {
        for (const shape of records(key.shapes)) {
          const points = [...(Array.isArray(shape.contours) ? shape.contours.flatMap(records) : []), ...records(shape.nodes)];
          for (const point of points) {
            delete point.in;
            delete point.out;
          }
        }
      }
    }
  }
  return lift(copy);
}
