// The property panels of the selected artwork: the Transform fields of the
// selection, align and distribute, position and size, fill and stroke with
// gradient stops, and the effects of a selected symbol instance. Each panel
// is registered only while it applies; every change goes through the
// selection's edit functions, one undo step each.
import { useRef, useState } from 'preact/hooks';
import type { EditorStore } from '../document/editorStore';
import { showNotice } from '../document/editorView';
import type { Shape } from '../document/records';
import type { AlignEdge } from '../geometry/arrangeShapes';
import { addGradientStop, moveGradient, removeGradientStop, setGradientShape, updateGradientStop } from '../geometry/gradientGeometry';
import { checkBitmapFill, transformBitmapFill } from '../geometry/bitmapFillGeometry';
import { brushSettings, editableBrushStroke, rampPressure, reversePressureProfile, setSamplePressure, smoothBrushSamples } from '../geometry/brushGeometry';
import { setStatus } from '../document/editorView';
import { setStrokeWidth, strokeWidthField } from '../tools/toolState';
import {
  alignSelection,
  changeGroupEffect,
  changeSelectedBitmaps,
  changeSelectedGradients,
  groupEffect,
  selectedGroup,
  changeInstanceEffects,
  changeFocusedBrush,
  changeStrokeOpacityProfile,
  focusedBrush,
  changeSelectedField,
  changeSelectedStyle,
  distributeSelection,
  fillTypePatch,
  selectedUnitCount,
  type FillType,
} from '../selection/selectedArtworkEdits';
import { activePaintRegion, applyTransformFields, changeSelectionPlacement, currentSelectionPivot, editableSelection, flipSelection, moveSelectionPivot } from '../selection/selectionTransform';
import { queuePaintRegionMove } from '../selection/paintRegionSelection';
import { INITIAL_TRANSFORM_FIELDS, placementOf, type TransformFields, type TransformMode } from '../selection/transformBox';
import { measureText } from '../base/numberText';
import { blendModeOptions, instanceEffectFields } from '../stage/blendModes';
import { usePropertyPanel } from './PropertiesSidebar';
import { anchorUnits, dropHierarchySelection, endHierarchyDrag, groupPaths, HIERARCHY_DRAG_TYPE, moveSelectionToGroup, startHierarchyDrag, type StackPlacement } from '../selection/groupHierarchy';
import { expandToUnits } from '../selection/selectionModel';
import { working } from './shellState';
import { editorCommand, runCommand } from './commands';
import { shellStageTools } from './stageTools';
import type { ShellState } from './shellState';
import { chooseTransformMode, shellTransformMode } from './stageTransform';
import { liveEditingExclusion } from './editorMode';
import { heldPanel } from './commandReasons';
import { BITMAP_NO_PIXELS } from '../selection/libraryMenus';

/** Live sampled artwork or a live editing session holds the stage: the sections are disabled. */
const ALIGN_NEEDS_TWO = 'Select two or more objects, or turn on Align to stage.';
const DISTRIBUTE_NEEDS_THREE = 'Select three or more objects first.';

function panelsBlocked(shell: ShellState): boolean {
  const store = shell.current.value;
  return store.state.liveMotionView.value || shell.mode.excludes(liveEditingExclusion).value;
}

export function NumberField(props: { label: string; value: number; min?: number; max?: number; step?: number | 'any'; disabled?: boolean; title?: string; onCommit: (value: number) => void }) {
  return (
    <label class="field" title={props.title}>
      <span>{props.label}</span>
      <input
        type="number"
        aria-label={props.label}
        value={measureText(props.value)}
        min={props.min}
        max={props.max}
        step={props.step ?? 'any'}
        disabled={props.disabled}
        onChange={(event) => {
          const text = event.currentTarget.value.trim();
          const value = text === '' ? Number.NaN : Number(text);
          if (Number.isFinite(value)) props.onCommit(value);
          else event.currentTarget.value = measureText(props.value);
        }}
      />
    </label>
  );
}

export function run(store: EditorStore, action: () => unknown): void {
  try {
    action();
  } catch (error) {
    showNotice(store, error instanceof Error ? error : new Error(String(error)));
  }
}

// Transform ---------------------------------------------------------------

function TransformPanel({ shell }: { shell: ShellState }) {
  const store = shell.current.value;
  const [fields, setFields] = useState<TransformFields>({ ...INITIAL_TRANSFORM_FIELDS });
  const blocked = panelsBlocked(shell);
  const pivot = currentSelectionPivot(store);
  const mode = shellTransformMode(shell).value;
  const set = (key: keyof TransformFields, value: number) => setFields({ ...fields, [key]: value });
  return (
    <div class="transform-panel">
      <label class="field">
        <span>Selection transform mode</span>
        <select
          aria-label="Selection transform mode"
          value={mode}
          disabled={blocked}
          onChange={(event) => chooseTransformMode(shell, event.currentTarget.value as TransformMode)}
        >
          <option value="free">Free transform</option>
          <option value="rotate-skew">Rotate and skew</option>
        </select>
      </label>
      <NumberField label="Transform scale X" value={fields.scaleX} disabled={blocked} onCommit={(value) => set('scaleX', value)} />
      <NumberField label="Transform scale Y" value={fields.scaleY} disabled={blocked} onCommit={(value) => set('scaleY', value)} />
      <NumberField label="Transform rotation" value={fields.rotation} disabled={blocked} onCommit={(value) => set('rotation', value)} />
      <NumberField label="Transform skew X" value={fields.skewX} min={-85} max={85} disabled={blocked} onCommit={(value) => set('skewX', Math.min(85, Math.max(-85, value)))} />
      <NumberField label="Transform skew Y" value={fields.skewY} min={-85} max={85} disabled={blocked} onCommit={(value) => set('skewY', Math.min(85, Math.max(-85, value)))} />
      <button
        type="button"
        disabled={blocked}
        onClick={() =>
          run(store, () => {
            if (applyTransformFields(store, fields)) setFields({ ...INITIAL_TRANSFORM_FIELDS });
          })
        }
      >
        Apply transform
      </button>
      <button type="button" disabled={blocked} onClick={() => run(store, () => flipSelection(store, 'horizontal'))}>
        Flip horizontal
      </button>
      <button type="button" disabled={blocked} onClick={() => run(store, () => flipSelection(store, 'vertical'))}>
        Flip vertical
      </button>
      {pivot && (
        <>
          <NumberField label="Pivot X" value={pivot.x} disabled={blocked} onCommit={(value) => moveSelectionPivot(store, { x: value, y: pivot.y })} />
          <NumberField label="Pivot Y" value={pivot.y} disabled={blocked} onCommit={(value) => moveSelectionPivot(store, { x: pivot.x, y: value })} />
        </>
      )}
      <button type="button" disabled={blocked} onClick={() => moveSelectionPivot(store)}>
        Reset pivot to center
      </button>
      {activePaintRegion(store) && <RegionMoveFields store={store} blocked={blocked} />}
    </div>
  );
}

const REGION_MOVE_LIMIT = 100_000;

/** "Move X" and "Move Y" of a paint region: its paint moves by the offset as "Move paint region". */
function RegionMoveFields({ store, blocked }: { store: EditorStore; blocked: boolean }) {
  const [move, setMove] = useState({ x: 0, y: 0 });
  return (
    <fieldset class="region-move">
      <legend>Paint region</legend>
      <NumberField label="Move X" value={move.x} min={-REGION_MOVE_LIMIT} max={REGION_MOVE_LIMIT} disabled={blocked} onCommit={(x) => setMove({ ...move, x })} />
      <NumberField label="Move Y" value={move.y} min={-REGION_MOVE_LIMIT} max={REGION_MOVE_LIMIT} disabled={blocked} onCommit={(y) => setMove({ ...move, y })} />
      <button
        type="button"
        disabled={blocked || (move.x === 0 && move.y === 0)}
        title={move.x === 0 && move.y === 0 ? 'Enter a Move X or Move Y distance first.' : undefined}
        onClick={() =>
          void queuePaintRegionMove(store, move.x, move.y).then((moved) => {
            if (moved) setMove({ x: 0, y: 0 });
          })
        }
      >
        Move paint region
      </button>
    </fieldset>
  );
}

// Align and distribute ----------------------------------------------------

const EDGES: AlignEdge[] = ['left', 'center', 'right', 'top', 'middle', 'bottom'];

declare module './shellState' {
  interface WindowPanels {
    /** The Align panel's "Align to stage". */
    alignToStage?: boolean;
  }
}

function AlignPanel({ shell }: { shell: ShellState }) {
  const store = shell.current.value;
  const [toStage, setToStage] = useState(shell.window.panels.alignToStage ?? false);
  const blocked = panelsBlocked(shell);
  const units = selectedUnitCount(store);
  return (
    <div class="align-panel">
      <label class="field checkbox">
        <input
          type="checkbox"
          checked={toStage}
          disabled={blocked}
          onChange={(event) => {
            shell.window.panels.alignToStage = event.currentTarget.checked;
            setToStage(event.currentTarget.checked);
          }}
        />
        <span>Align to stage</span>
      </label>
      <div class="align-buttons">
        {EDGES.map((edge) => (
          <button key={edge} type="button" aria-label={`Align ${edge}`} disabled={blocked || units < (toStage ? 1 : 2)} title={units < (toStage ? 1 : 2) ? (toStage ? 'Select an object first.' : ALIGN_NEEDS_TWO) : undefined} onClick={() => alignSelection(store, edge, toStage)}>
            {edge}
          </button>
        ))}
      </div>
      <div class="distribute-buttons">
        <button type="button" aria-label="Distribute horizontal centers" disabled={blocked || units < 3} title={units < 3 ? DISTRIBUTE_NEEDS_THREE : undefined} onClick={() => distributeSelection(store, 'x', false)}>
          Space X
        </button>
        <button type="button" aria-label="Distribute vertical centers" disabled={blocked || units < 3} title={units < 3 ? DISTRIBUTE_NEEDS_THREE : undefined} onClick={() => distributeSelection(store, 'y', false)}>
          Space Y
        </button>
        <button type="button" aria-label="Distribute horizontal gaps" disabled={blocked || units < 3} title={units < 3 ? DISTRIBUTE_NEEDS_THREE : undefined} onClick={() => distributeSelection(store, 'x', true)}>
          Gaps X
        </button>
        <button type="button" aria-label="Distribute vertical gaps" disabled={blocked || units < 3} title={units < 3 ? DISTRIBUTE_NEEDS_THREE : undefined} onClick={() => distributeSelection(store, 'y', true)}>
          Gaps Y
        </button>
      </div>
    </div>
  );
}

// Position and size -------------------------------------------------------

/** The focused shape: the last selected shape in stacking order. Panels read it in their own render, so they follow the document. */
function focusedShape(shell: ShellState): Shape | null {
  const place = editableSelection(shell.current.value);
  return place ? place.shapes[place.shapes.length - 1] : null;
}

function PositionPanel({ shell }: { shell: ShellState }) {
  const store = shell.current.value;
  const place = editableSelection(store);
  const placement = place && placementOf(place.shapes);
  if (!placement) return null;
  const blocked = panelsBlocked(shell);
  return (
    <div class="position-panel">
      {([['x', 'X'], ['y', 'Y'], ['width', 'Width'], ['height', 'Height']] as const).map(([field, label]) => (
        <NumberField key={field} label={label} value={placement[field]} disabled={blocked} onCommit={(value) => run(store, () => changeSelectionPlacement(store, field, value))} />
      ))}
    </div>
  );
}

// Fill and stroke ---------------------------------------------------------

function fillTypeOf(shape: Shape): FillType {
  if (shape.bitmap) return 'bitmap';
  return shape.gradient ? shape.gradient.kind : 'solid';
}

function GradientStops({ store, shape, blocked }: { store: EditorStore; shape: Shape; blocked: boolean }) {
  const gradient = shape.gradient!;
  const change = (next: typeof gradient) => changeSelectedStyle(store, { gradient: next });
  return (
    <div class="gradient-stops">
      {gradient.stops.map((stop, index) => (
        <fieldset key={index} class="gradient-stop">
          <legend>{`Stop ${index + 1}`}</legend>
          <input type="color" aria-label={`Gradient color ${index + 1}`} value={stop.color} disabled={blocked} onChange={(event) => run(store, () => change(updateGradientStop(gradient, index, { color: event.currentTarget.value })))} />
          <label class="field">
            <span>Position %</span>
            <input type="number" aria-label={`Gradient position ${index + 1}`} value={String(Math.round(stop.offset * 10000) / 100)} disabled={blocked} onChange={(event) => run(store, () => change(updateGradientStop(gradient, index, { offset: Number(event.currentTarget.value) / 100 })))} />
          </label>
          <label class="field">
            <span>Opacity %</span>
            <input type="number" aria-label={`Gradient opacity ${index + 1}`} value={String(Math.round((stop.opacity ?? 1) * 10000) / 100)} disabled={blocked} onChange={(event) => run(store, () => change(updateGradientStop(gradient, index, { opacity: Number(event.currentTarget.value) / 100 })))} />
          </label>
          <button type="button" aria-label={`Remove gradient stop ${index + 1}`} disabled={blocked || gradient.stops.length <= 2} title={gradient.stops.length <= 2 ? 'A gradient keeps at least two stops.' : undefined} onClick={() => run(store, () => change(removeGradientStop(gradient, index)))}>
            {`Remove stop ${index + 1}`}
          </button>
        </fieldset>
      ))}
      <button type="button" disabled={blocked} onClick={() => run(store, () => change(addGradientStop(gradient)))}>
        Add gradient stop
      </button>
    </div>
  );
}

function PaintPanel({ shell }: { shell: ShellState }) {
  const store = shell.current.value;
  const focused = focusedShape(shell);
  if (!focused) return null;
  const blocked = panelsBlocked(shell);
  const type = fillTypeOf(focused);
  return (
    <div class="paint-panel">
      <label class="field">
        <span>Fill type</span>
        <select
          aria-label="Fill type"
          value={type}
          disabled={blocked}
          onChange={(event) => {
            const chosen = event.currentTarget.value as FillType;
            if (chosen !== 'bitmap') changeSelectedStyle(store, fillTypePatch(focused, chosen));
          }}
        >
          {focused.bitmap && <option value="bitmap">Bitmap</option>}
          <option value="solid">Solid</option>
          <option value="linear">Linear gradient</option>
          <option value="radial">Radial gradient</option>
        </select>
      </label>
      {focused.gradient && <GradientStops store={store} shape={focused} blocked={blocked} />}
      {focused.gradient && <GradientTransform shell={shell} blocked={blocked} />}
      <label class="field">
        <span>Fill</span>
        <input type="color" aria-label="Fill" value={focused.fill} disabled={blocked} onChange={(event) => changeSelectedField(store, 'fill', event.currentTarget.value)} />
      </label>
      <label class="field">
        <span>Stroke</span>
        <input type="color" aria-label="Stroke" value={focused.stroke} disabled={blocked} onChange={(event) => changeSelectedField(store, 'stroke', event.currentTarget.value)} />
      </label>
      <NumberField label="Stroke width" value={focused.strokeWidth} min={0} max={200} disabled={blocked} onCommit={(value) => changeSelectedField(store, 'strokeWidth', value)} />
      <label class="field checkbox">
        <input type="checkbox" checked={focused.fillEnabled !== false} disabled={blocked} onChange={(event) => changeSelectedStyle(store, { fillEnabled: event.currentTarget.checked })} />
        <span>Fill enabled</span>
      </label>
      <label class="field">
        <span>Cap</span>
        <select aria-label="Cap" value={focused.strokeCap ?? 'round'} disabled={blocked} onChange={(event) => changeSelectedStyle(store, { strokeCap: event.currentTarget.value as Shape['strokeCap'] })}>
          <option value="round">round</option>
          <option value="butt">butt</option>
          <option value="square">square</option>
        </select>
      </label>
      <label class="field">
        <span>Join</span>
        <select aria-label="Join" value={focused.strokeJoin ?? 'round'} disabled={blocked} onChange={(event) => changeSelectedStyle(store, { strokeJoin: event.currentTarget.value as Shape['strokeJoin'] })}>
          <option value="round">round</option>
          <option value="bevel">bevel</option>
          <option value="miter">miter</option>
        </select>
      </label>
      <NumberField label="Object opacity" value={Math.round((focused.opacity ?? 1) * 10000) / 100} min={0} max={100} disabled={blocked} onCommit={(value) => changeSelectedStyle(store, { opacity: Math.min(100, Math.max(0, value)) / 100 })} />
      {(focused.kind === 'rectangle' || focused.cornerRadius !== undefined) && (
        <NumberField label="Selected corner radius" value={focused.cornerRadius ?? 0} min={0} disabled={blocked} onCommit={(value) => changeSelectedStyle(store, { cornerRadius: Math.max(0, value) })} />
      )}
    </div>
  );
}


function GradientTransform({ shell, blocked }: { shell: ShellState; blocked: boolean }) {
  const store = shell.current.value;
  const [move, setMove] = useState({ x: 0, y: 0, rotate: 0, scale: 100 });
  const [shape, setShape] = useState({ height: 100, skew: 0 });
  const transformValid = [move.x, move.y, move.rotate, move.scale].every(Number.isFinite) && move.scale > 0 && move.scale <= 10_000;
  return (
    <fieldset class="gradient-transform">
      <legend>Gradient transform</legend>
      <NumberField label="Move X" value={move.x} disabled={blocked} onCommit={(x) => setMove({ ...move, x })} />
      <NumberField label="Move Y" value={move.y} disabled={blocked} onCommit={(y) => setMove({ ...move, y })} />
      <NumberField label="Rotate degrees" value={move.rotate} disabled={blocked} onCommit={(rotate) => setMove({ ...move, rotate })} />
      <NumberField label="Scale %" value={move.scale} min={0.01} max={10_000} disabled={blocked} onCommit={(scale) => setMove({ ...move, scale })} />
      <button type="button" disabled={blocked || !transformValid} title={transformValid ? undefined : 'Enter a number in every field, with a scale from 0.01 to 10000 %.'} onClick={() => run(store, () => changeSelectedGradients(store, (gradient) => moveGradient(gradient, move.x, move.y, move.rotate, move.scale / 100)))}>
        Apply gradient transform
      </button>
      <NumberField label="Height %" value={shape.height} min={1} max={10_000} disabled={blocked} onCommit={(height) => setShape({ ...shape, height })} />
      <NumberField label="Skew degrees" value={shape.skew} min={-80} max={80} disabled={blocked} onCommit={(skew) => setShape({ ...shape, skew })} />
      <button type="button" disabled={blocked} onClick={() => run(store, () => changeSelectedGradients(store, (gradient) => setGradientShape(gradient, shape.height / 100, shape.skew)))}>
        Apply gradient shape
      </button>
      <button type="button" disabled={blocked} onClick={() => run(store, () => changeSelectedGradients(store, (gradient) => ({ ...gradient, transform: [1, 0, 0, 1] })))}>
        Reset gradient axes
      </button>
      <button type="button" disabled={blocked} onClick={() => shellStageTools(shell).chooseTool('gradient')}>
        Transform gradient (F)
      </button>
    </fieldset>
  );
}

// Bitmap paint ------------------------------------------------------------

function BitmapPanel({ shell }: { shell: ShellState }) {
  const store = shell.current.value;
  const blocked = panelsBlocked(shell);
  const focused = focusedShape(shell);
  const [fields, setFields] = useState({ dx: 0, dy: 0, rotation: 0, scaleX: 100, scaleY: 100, skewX: 0, skewY: 0 });
  if (!focused?.bitmap) return null;
  const bitmap = focused.bitmap;
  const asset = store.state.document.value.assets.find((candidate) => candidate.id === bitmap.assetId)?.bitmap;
  const field = (key: keyof typeof fields, label: string, limits: { min?: number; max?: number } = {}) => (
    <NumberField label={label} value={fields[key]} min={limits.min} max={limits.max} disabled={blocked} onCommit={(value) => setFields({ ...fields, [key]: value })} />
  );
  const trace = editorCommand('traceBitmap');
  return (
    <div class="bitmap-panel">
      <button type="button" disabled={blocked} onClick={() => runCommand(trace, { shell, origin: null })}>
        Trace bitmap…
      </button>
      <label class="field checkbox">
        <input type="checkbox" checked={bitmap.repeat === true} disabled={blocked} onChange={(event) => { const repeat = event.currentTarget.checked; changeSelectedBitmaps(store, 'Change vector style', (shape) => { const next = { ...shape.bitmap! }; if (repeat) next.repeat = true; else delete next.repeat; return next; }); }} />
        <span>Repeat bitmap fill</span>
      </label>
      <button type="button" disabled={blocked || !asset} title={asset ? undefined : BITMAP_NO_PIXELS} onClick={() => asset && run(store, () => changeSelectedBitmaps(store, 'Change vector style', (shape) => checkBitmapFill({ ...shape.bitmap!, width: asset.width, height: asset.height })))}>
        Reset bitmap to native size
      </button>
      <button type="button" disabled={blocked} onClick={() => shellStageTools(shell).chooseTool('gradient')}>
        Transform bitmap on canvas (F)
      </button>
      {field('dx', 'Move X')}
      {field('dy', 'Move Y')}
      {field('rotation', 'Rotation')}
      {field('scaleX', 'Scale X %')}
      {field('scaleY', 'Scale Y %')}
      {field('skewX', 'Skew X', { min: -80, max: 80 })}
      {field('skewY', 'Skew Y', { min: -80, max: 80 })}
      <button
        type="button"
        disabled={blocked}
        onClick={() =>
          run(store, () =>
            changeSelectedBitmaps(store, 'Transform bitmap paint', (shape) =>
              transformBitmapFill(shape.bitmap!, { ...fields, scaleX: fields.scaleX / 100, scaleY: fields.scaleY / 100 }),
            ),
          )
        }
      >
        Apply bitmap paint transform
      </button>
      <button type="button" disabled={blocked} onClick={() => run(store, () => changeSelectedBitmaps(store, 'Reset bitmap paint transform', (shape) => { const next = { ...shape.bitmap! }; delete next.transform; return next; }))}>
        Reset bitmap paint basis
      </button>
      <button type="button" disabled={blocked} onClick={() => run(store, () => changeSelectedBitmaps(store, 'Fit bitmap paint', (shape) => { const next = { ...shape.bitmap!, x: 0, y: 0, width: Math.max(1, shape.width), height: Math.max(1, shape.height) }; delete next.transform; return checkBitmapFill(next); }))}>
        Fit bitmap to shape
      </button>
    </div>
  );
}

// Group selection -----------------------------------------------------------

function GroupPanel({ shell }: { shell: ShellState }) {
  const store = shell.current.value;
  const blocked = panelsBlocked(shell);
  const group = selectedGroup(store);
  const place = editableSelection(store);
  if (group === undefined || !place) return null;
  const effect = groupEffect(place.key.shapes, group);
  const command = (id: string, label: string) => (
    <button type="button" disabled={blocked} onClick={(event) => runCommand(editorCommand(id), { shell, origin: event.currentTarget })}>
      {label}
    </button>
  );
  return (
    <div class="group-panel">
      <label class="field">
        <span>Group blend mode</span>
        <select aria-label="Group blend mode" value={effect.blendMode ?? 'normal'} disabled={blocked} onChange={(event) => run(store, () => changeGroupEffect(store, 'Change group blend mode', { blendMode: event.currentTarget.value === 'normal' ? null : event.currentTarget.value }))}>
          <option value="normal">Normal</option>
          {blendModeOptions.map((option) => (
            <option key={option.id} value={option.id}>{option.label}</option>
          ))}
        </select>
      </label>
      <NumberField label="Group blur" value={effect.radius} min={0} max={32} step={1} disabled={blocked} onCommit={(radius) => run(store, () => changeGroupEffect(store, 'Change group blur', { radius }))} />
      <label class="field">
        <span>Group tint</span>
        <input type="color" aria-label="Group tint color" value={effect.tint?.color ?? '#ffffff'} disabled={blocked} onChange={(event) => run(store, () => changeGroupEffect(store, 'Change group tint', { tint: { color: event.currentTarget.value, amount: effect.tint?.amount ?? 0 } }))} />
      </label>
      <NumberField label="Group tint amount %" value={Math.round((effect.tint?.amount ?? 0) * 10000) / 100} min={0} max={100} disabled={blocked} onCommit={(amount) => run(store, () => changeGroupEffect(store, 'Change group tint', { tint: amount === 0 && !effect.tint ? null : { color: effect.tint?.color ?? '#ffffff', amount: amount / 100 } }))} />
      {command('editGroup', 'Edit group')}
      {command('ungroup', 'Ungroup')}
    </div>
  );
}


// Group hierarchy -------------------------------------------------------------

type PlacementChoice = 'append' | 'below' | 'above';
type AnchorEntry = { unit: string; label: string };

/** Where a moved or new group goes among the destination's children; the anchor defaults to the first unit offered. */
export function chosenStackPlacement(placement: PlacementChoice, anchor: string, anchors: readonly AnchorEntry[]): StackPlacement {
  return placement === 'append' ? { kind: 'append' } : { kind: placement, anchor: anchor || anchors[0]?.unit || '' };
}

/** The stack placement choice and, when placing beside a unit, the anchor artwork choice. */
export function StackPlacementFields(props: {
  placement: PlacementChoice;
  anchor: string;
  anchors: readonly AnchorEntry[];
  disabled?: boolean;
  onPlacement: (placement: PlacementChoice) => void;
  onAnchor: (anchor: string) => void;
}) {
  const { placement, anchor, anchors, disabled } = props;
  return (
    <>
      <label class="field">
        <span>Stack placement</span>
        <select aria-label="Stack placement" value={placement} disabled={disabled} onChange={(event) => props.onPlacement(event.currentTarget.value as PlacementChoice)}>
          <option value="append">Above all destination children</option>
          <option value="below">Below anchor unit</option>
          <option value="above">Above anchor unit</option>
        </select>
      </label>
      {placement !== 'append' && (
        <label class="field">
          <span>Anchor artwork</span>
          <select aria-label="Anchor artwork" value={anchor || anchors[0]?.unit || ''} disabled={disabled} onChange={(event) => props.onAnchor(event.currentTarget.value)}>
            {anchors.map((entry) => (
              <option key={entry.unit} value={entry.unit}>{entry.label}</option>
            ))}
          </select>
        </label>
      )}
    </>
  );
}

function HierarchyPanel({ shell }: { shell: ShellState }) {
  const store = shell.current.value;
  const blocked = panelsBlocked(shell);
  const place = editableSelection(store);
  const scope = store.state.groupScope.value;
  const [destination, setDestination] = useState(scope.join(' / '));
  const [placement, setPlacement] = useState<PlacementChoice>('append');
  const [anchor, setAnchor] = useState('');
  const dragToken = useRef('');
  if (!place) return null;
  const paths = groupPaths(place.key.shapes);
  const chosen = destination === '' ? [] : destination.split(' / ');
  const leaving = new Set(expandToUnits(place.key.shapes, store.state.selection.value, scope));
  const anchors = anchorUnits(place.key.shapes, chosen, leaving);
  const pending = working(shell) || shell.mode.drawingShown.value;
  const move = () => {
    run(store, () => moveSelectionToGroup(store, chosen, chosenStackPlacement(placement, anchor, anchors), pending));
  };
  return (
    <div class="hierarchy-panel">
      <label class="field">
        <span>Destination group</span>
        <select aria-label="Destination group" value={destination} disabled={blocked} onChange={(event) => setDestination(event.currentTarget.value)}>
          <option value="">Root</option>
          {paths.map((path) => (
            <option key={path.join(' / ')} value={path.join(' / ')}>{path.join(' / ')}</option>
          ))}
        </select>
      </label>
      <StackPlacementFields placement={placement} anchor={anchor} anchors={anchors} disabled={blocked} onPlacement={setPlacement} onAnchor={setAnchor} />
      <button
        type="button"
        disabled={blocked || (placement !== 'append' && anchors.length === 0)}
        title={placement !== 'append' && anchors.length === 0 ? 'The chosen group has no object to place the selection next to.' : undefined}
        onClick={move}
      >
        Move selection to group
      </button>
      <p
        class="hierarchy-drag-source"
        draggable={!blocked}
        onDragStart={(event) => {
          const token = startHierarchyDrag(store, pending);
          if (!token || !event.dataTransfer) {
            event.preventDefault();
            return;
          }
          dragToken.current = token;
          event.dataTransfer.setData(HIERARCHY_DRAG_TYPE, token);
          event.dataTransfer.effectAllowed = 'move';
        }}
        onDragEnd={() => endHierarchyDrag(dragToken.current)}
      >
        Drag the selection onto a destination group
      </p>
      <ul class="hierarchy-targets" aria-label="Hierarchy destinations">
        {[[], ...paths].map((path) => (
          <li
            key={path.join(' / ')}
            class="hierarchy-target"
            onDragOver={(event) => {
              if (event.dataTransfer?.types.includes(HIERARCHY_DRAG_TYPE)) event.preventDefault();
            }}
            onDrop={(event) => {
              event.preventDefault();
              const stack: StackPlacement = placement === 'append' ? { kind: 'append' } : { kind: placement, anchor: anchor || anchors[0]?.unit || '' };
              run(store, () => dropHierarchySelection(store, event.dataTransfer?.getData(HIERARCHY_DRAG_TYPE) || undefined, path, stack, pending));
            }}
          >
            {path.length > 0 ? path.join(' / ') : 'Root'}
          </li>
        ))}
      </ul>
    </div>
  );
}


// Pressure profile ------------------------------------------------------------

function PressurePanel({ shell }: { shell: ShellState }) {
  const store = shell.current.value;
  const blocked = panelsBlocked(shell);
  const [smoothing, setSmoothing] = useState(50);
  const [sample, setSample] = useState(1);
  const [profile, setProfile] = useState({ start: 100, middle: 100, end: 100 });
  const brush = focusedBrush(store);
  if (!brush) return null;
  const settings = brushSettings(brush);
  const objectLayer = editableSelection(store)?.layer.drawingMode !== 'merge';
  const count = brush.points.length;
  const at = Math.min(Math.max(1, Math.round(sample)), Math.max(1, count));
  const style = (patch: Partial<typeof settings>) => changeFocusedBrush(store, 'Change vector style', (shape) => ({ ...shape, brush: { ...brushSettings(shape), ...patch } }));
  const opacity = settings.opacityProfile;
  const setOpacity = (next: { minimum: number; response: number } | undefined) => run(store, () => changeStrokeOpacityProfile(store, next));
  const steps = (label: string, change: (shape: Shape) => Shape) => run(store, () => changeFocusedBrush(store, label, (shape) => change(editableBrushStroke(shape))));
  return (
    <div class="pressure-panel">
      {objectLayer && (
        <>
          <label class="field checkbox">
            <input type="checkbox" checked={opacity !== undefined} disabled={blocked} onChange={(event) => setOpacity(event.currentTarget.checked ? { minimum: 0.2, response: 1 } : undefined)} />
            <span>Pressure varies opacity along stroke</span>
          </label>
          {opacity && (
            <>
              <NumberField label="Minimum opacity %" value={Math.round(opacity.minimum * 100)} min={0} max={100} disabled={blocked} onCommit={(value) => setOpacity({ ...opacity, minimum: value / 100 })} />
              <NumberField label="Opacity response" value={opacity.response} min={0.25} max={4} disabled={blocked} onCommit={(value) => setOpacity({ ...opacity, response: value })} />
            </>
          )}
        </>
      )}
      <NumberField label="Response" value={settings.response ?? 1} min={0.25} max={4} disabled={blocked} onCommit={(value) => style({ response: Math.min(4, Math.max(0.25, value)) })} />
      <button type="button" disabled={blocked} onClick={() => style({ response: 0.5 })}>Soft response</button>
      <button type="button" disabled={blocked} onClick={() => style({ response: 1 })}>Linear response</button>
      <button type="button" disabled={blocked} onClick={() => style({ response: 2 })}>Firm response</button>
      <label class="field checkbox">
        <input type="checkbox" checked={settings.pressure} disabled={blocked} onChange={(event) => style({ pressure: event.currentTarget.checked })} />
        <span>Stroke pressure</span>
      </label>
      <NumberField label="Smoothing %" value={smoothing} min={0} max={100} disabled={blocked} onCommit={(value) => setSmoothing(Math.min(100, Math.max(0, value)))} />
      <button type="button" disabled={blocked} onClick={() => run(store, () => changeFocusedBrush(store, 'Smooth brush samples', (shape) => ({ ...shape, points: smoothBrushSamples(shape.points, smoothing / 100) })))}>
        Smooth selected brush
      </button>
      <NumberField label="Nib aspect" value={settings.aspect} min={0.1} max={1} disabled={blocked} onCommit={(value) => style({ aspect: Math.min(1, Math.max(0.1, value)) })} />
      <NumberField label="Nib angle" value={settings.angle} disabled={blocked} onCommit={(value) => style({ angle: ((value % 360) + 360) % 360 })} />
      <label class="field checkbox">
        <input type="checkbox" checked={settings.tilt} disabled={blocked} onChange={(event) => style({ tilt: event.currentTarget.checked })} />
        <span>Tilt shapes nib</span>
      </label>
      <label class="field checkbox">
        <input type="checkbox" checked={settings.twist === true} disabled={blocked} onChange={(event) => style({ twist: event.currentTarget.checked })} />
        <span>Twist rotates nib</span>
      </label>
      <button type="button" disabled={blocked} onClick={() => style({ aspect: 1, angle: 0, tilt: false, twist: false })}>Reset nib</button>
      <NumberField label="Sample" value={at} min={1} max={count} step={1} disabled={blocked} onCommit={setSample} />
      <NumberField label="Pressure %" value={Math.round((brush.points[at - 1]?.pressure ?? 1) * 100)} min={0} max={100} disabled={blocked} onCommit={(value) => steps('Edit brush pressure', (shape) => setSamplePressure(shape, at - 1, value / 100))} />
      <NumberField label="Start %" value={profile.start} min={0} max={100} disabled={blocked} onCommit={(start) => setProfile({ ...profile, start })} />
      <NumberField label="Middle %" value={profile.middle} min={0} max={100} disabled={blocked} onCommit={(middle) => setProfile({ ...profile, middle })} />
      <NumberField label="End %" value={profile.end} min={0} max={100} disabled={blocked} onCommit={(end) => setProfile({ ...profile, end })} />
      <button type="button" disabled={blocked} onClick={() => steps('Apply pressure profile', (shape) => rampPressure(shape, profile.start / 100, profile.middle / 100, profile.end / 100))}>Apply pressure profile</button>
      <button type="button" disabled={blocked} onClick={() => steps('Reverse pressure profile', reversePressureProfile)}>Reverse pressure profile</button>
      <button type="button" disabled={blocked} onClick={() => steps('Uniform pressure', (shape) => rampPressure(shape, 1, 1, 1))}>Uniform pressure</button>
      <button
        type="button"
        disabled={blocked}
        onClick={() => {
          shellStageTools(shell).chooseTool('subselect');
          setStatus(store, 'Drag the selected pressure sample handle');
        }}
      >
        Edit width on canvas
      </button>
    </div>
  );
}

// Instance effects --------------------------------------------------------

function InstanceEffectsEditor({ shell }: { shell: ShellState }) {
  const store = shell.current.value;
  const instance = focusedShape(shell);
  if (!instance || instance.kind !== 'symbol') return null;
  const blocked = panelsBlocked(shell);
  const isButton = store.state.document.value.symbols?.find((symbol) => symbol.id === instance.symbolId)?.buttonStates !== undefined;
  const offered = instanceEffectFields.filter((effect) => (isButton ? effect.buttons : true));
  const present = offered.filter((effect) => instance[effect.field] !== undefined);
  const missing = offered.filter((effect) => instance[effect.field] === undefined);
  const movie = instance.symbolPlayback?.mode === 'movie';
  return (
    <div class="instance-effects">
      <label class="field">
        <span>Add effect</span>
        <select
          aria-label="Add effect"
          value=""
          disabled={blocked || missing.length === 0}
          title={missing.length === 0 ? 'Every effect offered here is applied already.' : undefined}
          onChange={(event) => {
            const effect = offered.find((candidate) => candidate.id === event.currentTarget.value);
            if (effect) changeInstanceEffects(store, `Add ${effect.label.toLowerCase()} effect`, { [effect.field]: effect.initial() });
          }}
        >
          <option value="" disabled>{missing.length === 0 ? 'All effects added' : 'Choose an effect'}</option>
          {missing.map((effect) => (
            <option key={effect.id} value={effect.id}>{effect.label}</option>
          ))}
        </select>
      </label>
      {present.map((effect) => (
        <section key={effect.id} class="instance-effect">
          <h4>{effect.label}</h4>
          <button type="button" aria-label={`Remove ${effect.label.toLowerCase()} effect`} disabled={blocked} onClick={() => changeInstanceEffects(store, `Remove ${effect.label.toLowerCase()} effect`, { [effect.field]: undefined })}>
            ×
          </button>
          {effect.id === 'opacity' && (
            <NumberField label="Object opacity" value={Math.round((instance.opacity ?? 1) * 10000) / 100} min={0} max={100} disabled={blocked} onCommit={(value) => changeInstanceEffects(store, 'Change symbol opacity', { opacity: Math.min(100, Math.max(0, value)) / 100 })} />
          )}
          {effect.id === 'tint' && instance.instanceTint && (
            <>
              <label class="field">
                <span>Tint color</span>
                <input type="color" aria-label="Tint color" value={instance.instanceTint.color} disabled={blocked} onChange={(event) => changeInstanceEffects(store, 'Change instance tint', { instanceTint: { ...instance.instanceTint!, color: event.currentTarget.value } })} />
              </label>
              <NumberField label="Tint amount" value={Math.round(instance.instanceTint.amount * 10000) / 100} min={0} max={100} disabled={blocked} onCommit={(value) => changeInstanceEffects(store, 'Change instance tint', { instanceTint: { ...instance.instanceTint!, amount: Math.min(100, Math.max(0, value)) / 100 } })} />
            </>
          )}
          {effect.id === 'blur' && (
            <NumberField
              label={movie ? 'Movie clip blur radius' : 'Graphic blur radius'}
              value={instance.instanceBlur ?? 0}
              min={0}
              max={32}
              disabled={blocked}
              onCommit={(value) => {
                const radius = Math.min(32, Math.max(0, value));
                changeInstanceEffects(store, 'Change instance blur', { instanceBlur: radius === 0 ? undefined : radius });
              }}
            />
          )}
          {effect.id === 'blend' && (
            <label class="field">
              <span>Mode</span>
              <select aria-label="Mode" value={instance.instanceBlend ?? 'normal'} disabled={blocked} onChange={(event) => changeInstanceEffects(store, 'Change instance blend mode', { instanceBlend: event.currentTarget.value === 'normal' ? undefined : event.currentTarget.value })}>
                <option value="normal">Normal</option>
                {blendModeOptions.map((option) => (
                  <option key={option.id} value={option.id}>{option.label}</option>
                ))}
              </select>
            </label>
          )}
        </section>
      ))}
    </div>
  );
}

// Registration ------------------------------------------------------------

function TransformRegistration({ shell }: { shell: ShellState }) {
  usePropertyPanel('transform', { heading: 'TRANSFORM', blocked: heldPanel(shell, panelsBlocked(shell), liveEditingExclusion), render: () => <TransformPanel shell={shell} /> });
  return null;
}

function AlignRegistration({ shell }: { shell: ShellState }) {
  usePropertyPanel('align', { heading: 'ALIGN AND DISTRIBUTE', blocked: heldPanel(shell, panelsBlocked(shell), liveEditingExclusion), render: () => <AlignPanel shell={shell} /> });
  return null;
}

function PositionRegistration({ shell }: { shell: ShellState }) {
  usePropertyPanel('position', { heading: 'POSITION AND SIZE', blocked: heldPanel(shell, panelsBlocked(shell), liveEditingExclusion), render: () => <PositionPanel shell={shell} /> });
  return null;
}

function PaintRegistration({ shell }: { shell: ShellState }) {
  usePropertyPanel('paint', { heading: 'FILL AND STROKE', blocked: heldPanel(shell, panelsBlocked(shell), liveEditingExclusion), render: () => <PaintPanel shell={shell} /> });
  return null;
}

function BitmapRegistration({ shell }: { shell: ShellState }) {
  usePropertyPanel('bitmap', { heading: 'BITMAP PAINT', blocked: heldPanel(shell, panelsBlocked(shell), liveEditingExclusion), render: () => <BitmapPanel shell={shell} /> });
  return null;
}

function GroupRegistration({ shell }: { shell: ShellState }) {
  usePropertyPanel('group', { heading: 'GROUP SELECTION', blocked: heldPanel(shell, panelsBlocked(shell), liveEditingExclusion), render: () => <GroupPanel shell={shell} /> });
  return null;
}

function HierarchyRegistration({ shell }: { shell: ShellState }) {
  usePropertyPanel('hierarchy', { heading: 'GROUP HIERARCHY', blocked: heldPanel(shell, panelsBlocked(shell), liveEditingExclusion), render: () => <HierarchyPanel shell={shell} /> });
  return null;
}

function PressureRegistration({ shell }: { shell: ShellState }) {
  usePropertyPanel('pressure', { heading: 'PRESSURE PROFILE', blocked: heldPanel(shell, panelsBlocked(shell), liveEditingExclusion), render: () => <PressurePanel shell={shell} /> });
  return null;
}

function EffectsRegistration({ shell }: { shell: ShellState }) {
  usePropertyPanel('effects', { heading: 'EFFECTS', blocked: heldPanel(shell, panelsBlocked(shell), liveEditingExclusion), render: () => <InstanceEffectsEditor shell={shell} /> });
  return null;
}

/** The panels of the selected artwork of the current layer, each while it applies. */
export function SelectionPanelsRegistration({ shell }: { shell: ShellState }) {
  const store = shell.current.value;
  const place = editableSelection(store);
  // A paint region alone is moved and transformed through the Transform section.
  if (!place) return activePaintRegion(store) ? <TransformRegistration shell={shell} /> : null;
  const focused = place.shapes[place.shapes.length - 1];
  const instance = place.shapes.length === 1 && focused.kind === 'symbol' ? focused : null;
  return (
    <>
      <TransformRegistration shell={shell} />
      <AlignRegistration shell={shell} />
      <PositionRegistration shell={shell} />
      {!instance && <PaintRegistration shell={shell} />}
      {instance && <EffectsRegistration shell={shell} />}
      {focused.bitmap && <BitmapRegistration shell={shell} />}
      {selectedGroup(store) !== undefined && <GroupRegistration shell={shell} />}
      {place.layer.drawingMode !== 'merge' && <HierarchyRegistration shell={shell} />}
      {focused.kind === 'brush' && <PressureRegistration shell={shell} />}
    </>
  );
}

// Drawing defaults ------------------------------------------------------------

function DrawingDefaultsPanel({ shell }: { shell: ShellState }) {
  const width = strokeWidthField(shell.tools);
  return (
    <div class="drawing-defaults">
      <NumberField label="Pencil / stroke width" value={width} min={0} max={200} onCommit={(value) => setStrokeWidth(shell.tools, Math.min(200, Math.max(0, value)))} />
      <p class="hint">
        Object drawing keeps every shape an independent vector; the experimental merge mode turns drawing into editable fill regions and stroke spans;
        static symbols share their artwork through the library.
      </p>
    </div>
  );
}

/** The "DRAWING DEFAULTS" panel while a drawing tool is chosen: the width new strokes take. */
export function DrawingDefaultsRegistration({ shell }: { shell: ShellState }) {
  usePropertyPanel('defaults', { heading: 'DRAWING DEFAULTS', blocked: null, render: () => <DrawingDefaultsPanel shell={shell} /> });
  return null;
}
