// Property edits of the selected artwork of the current layer, as the
// properties sidebar makes them: paint and geometry fields, style patches,
// gradient stops, arranging the selected units, and the effects of a
// selected symbol instance. Each is one undo step.
import { cloneJson } from '../base/plainData';
import { applyEdit } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { setSelection, setStatus } from '../document/editorView';
import { keyAtFrame } from '../document/project';
import type { Gradient, GradientStop, GroupBlur, LayerKey, Project, Shape, Tint } from '../document/records';
import { validateProject } from '../document/validateProject';
import { alignShapes, distributeShapes, spaceShapes, type AlignEdge } from '../geometry/arrangeShapes';
import { mergeSameFillSeams } from '../geometry/recolourSeams';
import { isVectorDrawing } from '../geometry/shapeKinds/shapeKindTable';
import { resizeShapeGeometry } from '../geometry/shapeBounds';
import { copyInstanceEffects } from '../stage/blendModes';
import { brushSettings } from '../geometry/brushGeometry';
import { contactOpacity } from '../tools/brushTool';
import { selectedUnits } from './selectionModel';
import { editableSelection } from './selectionTransform';

export const BREAK_APART_FIRST = 'Break apart the symbol before changing its paint.';

export type SelectedField = 'fill' | 'stroke' | 'strokeWidth' | 'x' | 'y' | 'width' | 'height';

const FIELD_NAMES: Record<SelectedField, string> = {
  fill: 'fill',
  stroke: 'stroke',
  strokeWidth: 'stroke width',
  x: 'x',
  y: 'y',
  width: 'width',
  height: 'height',
};

const PAINT_FIELDS: ReadonlySet<SelectedField> = new Set(['fill', 'stroke', 'strokeWidth']);
const LIMIT = 100_000;

/** Runs a change of the key at the frame of one layer as one step; whether a step was recorded. */
function editKey(store: EditorStore, label: string, layerId: string, frame: number, change: (key: LayerKey, document: Project) => void): boolean {
  return (
    applyEdit(store, label, (document) => {
      const layer = document.layers.find((candidate) => candidate.id === layerId)!;
      change(keyAtFrame(layer, frame), document);
    }) !== undefined
  );
}

/** Runs a change of every selected shape of the current key as one step. */
function editSelected(store: EditorStore, label: string, change: (shapes: Shape[], document: Project) => void): boolean {
  const place = editableSelection(store);
  if (!place) return false;
  const ids = new Set(place.shapes.map((shape) => shape.id));
  return editKey(store, label, place.layer.id, store.state.frame.value, (key, document) =>
    change(
      key.shapes.filter((shape) => ids.has(shape.id)),
      document,
    ),
  );
}

/** A number field's value as stored: non-finite values are ignored (nothing), others limited to the field's range. */
export function limitedFieldValue(field: Exclude<SelectedField, 'fill' | 'stroke'>, value: number): number | undefined {
  if (!Number.isFinite(value)) return undefined;
  if (field === 'strokeWidth') return Math.min(200, Math.max(0, value));
  if (field === 'width' || field === 'height') return Math.min(LIMIT, Math.max(0, value));
  return Math.min(LIMIT, Math.max(-LIMIT, value));
}

function refusesSymbolPaint(store: EditorStore): boolean {
  const place = editableSelection(store);
  if (place?.shapes.some((shape) => shape.kind === 'symbol')) {
    setStatus(store, BREAK_APART_FIRST);
    return true;
  }
  return false;
}

/** Sets fill, stroke, stroke width, x, y, width or height of every selected shape ("Change " + the field name). */
export function changeSelectedField(store: EditorStore, field: SelectedField, value: string | number): boolean {
  if (PAINT_FIELDS.has(field) && refusesSymbolPaint(store)) return false;
  const place = editableSelection(store);
  if (!place) return false;
  const textOnly = place.shapes.every((shape) => shape.kind === 'text');
  const merge = place.layer.drawingMode === 'merge';
  let survivors: string[] | undefined;
  if (field === 'fill' || field === 'stroke') {
    if (typeof value !== 'string') return false;
    const ran = editSelected(store, `Change ${FIELD_NAMES[field]}`, (shapes, document) => {
      const changed: string[] = [];
      for (const shape of shapes) {
        if (field === 'fill') {
          if (shape.fill !== value || shape.gradient || shape.bitmap) changed.push(shape.id);
          shape.fill = value;
          delete shape.gradient;
          delete shape.bitmap;
        } else shape.stroke = value;
      }
      if (field === 'fill' && merge && changed.length > 0) {
        const layer = document.layers.find((candidate) => candidate.id === place.layer.id)!;
        const key = keyAtFrame(layer, store.state.frame.value);
        const merged = mergeSameFillSeams(key.shapes, changed);
        if (merged.artwork !== key.shapes) {
          key.shapes = merged.artwork;
          const present = new Set(merged.artwork.map((shape) => shape.id));
          survivors = shapes.map((shape) => merged.absorbed.get(shape.id) ?? shape.id).filter((id, index, all) => present.has(id) && all.indexOf(id) === index);
        }
      }
      if (textOnly) validateProject(document);
    });
    if (ran && survivors) setSelection(store, survivors);
    return ran;
  }
  const limited = typeof value === 'number' ? limitedFieldValue(field, value) : undefined;
  if (limited === undefined) return false;
  return editSelected(store, `Change ${FIELD_NAMES[field]}`, (shapes, document) => {
    for (const shape of shapes) {
      if (field === 'width') resizeShapeGeometry(shape, limited / (shape.width || 1), 1);
      if (field === 'height') resizeShapeGeometry(shape, 1, limited / (shape.height || 1));
      shape[field] = limited;
    }
    if (textOnly) validateProject(document);
  });
}

/** Any other style patch of the selected shapes ("Change vector style"); an undefined value removes the field. */
export function changeSelectedStyle(store: EditorStore, patch: Partial<Shape>): boolean {
  if (refusesSymbolPaint(store)) return false;
  return editSelected(store, 'Change vector style', (shapes) => {
    for (const shape of shapes) {
      for (const [field, value] of Object.entries(patch)) {
        if (value === undefined) delete (shape as unknown as Record<string, unknown>)[field];
        else (shape as unknown as Record<string, unknown>)[field] = cloneJson(value);
      }
    }
  });
}

export type FillType = 'bitmap' | 'solid' | 'linear' | 'radial';

/** The style patch of a fill type for a shape: solid removes the gradient; a gradient keeps an existing basis and stops. */
export function fillTypePatch(shape: Shape, type: Exclude<FillType, 'bitmap'>): Partial<Shape> {
  if (type === 'solid') return { gradient: undefined, bitmap: undefined };
  const width = Math.max(1, shape.width);
  const stops: GradientStop[] = shape.gradient ? cloneJson(shape.gradient.stops) : [{ offset: 0, color: shape.fill }, { offset: 1, color: '#ffffff' }];
  const axis = type === 'linear' ? { from: { x: 0, y: 0 }, to: { x: width, y: 0 } } : { from: { x: shape.width / 2, y: shape.height / 2 }, to: { x: width, y: shape.height / 2 } };
  const gradient: Gradient = { kind: type, ...(shape.gradient ? { from: shape.gradient.from, to: shape.gradient.to } : axis), stops };
  if (shape.gradient?.transform) gradient.transform = [...shape.gradient.transform];
  return { gradient, bitmap: undefined };
}

/** The number of selected units at the scope's depth. */
export function selectedUnitCount(store: EditorStore): number {
  const place = editableSelection(store);
  if (!place) return 0;
  return selectedUnits(place.key.shapes, store.state.selection.value, store.state.groupScope.value).length;
}

const capitalised = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

/** "Align " + the edge: needs two units, or one with Align to stage. */
export function alignSelection(store: EditorStore, edge: AlignEdge, toStage = false): boolean {
  if (selectedUnitCount(store) < (toStage ? 1 : 2)) return false;
  const depth = store.state.groupScope.value.length;
  return editSelected(store, `Align ${edge}`, (shapes, document) => {
    alignShapes(shapes, edge, toStage ? { left: 0, top: 0, right: document.width, bottom: document.height } : undefined, depth);
  });
}

/** "Distribute centers x|y" or "Distribute gaps x|y": needs three units. */
export function distributeSelection(store: EditorStore, axis: 'x' | 'y', gaps: boolean): boolean {
  if (selectedUnitCount(store) < 3) return false;
  const depth = store.state.groupScope.value.length;
  return editSelected(store, `Distribute ${gaps ? 'gaps' : 'centers'} ${axis}`, (shapes) => {
    if (gaps) spaceShapes(shapes, axis, depth);
    else distributeShapes(shapes, axis, depth);
  });
}

export const alignLabel = (edge: AlignEdge) => capitalised(edge);

/** Adds, changes or removes an effect of the one selected symbol instance. */
export function changeInstanceEffects(store: EditorStore, label: string, changes: Partial<Shape>): boolean {
  const place = editableSelection(store);
  if (!place || place.shapes.length !== 1 || place.shapes[0].kind !== 'symbol') return false;
  return editSelected(store, label, (shapes, document) => {
    copyInstanceEffects(shapes[0], changes);
    validateProject(document);
  });
}

// Group effects --------------------------------------------------------------

/** The one group at the scope's depth that the selection is, on an object layer without texts or symbols. */
export function selectedGroup(store: EditorStore): string | undefined {
  const place = editableSelection(store);
  if (!place || place.layer.drawingMode === 'merge') return undefined;
  const depth = store.state.groupScope.value.length;
  const units = selectedUnits(place.key.shapes, store.state.selection.value, store.state.groupScope.value);
  if (units.length !== 1) return undefined;
  const group = place.shapes[0].groups?.[depth];
  if (group === undefined || units[0] !== group) return undefined;
  const members = place.key.shapes.filter((shape) => shape.groups?.[depth] === group);
  return members.every(isVectorDrawing) ? group : undefined;
}

/** The effect record of a group as its members carry it. */
export function groupEffect(shapes: readonly Shape[], group: string): GroupBlur {
  return shapes.find((shape) => shape.groupBlur?.group === group)?.groupBlur ?? { group, radius: 0 };
}

/** Changes the blur (0..32), blend mode or tint of the selected group on every member ("Change group blur", …). */
export function changeGroupEffect(store: EditorStore, label: string, change: { radius?: number; blendMode?: string | null; tint?: Tint | null }): boolean {
  const group = selectedGroup(store);
  if (group === undefined) return false;
  const depth = store.state.groupScope.value.length;
  return editKey(store, label, store.state.activeLayerId.value, store.state.frame.value, (key, document) => {
    const members = key.shapes.filter((shape) => shape.groups?.[depth] === group);
    const next: GroupBlur = { ...groupEffect(members, group) };
    if (change.radius !== undefined && Number.isFinite(change.radius)) next.radius = Math.round(Math.min(32, Math.max(0, change.radius)));
    if (change.blendMode !== undefined) {
      if (change.blendMode === null) delete next.blendMode;
      else next.blendMode = change.blendMode;
    }
    if (change.tint !== undefined) {
      if (change.tint === null) delete next.tint;
      else next.tint = { color: change.tint.color, amount: Math.min(1, Math.max(0, change.tint.amount)) };
    }
    const empty = next.radius === 0 && next.blendMode === undefined && next.tint === undefined;
    for (const shape of members) {
      if (empty) delete shape.groupBlur;
      else shape.groupBlur = { ...next, ...(next.tint ? { tint: { ...next.tint } } : {}) };
    }
    validateProject(document);
  });
}

// Gradient and bitmap paint ---------------------------------------------------

/** Applies a change to the gradient of every selected shape that has one. */
export function changeSelectedGradients(store: EditorStore, change: (gradient: Gradient) => Gradient, label = 'Change vector style'): boolean {
  if (refusesSymbolPaint(store)) return false;
  return editSelected(store, label, (shapes) => {
    for (const shape of shapes) if (shape.gradient) shape.gradient = change(shape.gradient);
  });
}

/** Applies a change to the bitmap paint of every selected shape that has some. */
export function changeSelectedBitmaps(store: EditorStore, label: string, change: (shape: Shape) => Shape['bitmap']): boolean {
  if (refusesSymbolPaint(store)) return false;
  return editSelected(store, label, (shapes, document) => {
    for (const shape of shapes) if (shape.bitmap) shape.bitmap = change(shape);
    validateProject(document);
  });
}

// Brush strokes ----------------------------------------------------------------

/** The focused Brush stroke of the selection (the last selected shape), if it is one. */
export function focusedBrush(store: EditorStore): Shape | undefined {
  const place = editableSelection(store);
  const focused = place?.shapes[place.shapes.length - 1];
  return focused?.kind === 'brush' ? focused : undefined;
}

/** Replaces the focused Brush stroke by its changed form as one step. */
export function changeFocusedBrush(store: EditorStore, label: string, change: (shape: Shape) => Shape): boolean {
  const brush = focusedBrush(store);
  if (!brush) return false;
  const id = brush.id;
  return editKey(store, label, store.state.activeLayerId.value, store.state.frame.value, (key, document) => {
    key.shapes = key.shapes.map((shape) => (shape.id === id ? change(cloneJson(shape)) : shape));
    validateProject(document);
  });
}

/**
 * "Pressure varies opacity along stroke": adds, changes or (with nothing)
 * removes the focused Brush stroke's opacity profile as one step. The
 * profile must pass the contact-opacity rule of pen presses (minimum 0..1,
 * response 0.25..4); otherwise its sentence is thrown and nothing changes.
 */
export function changeStrokeOpacityProfile(store: EditorStore, profile: { minimum: number; response: number } | undefined): boolean {
  if (profile) contactOpacity(1, profile.minimum, profile.response);
  return changeFocusedBrush(store, 'Change stroke opacity profile', (shape) => {
    const settings = { ...brushSettings(shape) };
    if (profile) settings.opacityProfile = { minimum: profile.minimum, response: profile.response };
    else delete settings.opacityProfile;
    return { ...shape, brush: settings };
  });
}
