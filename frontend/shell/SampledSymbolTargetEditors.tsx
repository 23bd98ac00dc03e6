// The target editors of the sampled symbol stage in the panel: the Bezier
// node and tangent, compound anchor and tangent, and pivot editors of the
// picked unit with their fields, Preview and publish buttons and drag and
// author options; the canvas part — the editors' turn in the press order,
// their drags, and the markers and drag anchors they draw. The stage panel
// hands its state over each render through `useSampledTargets`.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { Point, SymbolDefinition } from '../document/records';
import { sampledPointRings } from '../motion/sampledPointRings';
import type { SampledSymbolCapture } from '../symbols/sampledSymbol';
import type { SampledOwner } from '../symbols/sampledSymbolStage';
import { TARGET_DRAG_ROWS, createTargetDrag, shownMarkers, targetPress, type TargetDrag } from '../symbols/sampledSymbolTargetDrag';
import {
  SampledTargetEditors,
  TARGET_KINDS,
  TARGET_ROWS,
  pickedUnit,
  sampledShape,
  type StageProposal,
} from '../symbols/sampledSymbolTargets';
import type { TargetKind, TargetOptions, TargetRef } from '../symbols/sampledSymbolTargetRows';
import { pickSampledSymbolArtwork, pickedShapes, sampledStageView } from '../symbols/sampledSymbolView';
import type { StageView } from '../motion/sampledStageView';
import { canvasPointOf } from '../motion/selectionSetHandles';
import { TypedNumberInput } from '../base/TypedNumberInput';

/** What the stage panel shares with its target editors, as of its latest render. */
export interface TargetPanelState {
  capture: SampledSymbolCapture | undefined;
  pick: string;
  groups: boolean;
  multiple: boolean;
  mode: number;
  definition: SymbolDefinition;
  proposal: StageProposal | null;
  status: string;
  alert: string;
  setProposal(proposal: StageProposal | null): void;
  setStatus(text: string): void;
  /** Shows a refusal, or stops the stage when the capture disposed itself. */
  refuse(text: string): void;
  validateCandidate(candidate: SymbolDefinition): void;
  promote(owner: SampledOwner, prepare: () => SymbolDefinition, mode: number): void;
  /** Turns off the offset drag and the pose handles. */
  clearCanvasOptions(): void;
  gesture(active: boolean): void;
}

export interface SampledTargets {
  editors: SampledTargetEditors;
  drag: TargetDrag;
  /** The editors' turn in the canvas press order; true when the press is theirs. */
  press(event: PointerEvent): boolean;
  draw(context: CanvasRenderingContext2D, view: StageView): void;
}

const boxOf = (element: HTMLCanvasElement) => {
  const { left, top, width, height } = element.getBoundingClientRect();
  return { left, top, width, height };
};

export function useSampledTargets(canvas: { readonly current: HTMLCanvasElement | null }, state: TargetPanelState): SampledTargets {
  const live = useRef(state);
  live.current = state;
  const made = useRef<SampledTargets | null>(null);
  if (!made.current) {
    const editors = new SampledTargetEditors({
      capture: () => live.current.capture,
      pick: () => live.current.pick,
      groups: () => live.current.groups,
      multiple: () => live.current.multiple,
      mode: () => live.current.mode,
      proposal: () => live.current.proposal,
      setProposal: (proposal) => {
        live.current = { ...live.current, proposal };
        live.current.setProposal(proposal);
      },
      status: () => live.current.status,
      setStatus: (status) => {
        live.current = { ...live.current, status };
        live.current.setStatus(status);
      },
      alert: () => live.current.alert,
      setAlert: (alert) => {
        live.current = { ...live.current, alert };
        live.current.refuse(alert);
      },
      validateCandidate: (candidate) => live.current.validateCandidate(candidate),
      promote: (owner, prepare) => live.current.promote(owner, prepare, live.current.mode),
      clearCanvasOptions: () => live.current.clearCanvasOptions(),
    });
    const viewOf = (box: { width: number; height: number }) => sampledStageView(live.current.definition, box.width, box.height);
    const drag = createTargetDrag({
      editors,
      box: () => (canvas.current ? boxOf(canvas.current) : null),
      viewOf,
      capturePointer: (id) => canvas.current?.setPointerCapture?.(id),
      releasePointer: (id) => {
        if (canvas.current?.hasPointerCapture?.(id)) canvas.current.releasePointerCapture(id);
      },
      hasPointer: (id) => canvas.current?.hasPointerCapture?.(id) ?? false,
      ownsPoint: (point) => {
        const { capture, pick, groups } = live.current;
        const element = canvas.current;
        if (!capture || capture.disposed || !pick || !element) return false;
        const under = pickSampledSymbolArtwork(capture.scene, capture.choices, point, 2 / viewOf(boxOf(element)).zoom);
        if (under.kind === 'empty') return true;
        const { layerId, shapeId } = pickedUnit(pick);
        return under.kind === 'pick' && under.layerId === layerId && pickedShapes(capture.scene, layerId, shapeId, groups).some((shape) => shape.id === under.shapeId);
      },
      gesture: (active) => live.current.gesture(active),
      requestFrame: (callback) => requestAnimationFrame(callback),
      cancelFrame: (handle) => cancelAnimationFrame(handle),
    });
    made.current = {
      editors,
      drag,
      press(event) {
        const element = canvas.current;
        const { capture, pick, proposal, multiple } = live.current;
        if (!element || !capture || capture.disposed || !pick || multiple) return false;
        // Focus the canvas now, without scrolling: the browser's own focusing after the press would scroll a partly
        // hidden canvas into view and so move the box the drag is bound to.
        if (document.activeElement !== element) element.focus({ preventScroll: true });
        const box = boxOf(element);
        const point = { x: event.clientX - box.left, y: event.clientY - box.top };
        const found = targetPress(editors, capture, pick, viewOf(box), point, proposal !== null);
        if (found === null) return false;
        if ('swallow' in found) return true;
        const chosen = editors.editor(found.kind).target;
        if (!found.start && !(found.kind === 'pivot' && chosen === null)) {
          editors.choose(found.kind, found.ref, 'canvas');
          return true;
        }
        if (chosen === null && !editors.choose(found.kind, found.ref, 'canvas')) return true;
        drag.start(found.kind, { pointerId: event.pointerId, clientX: event.clientX, clientY: event.clientY, shiftKey: event.shiftKey }, box);
        return true;
      },
      draw(context, view) {
        const { capture, pick } = live.current;
        if (!capture || capture.disposed || !pick) return;
        drawTargets(context, view, editors, capture, pick);
      },
    };
  }
  // Reading the editors' state here redraws the panel whenever a draft, target or option changes.
  void made.current.editors.state.value;
  useEffect(() => () => made.current?.drag.dispose(), []);
  return made.current;
}

const MARKER = '#ffbf66';
const LINE = '#007f99';

function circle(context: CanvasRenderingContext2D, at: Point, radius: number, fill: string): void {
  context.beginPath();
  context.arc(at.x, at.y, radius, 0, Math.PI * 2);
  context.fillStyle = fill;
  context.fill();
  context.stroke();
}

/** Markers of every editor whose dragging is on (the chosen one filled), and each chosen target's drag anchor. */
function drawTargets(context: CanvasRenderingContext2D, view: StageView, editors: SampledTargetEditors, capture: SampledSymbolCapture, pick: string): void {
  const state = editors.state.peek();
  const toElement = (point: Point) => canvasPointOf(view, point);
  const chosen = (kind: TargetKind, ref: TargetRef) => {
    const target = state[kind].target;
    return target !== null && target.pick === pick && JSON.stringify([target.ref.contour, target.ref.node, target.ref.part]) === JSON.stringify([ref.contour, ref.node, ref.part]);
  };
  context.save();
  context.lineWidth = 1;
  context.strokeStyle = LINE;
  for (const marker of shownMarkers(editors, capture, pick)) {
    const at = toElement(marker.point);
    if (marker.anchor) {
      const anchor = toElement(marker.anchor);
      context.beginPath();
      context.moveTo(anchor.x, anchor.y);
      context.lineTo(at.x, at.y);
      context.stroke();
    }
    circle(context, at, 4, chosen(marker.kind, marker.ref) ? MARKER : '#ffffff');
  }
  for (const kind of TARGET_KINDS) {
    const { target, drafts, options } = state[kind];
    if (!target || target.pick !== pick || !TARGET_ROWS[kind].fields.some((field) => drafts[field] !== target.original[field])) continue;
    const row = TARGET_DRAG_ROWS[kind];
    const from = toElement(row.at(target, target.original, options));
    const to = toElement(row.at(target, drafts, options));
    if (![from.x, from.y, to.x, to.y].every(Number.isFinite)) continue;
    context.beginPath();
    context.moveTo(from.x, from.y);
    context.lineTo(to.x, to.y);
    context.stroke();
    circle(context, from, 5, '#ffffff');
    circle(context, to, 3, MARKER);
  }
  context.restore();
}

const numberText = (value: number | undefined) => (value === undefined ? '' : String(value));

/** A 1-based number field for a 0-based target number; empty until chosen. */
export function NumberField(props: { label: string; value: number | undefined; onNumber: (value: number) => void }) {
  const [text, setText] = useState(numberText(props.value === undefined ? undefined : props.value + 1));
  useEffect(() => setText(numberText(props.value === undefined ? undefined : props.value + 1)), [props.value]);
  return (
    <label class="field">
      <span>{props.label}</span>
      <input
        type="number"
        min="1"
        step="1"
        aria-label={props.label}
        value={text}
        onInput={(event) => {
          const next = (event.currentTarget as HTMLInputElement).value;
          setText(next);
          if (next.trim() !== '') props.onNumber(Number(next) - 1);
        }}
      />
    </label>
  );
}

/** A labelled checkbox of the sampled symbol stage's panels; ticking or clearing it calls `onChange`. */
export function Check(props: { label: string; checked: boolean; onChange: (on: boolean) => void }) {
  return (
    <label class="check">
      <input type="checkbox" checked={props.checked} onChange={(event) => props.onChange((event.currentTarget as HTMLInputElement).checked)} />
      <span>{props.label}</span>
    </label>
  );
}

const ROLES: readonly { part: 'in' | 'out'; label: string }[] = [
  { part: 'in', label: 'Incoming' },
  { part: 'out', label: 'Outgoing' },
];

/** A choice of a node's incoming or outgoing tangent, empty until one is chosen; choosing one calls `onPart`. */
function TangentRoleField(props: { label: string; value: 'in' | 'out' | undefined; onPart: (part: 'in' | 'out') => void }) {
  return (
    <label class="field">
      <span>{props.label}</span>
      <select
        aria-label={props.label}
        value={props.value ?? ''}
        onChange={(event) => {
          const part = (event.currentTarget as HTMLSelectElement).value as 'in' | 'out' | '';
          if (part) props.onPart(part);
        }}
      >
        <option value="">—</option>
        {ROLES.map((role) => (
          <option key={role.part} value={role.part}>
            {role.label}
          </option>
        ))}
      </select>
    </label>
  );
}

/**
 * One editor's fields (by default its document X and Y, named after `field`), Preview and publish buttons, and its
 * coupling, drag and author options. The fields show once the chosen target has original values for them.
 */
export function EditorRows(props: { targets: SampledTargets; kind: TargetKind; field: string; inputs?: readonly { key: string; label: string }[]; children?: preact.ComponentChildren }) {
  const { targets, kind, field } = props;
  const inputs = props.inputs ?? (['X', 'Y'] as const).map((axis) => ({ key: axis === 'X' ? 'x' : 'y', label: `Sampled symbol ${field} document ${axis}` }));
  const { editors, drag } = targets;
  const editor = editors.state.value[kind];
  const row = TARGET_ROWS[kind];
  const dragRow = TARGET_DRAG_ROWS[kind];
  const option = (name: Exclude<keyof TargetOptions, 'role'>) => (on: boolean) => {
    drag.cancel();
    editors.setOption(kind, name, on);
  };
  return (
    <div class="symbol-tools-row">
      {props.children}
      {editor.target &&
        inputs.every(({ key }) => key in editor.target!.original) &&
        inputs.map(({ key, label }) => (
          <label class="field" key={key}>
            <span>{label}</span>
            <TypedNumberInput aria-label={label} value={editor.drafts[key]} read={Number} onNumber={(value) => editors.type(kind, key, value)} />
          </label>
        ))}
      <button type="button" disabled={!editors.can(kind)} onClick={() => editors.preview(kind)}>
        {row.previewLabel}
      </button>
      <button type="button" disabled={!editors.can(kind)} onClick={() => editors.publish(kind)}>
        {row.publishLabel}
      </button>
      {row.coupling && <Check label={row.coupling} checked={editor.options.coupled} onChange={option('coupled')} />}
      <Check label={dragRow.option} checked={editor.options.drag} onChange={option('drag')} />
      <Check label={dragRow.author} checked={editor.options.author} onChange={option('author')} />
      {dragRow.pairedAuthor && <Check label={dragRow.pairedAuthor} checked={editor.options.paired} onChange={option('paired')} />}
    </div>
  );
}

/** The unit editors for the pick: Bezier editors on a single-contour Bezier path, compound editors on an even-odd polygon, the pivot always. */
export function SampledSymbolTargetEditors(props: { targets: SampledTargets; capture: SampledSymbolCapture | undefined; pick: string; groups: boolean }) {
  const { targets, capture, pick, groups } = props;
  const { editors } = targets;
  const state = editors.state.value;
  const handleRef = state['compound-tangent'].target?.ref;
  // The compound tangent is chosen once contour, node and handle are all given; a canvas choice fills all three.
  const [compoundRef, setCompoundRef] = useState<{ contour?: number; node?: number; part?: 'in' | 'out' }>({});
  useEffect(() => setCompoundRef(handleRef ? { ...handleRef } : {}), [handleRef]);
  if (!pick || groups || !capture || capture.disposed) return null;
  const shape = sampledShape(capture, pickedUnit(pick));
  const bezier = sampledPointRings(shape, false) !== undefined;
  const compound = sampledPointRings(shape, true) !== undefined;
  const nodeTarget = state.node.target;
  const tangentTarget = state.tangent.target;
  const tangentNode = tangentTarget?.ref.node ?? nodeTarget?.ref.node;
  const anchorRef = state['compound-anchor'].target?.ref;
  const chooseCompoundTangent = (change: { contour?: number; node?: number; part?: 'in' | 'out' }) => {
    const next = { ...compoundRef, ...change };
    setCompoundRef(next);
    if (next.contour !== undefined && next.node !== undefined && next.part !== undefined) editors.choose('compound-tangent', next);
  };
  return (
    <>
      {bezier && (
        <>
          <EditorRows targets={targets} kind="node" field="node">
            <NumberField label="Sampled symbol Bezier node number" value={nodeTarget?.ref.node} onNumber={(node) => editors.choose('node', { node })} />
          </EditorRows>
          <EditorRows targets={targets} kind="tangent" field="tangent">
            <TangentRoleField label="Sampled symbol Bezier tangent role" value={tangentTarget?.ref.part} onPart={(part) => editors.choose('tangent', { node: tangentNode, part })} />
          </EditorRows>
        </>
      )}
      {compound && (
        <>
          <EditorRows targets={targets} kind="compound-anchor" field="compound anchor">
            <NumberField label="Sampled symbol compound anchor contour number" value={anchorRef?.contour} onNumber={(contour) => editors.choose('compound-anchor', { contour, node: anchorRef?.node ?? 0 })} />
            <NumberField label="Sampled symbol compound anchor node number" value={anchorRef?.node} onNumber={(node) => editors.choose('compound-anchor', { contour: anchorRef?.contour ?? 0, node })} />
          </EditorRows>
          <EditorRows targets={targets} kind="compound-tangent" field="compound tangent">
            <NumberField label="Sampled symbol compound tangent contour number" value={handleRef?.contour} onNumber={(contour) => chooseCompoundTangent({ contour })} />
            <NumberField label="Sampled symbol compound tangent node number" value={handleRef?.node} onNumber={(node) => chooseCompoundTangent({ node })} />
            <TangentRoleField label="Existing compound tangent" value={handleRef?.part} onPart={(part) => chooseCompoundTangent({ part })} />
          </EditorRows>
        </>
      )}
      <EditorRows targets={targets} kind="pivot" field="pivot">
        <button type="button" onClick={() => editors.choose('pivot', {})}>
          Select original sampled symbol pivot
        </button>
      </EditorRows>
    </>
  );
}
