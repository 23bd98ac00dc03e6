// The rules of one shape record and of the artwork of one key, in the
// validator's check order.
import { canonicalTextRuns, FONT_NAME_PATTERN, TEXT_SPACING_RANGE } from './richText';
import { isOwnDataField, isPlainRecord } from '../base/plainData';
import { assertProject } from '../base/projectErrors';
import { isColour, isIntegerIn, isModelNumber, isNumberIn, type Shape } from './records';

export const BLEND_MODES = [
  'multiply',
  'color-burn',
  'linear-burn',
  'darker-color',
  'lighten',
  'screen',
  'color-dodge',
  'linear-dodge',
  'lighter-color',
  'overlay',
  'soft-light',
  'hard-light',
  'vivid-light',
  'linear-light',
  'pin-light',
  'hard-mix',
  'difference',
  'exclusion',
  'subtract',
  'divide',
  'hue',
  'saturation',
  'color',
  'luminosity',
] as const;

/** Display name of a stored blend mode. */
export function blendModeName(mode: (typeof BLEND_MODES)[number]): string {
  if (mode === 'linear-dodge') return 'Linear Dodge (Add)';
  return mode
    .split('-')
    .map((word) => word[0].toUpperCase() + word.slice(1))
    .join(' ');
}

const blendModes = new Set<unknown>(BLEND_MODES);
const shapeKinds = new Set<unknown>(['rectangle', 'ellipse', 'line', 'path', 'brush', 'bezier', 'polygon', 'text', 'symbol']);
const groupIdPattern = /^[A-Za-z0-9_-]{1,100}$/;
const rigIdPattern = /^[A-Za-z0-9_-]{1,100}$/;
const bindingPattern = /^[A-Za-z_][A-Za-z0-9_]{0,63}$/;
const reservedBindings = new Set(['__proto__', 'constructor', 'prototype']);
const MAX_POINTS = 100_000;

/** What the shape checks need to know about the key's surroundings. */
export interface ShapeContext {
  /** The layer draws in "merge" mode. */
  mergeLayer: boolean;
  /** Symbol ids that instances may name. */
  symbolIds: ReadonlySet<string>;
  /** Group depth of each symbol (nested expansion). */
  symbolGroupDepth: ReadonlyMap<string, number>;
}

function isPoint(value: unknown): value is { x: number; y: number } {
  return isPlainRecord(value) && isModelNumber(value.x) && isModelNumber(value.y);
}

function isMatrix2(value: unknown, limit: number, minDeterminant: number): boolean {
  if (!Array.isArray(value) || value.length !== 4) return false;
  if (!value.every((entry) => typeof entry === 'number' && Number.isFinite(entry) && Math.abs(entry) <= limit)) return false;
  const [a, b, c, d] = value as number[];
  return Math.abs(a * d - b * c) >= minDeterminant;
}

function isTint(value: unknown): boolean {
  return isPlainRecord(value) && isColour(value.color) && isNumberIn(value.amount, 0, 1);
}

function isContourPoint(value: unknown): boolean {
  if (!isPlainRecord(value) || !isModelNumber(value.x) || !isModelNumber(value.y)) return false;
  if (value.in !== undefined && !isPoint(value.in)) return false;
  if (value.out !== undefined && !isPoint(value.out)) return false;
  return true;
}

function hasHandles(contour: readonly unknown[]): boolean {
  return contour.some((point) => (point as { in?: unknown }).in !== undefined || (point as { out?: unknown }).out !== undefined);
}

function isPathPoint(value: unknown): boolean {
  if (!isPlainRecord(value) || !isModelNumber(value.x) || !isModelNumber(value.y)) return false;
  if (value.pressure !== undefined && !isNumberIn(value.pressure, 0, 1)) return false;
  if (value.tiltX !== undefined && !isNumberIn(value.tiltX, -90, 90)) return false;
  if (value.tiltY !== undefined && !isNumberIn(value.tiltY, -90, 90)) return false;
  if (value.twist !== undefined && !isNumberIn(value.twist, 0, 359)) return false;
  return true;
}

function isGradient(value: unknown): boolean {
  if (!isPlainRecord(value)) return false;
  if (value.kind !== 'linear' && value.kind !== 'radial') return false;
  if (!isPoint(value.from) || !isPoint(value.to)) return false;
  if (value.transform !== undefined && !isMatrix2(value.transform, 100, 1e-6)) return false;
  const stops = value.stops;
  if (!Array.isArray(stops) || stops.length < 2 || stops.length > 32) return false;
  let previous = 0;
  for (const stop of stops) {
    if (!isPlainRecord(stop) || !isNumberIn(stop.offset, 0, 1) || stop.offset < previous || !isColour(stop.color)) {
      return false;
    }
    if (stop.opacity !== undefined && !isNumberIn(stop.opacity, 0, 1)) return false;
    previous = stop.offset;
  }
  return true;
}

function isBrush(value: unknown): boolean {
  if (!isPlainRecord(value)) return false;
  if (typeof value.pressure !== 'boolean' || typeof value.tilt !== 'boolean') return false;
  if (value.twist !== undefined && typeof value.twist !== 'boolean') return false;
  if (!isNumberIn(value.minimum, 0.01, 1) || !isNumberIn(value.aspect, 0.1, 1) || !isModelNumber(value.angle)) return false;
  if (value.response !== undefined && !isNumberIn(value.response, 0.25, 4)) return false;
  const profile = value.opacityProfile;
  if (profile !== undefined) {
    if (!isPlainRecord(profile) || !isNumberIn(profile.minimum, 0, 1) || !isNumberIn(profile.response, 0.25, 4)) return false;
  }
  return true;
}

export function isTextSettings(value: unknown): boolean {
  if (!isPlainRecord(value)) return false;
  const t = value;
  if (typeof t.content !== 'string' || t.content.length > 10_000) return false;
  if (typeof t.font !== 'string' || !FONT_NAME_PATTERN.test(t.font)) return false;
  if (!isNumberIn(t.size, 1, 1000) || typeof t.bold !== 'boolean' || typeof t.italic !== 'boolean') return false;
  if (t.align !== 'left' && t.align !== 'center' && t.align !== 'right') return false;
  if (t.scaleX !== undefined && !isNumberIn(t.scaleX, 0, 100_000)) return false;
  if (t.scaleY !== undefined && !isNumberIn(t.scaleY, 0, 100_000)) return false;
  if (t.lineHeight !== undefined && !isNumberIn(t.lineHeight, 0.5, 5)) return false;
  if (t.direction !== undefined && t.direction !== 'ltr' && t.direction !== 'rtl') return false;
  if (t.kerning !== undefined && t.kerning !== 'auto' && t.kerning !== 'normal' && t.kerning !== 'none') return false;
  if (t.wordSpacing !== undefined && !isNumberIn(t.wordSpacing, TEXT_SPACING_RANGE.min, TEXT_SPACING_RANGE.max)) return false;
  if (t.letterSpacing !== undefined && !isNumberIn(t.letterSpacing, TEXT_SPACING_RANGE.min, TEXT_SPACING_RANGE.max)) return false;
  if (t.wrapWidth !== undefined && !isNumberIn(t.wrapWidth, 0, 100_000)) return false;
  return true;
}

export function validateBoneBinding(shape: object): void {
  if (!Object.prototype.hasOwnProperty.call(shape, 'bone')) return;
  const bone = (shape as { bone?: unknown }).bone;
  if (bone === undefined) return;
  if (
    !isOwnDataField(shape, 'bone') ||
    !isPlainRecord(bone) ||
    Object.keys(bone).length !== 4 ||
    !['rigId', 'role', 'start', 'length'].every((key) => isOwnDataField(bone, key)) ||
    typeof bone.rigId !== 'string' ||
    !rigIdPattern.test(bone.rigId) ||
    (bone.role !== 'upper' && bone.role !== 'lower') ||
    (bone.start !== 0 && bone.start !== 1) ||
    typeof bone.length !== 'number' ||
    !Number.isFinite(bone.length) ||
    bone.length <= 0
  ) {
    throw new Error('Invalid bone binding.');
  }
}

export function validateBoneAttachment(shape: object): void {
  if (!Object.prototype.hasOwnProperty.call(shape, 'boneAttachment')) return;
  const attachment = (shape as { boneAttachment?: unknown }).boneAttachment;
  if (attachment === undefined) return;
  if (
    !isOwnDataField(shape, 'boneAttachment') ||
    !isPlainRecord(attachment) ||
    Object.keys(attachment).length !== 3 ||
    !['rigId', 'boneId', 'local'].every((key) => isOwnDataField(attachment, key)) ||
    typeof attachment.rigId !== 'string' ||
    !rigIdPattern.test(attachment.rigId) ||
    typeof attachment.boneId !== 'string' ||
    attachment.boneId.length < 1 ||
    attachment.boneId.length > 200 ||
    !Array.isArray(attachment.local) ||
    attachment.local.length !== 6 ||
    !attachment.local.every((entry) => typeof entry === 'number' && Number.isFinite(entry))
  ) {
    throw new Error('Invalid bone attachment.');
  }
  const [m0, m1, m2, m3] = attachment.local as number[];
  const determinant = m0 * m3 - m1 * m2;
  if (!Number.isFinite(determinant) || Math.abs(determinant) < 1e-10) throw new Error('Invalid bone attachment basis.');
}

export function validateDynamicText(kind: unknown, text: unknown): void {
  if (!isPlainRecord(text)) return;
  if (Object.prototype.hasOwnProperty.call(text, 'input')) {
    if (!isOwnDataField(text, 'input') || text.input !== true || text.dynamicBinding === undefined) {
      throw new Error('Input text requires an explicit flag and a dynamic text binding.');
    }
  }
  if (text.dynamicBinding !== undefined) {
    const binding = text.dynamicBinding;
    if (kind !== 'text' || typeof binding !== 'string' || !bindingPattern.test(binding) || reservedBindings.has(binding)) {
      throw new Error('Dynamic text requires an explicit binding name on a text field.');
    }
  }
}

/** Per-key state of the group checks. */
export interface GroupWalk {
  /** Outer groups of each group id, as text. */
  parents: Map<string, string>;
  /** Groups that have ended. */
  ended: Set<string>;
  /** The previous shape's groups. */
  open: readonly string[];
}

export function newGroupWalk(): GroupWalk {
  return { parents: new Map(), ended: new Set(), open: [] };
}

/** Checks one shape of a key; shapes are visited bottom to top. */
export function validateShape(value: unknown, context: ShapeContext, walk: GroupWalk, ids: Set<string>): void {
  assertProject(isPlainRecord(value), 'shape identity');
  const shape = value as unknown as Shape & Record<string, unknown>;
  assertProject(!('restrictedArc' in shape), 'restricted arc timing belongs to independent group bindings');
  assertProject(typeof shape.id === 'string' && !ids.has(shape.id), 'shape identity');
  ids.add(shape.id);
  if (shape.transform !== undefined) assertProject(isMatrix2(shape.transform, 100_000, 1e-10), 'affine transform');
  if (shape.pivot !== undefined) assertProject(isPoint(shape.pivot), 'transform pivot');

  const groups = shape.groups;
  if (groups !== undefined) {
    assertProject(
      Array.isArray(groups) && groups.length <= 32 && new Set(groups).size === groups.length,
      'group ancestry',
    );
    assertProject(groups.every((id) => typeof id === 'string' && groupIdPattern.test(id)), 'group identity');
    groups.forEach((id, depth) => {
      const outer = groups.slice(0, depth).join('\u0000');
      const known = walk.parents.get(id);
      assertProject(known === undefined || known === outer, 'group parent');
      walk.parents.set(id, outer);
    });
    assertProject(!context.mergeLayer || groups.length === 0, 'groups require object drawing');
  }
  // A group that the previous shape listed at the same place and this one does not has ended.
  const current = groups ?? [];
  const open = walk.open;
  let shared = 0;
  while (shared < open.length && shared < current.length && open[shared] === current[shared]) shared += 1;
  for (let i = shared; i < open.length; i += 1) walk.ended.add(open[i]);
  for (let i = shared; i < current.length; i += 1) assertProject(!walk.ended.has(current[i]), 'group stacking');
  walk.open = current;

  assertProject(shapeKinds.has(shape.kind), 'shape kind');
  const symbol = shape.kind === 'symbol';
  assertProject(
    isModelNumber(shape.x) &&
      isModelNumber(shape.y) &&
      isModelNumber(shape.width) &&
      shape.width >= 0 &&
      isModelNumber(shape.height) &&
      shape.height >= 0 &&
      isModelNumber(shape.rotation) &&
      isNumberIn(shape.strokeWidth, 0, 200) &&
      Array.isArray(shape.points) &&
      shape.points.length <= MAX_POINTS,
    'shape geometry',
  );
  if (shape.controlBounds !== undefined) {
    assertProject(
      shape.controlBounds === true &&
        ((shape.kind === 'polygon' && Array.isArray(shape.contours) && shape.contours.length > 0) ||
          (shape.kind === 'bezier' && Array.isArray(shape.nodes) && shape.nodes.length > 0) ||
          (shape.kind === 'path' && shape.points.length >= 2)),
      'control bounds require explicit path geometry',
    );
  }
  assertProject(isColour(shape.fill) && isColour(shape.stroke), 'paint');
  assertProject(shape.bone === undefined || shape.boneAttachment === undefined, 'a bone cannot also be attached artwork');
  validateBoneBinding(shape);
  validateBoneAttachment(shape);

  if (symbol) {
    assertProject(
      typeof shape.symbolId === 'string' && context.symbolIds.has(shape.symbolId) && !context.mergeLayer,
      'symbol reference',
    );
    const depth = context.symbolGroupDepth.get(shape.symbolId) ?? 0;
    assertProject(current.length + depth <= 32, 'nested symbol group budget');
  } else {
    assertProject(!('symbolId' in shape), 'symbol reference');
  }
  if (shape.instanceName !== undefined) {
    const name = shape.instanceName;
    assertProject(symbol && typeof name === 'string' && name.length >= 1 && name.length <= 200 && name.trim() !== '', 'symbol instance name');
  }
  if (shape.symbolPlayback !== undefined) {
    const playback = shape.symbolPlayback as unknown;
    assertProject(
      symbol &&
        isPlainRecord(playback) &&
        (playback.mode === 'loop' || playback.mode === 'once' || playback.mode === 'single' || playback.mode === 'movie') &&
        isIntegerIn(playback.firstFrame, 0, 9_999),
      'symbol playback',
    );
    const record = playback as Record<string, unknown>;
    if (Object.prototype.hasOwnProperty.call(record, 'keyframeCut')) {
      assertProject(
        isOwnDataField(record, 'keyframeCut') && record.keyframeCut === true && record.mode !== 'movie',
        'graphic playback keyframe cut',
      );
    }
  }
  if (shape.gradient !== undefined) assertProject(isGradient(shape.gradient) && shape.bitmap === undefined, 'gradient');
  if (shape.drawingMode !== undefined) assertProject(shape.drawingMode === 'object' || shape.drawingMode === 'merge', 'shape mode');
  if (shape.fillRule !== undefined) assertProject(shape.fillRule === 'nonzero' || shape.fillRule === 'evenodd', 'fill rule');
  let curved = false;
  if (shape.contours !== undefined) {
    const contours = shape.contours as unknown;
    assertProject(
      Array.isArray(contours) &&
        contours.length <= 10_000 &&
        contours.every(
          (contour) =>
            Array.isArray(contour) && contour.length >= 3 && contour.length <= MAX_POINTS && contour.every(isContourPoint),
        ),
      'polygon contours',
    );
    curved = (contours as unknown[][]).some(hasHandles);
  }
  if (curved) assertProject(shape.kind === 'polygon' && shape.fillRule === 'evenodd', 'curved compound fill rule');
  if (shape.fillEnabled !== undefined) assertProject(typeof shape.fillEnabled === 'boolean', 'fill enabled');
  if (shape.groupBlur !== undefined) {
    const blur = shape.groupBlur as unknown;
    const effect = isPlainRecord(blur) && (blur.blendMode !== undefined || blur.tint !== undefined);
    assertProject(
      !symbol &&
        shape.kind !== 'text' &&
        isPlainRecord(blur) &&
        typeof blur.group === 'string' &&
        groupIdPattern.test(blur.group) &&
        isIntegerIn(blur.radius, effect ? 0 : 1, 32) &&
        (blur.blendMode === undefined || blendModes.has(blur.blendMode)) &&
        (blur.tint === undefined || isTint(blur.tint)),
      'group blur',
    );
  }
  const drawingEffectsBarred =
    shape.kind === 'text' || symbol || (shape.kind === 'brush' && shape.brush?.opacityProfile !== undefined);
  if (shape.instanceTint !== undefined) assertProject(symbol && isTint(shape.instanceTint), 'symbol tint');
  if (shape.tint !== undefined) assertProject(!drawingEffectsBarred && isTint(shape.tint), 'drawing tint');
  if (shape.instanceBlend !== undefined) assertProject(symbol && blendModes.has(shape.instanceBlend), 'symbol blend mode');
  if (shape.instanceBlur !== undefined) assertProject(symbol && isIntegerIn(shape.instanceBlur, 1, 32), 'symbol blur radius');
  if (shape.blendMode !== undefined) assertProject(!drawingEffectsBarred && blendModes.has(shape.blendMode), 'drawing blend mode');
  if (shape.blurRadius !== undefined) assertProject(!drawingEffectsBarred && isIntegerIn(shape.blurRadius, 1, 32), 'drawing blur radius');
  if (shape.paintBrightness !== undefined) assertProject(!symbol && isNumberIn(shape.paintBrightness, -1, 1), 'paint brightness');
  if (shape.closed !== undefined) assertProject(typeof shape.closed === 'boolean', 'closed path');
  if (shape.opacity !== undefined) assertProject(isNumberIn(shape.opacity, 0, 1), 'opacity');
  if (shape.cornerRadius !== undefined) assertProject(isModelNumber(shape.cornerRadius) && shape.cornerRadius >= 0, 'corner radius');
  if (shape.strokeCap !== undefined) {
    assertProject(shape.strokeCap === 'butt' || shape.strokeCap === 'round' || shape.strokeCap === 'square', 'stroke cap');
  }
  if (shape.strokeJoin !== undefined) {
    assertProject(shape.strokeJoin === 'round' || shape.strokeJoin === 'bevel' || shape.strokeJoin === 'miter', 'stroke join');
  }
  if (shape.kind === 'brush' || shape.brush !== undefined) assertProject(isBrush(shape.brush), 'brush settings');
  if (shape.kind === 'bezier' || shape.nodes !== undefined) {
    const nodes = shape.nodes as unknown;
    assertProject(
      Array.isArray(nodes) && nodes.length >= 1 && nodes.length <= MAX_POINTS && nodes.every(isContourPoint),
      'Bezier nodes',
    );
  }
  if (shape.kind === 'text' || shape.text !== undefined) {
    assertProject(isTextSettings(shape.text), 'text');
    validateDynamicText(shape.kind, shape.text);
    const text = shape.text as NonNullable<Shape['text']>;
    if (text.runs !== undefined) {
      assertProject(Array.isArray(text.runs), 'text runs');
      canonicalTextRuns(text.content, text.runs);
    }
  }
  assertProject(shape.points.every(isPathPoint), 'path points');
}

/** After the last shape of a key: no group id may equal a shape id of the key. */
export function finishGroupWalk(walk: GroupWalk, ids: ReadonlySet<string>): void {
  for (const groupId of walk.parents.keys()) assertProject(!ids.has(groupId), 'group stacking');
}
