// The value controls of the Motion panel: the easing, the rotation (direction,
// turns and rigid groups), and the motion path with its path operations and
// a canvas of draggable handles with freehand waypoint capture.
import type { Signal } from '@preact/signals';
import { useEffect, useRef, useState } from 'preact/hooks';
import type { MotionPath } from '../document/motionPath';
import type { Point, Shape } from '../document/records';
import type { MotionRotation } from '../document/rotation';
import { keyboardHandleTravel } from '../document/documentSettings';
import {
  addWaypoint,
  alignJoins,
  copyStageGuide,
  DEFAULT_FIT_TOLERANCE,
  fitWaypointCurves,
  FreehandCapture,
  groupPreviewRoute,
  moveHandle,
  NEW_POSITION_PATH,
  pathCurveText,
  pathHandles,
  removeWaypoint,
  rigidGroupsLabel,
  setGroupDepth,
  setPathSwitch,
  setRotationDirection,
  setRotationSwitch,
  setRotationTurns,
  type PathHandle,
  type PathSwitch,
  type RotationSwitch,
} from '../motion/motionControls';
import type { StagePathEditing } from './stagePath';

export function Check(props: { label: string; checked: boolean; disabled?: boolean; onChange: (checked: boolean) => void }) {
  return (
    <label class="field checkbox">
      <input type="checkbox" checked={props.checked} disabled={props.disabled} onChange={(event) => props.onChange(event.currentTarget.checked)} />
      <span>{props.label}</span>
    </label>
  );
}

export function TextInput(props: { label: string; value: string; placeholder?: string; onCommit: (value: string) => void }) {
  return (
    <label class="field">
      <span>{props.label}</span>
      <input type="text" aria-label={props.label} value={props.value} placeholder={props.placeholder} onChange={(event) => props.onCommit(event.currentTarget.value)} />
    </label>
  );
}

export function WholeNumber(props: { label: string; value: number; min?: number; max?: number; onCommit: (value: number) => void }) {
  return (
    <label class="field">
      <span>{props.label}</span>
      <input
        type="number"
        aria-label={props.label}
        step={1}
        min={props.min ?? 0}
        max={props.max}
        value={String(props.value)}
        onChange={(event) => {
          const value = Number(event.currentTarget.value);
          if (event.currentTarget.value.trim() !== '' && Number.isSafeInteger(value) && value >= (props.min ?? 0)) props.onCommit(value);
          else event.currentTarget.value = String(props.value);
        }}
      />
    </label>
  );
}

/** The rotation control: direction, extra turns and the rigid-group switches. */
export function RotationControl({ label = 'Motion rotation', value, onChange }: { label?: string; value: MotionRotation; onChange: (value: MotionRotation) => void }) {
  const toggle = (control: RotationSwitch, on: boolean) => onChange(setRotationSwitch(value, control, on));
  const rigid = value.rigidGroups === true;
  return (
    <fieldset class="motion-control">
      <legend>{label}</legend>
      <label class="field">
        <span>Rotation</span>
        <select aria-label={`${label} Rotation`} value={value.direction} onChange={(event) => onChange(setRotationDirection(value, event.currentTarget.value as MotionRotation['direction']))}>
          <option value="shortest">Shortest</option>
          <option value="clockwise">Clockwise</option>
          <option value="counterclockwise">Counterclockwise</option>
        </select>
      </label>
      {value.direction !== 'shortest' && <WholeNumber label={`${label} Extra full turns`} value={value.turns} onCommit={(turns) => onChange(setRotationTurns(value, turns))} />}
      <Check label={`${label} ${rigidGroupsLabel(value)}`} checked={rigid} onChange={(on) => toggle('rigidGroups', on)} />
      {rigid && (
        <>
          <WholeNumber label={`${label} Group nesting level`} value={value.groupDepth ?? 0} onCommit={(depth) => onChange(setGroupDepth(value, depth))} />
          <Check label={`${label} Scale groups uniformly`} checked={value.uniformGroupScale === true} onChange={(on) => toggle('uniformGroupScale', on)} />
          <Check label={`${label} Scale group X and Y independently`} checked={value.axisGroupScale === true} onChange={(on) => toggle('axisGroupScale', on)} />
          {value.axisGroupScale === true && <Check label={`${label} Shear group axes`} checked={value.axisGroupShear === true} onChange={(on) => toggle('axisGroupShear', on)} />}
          <Check label={`${label} Custom rigid pivot`} checked={value.rigidPivot !== undefined} onChange={(on) => toggle('customPivot', on)} />
          {value.rigidPivot &&
            (['x', 'y'] as const).map((axis) => (
              <label class="field" key={axis}>
                <span>{`Pivot offset ${axis.toUpperCase()}`}</span>
                <input
                  type="number"
                  aria-label={`${label} Pivot offset ${axis.toUpperCase()}`}
                  step="any"
                  value={String(value.rigidPivot![axis])}
                  onChange={(event) => {
                    const next = Number(event.currentTarget.value);
                    if (Number.isFinite(next)) onChange({ ...value, rigidPivot: { ...value.rigidPivot!, [axis]: next } });
                  }}
                />
              </label>
            ))}
          <Check label={`${label} Use group leaders' saved pivots`} checked={value.savedGroupPivots === true} onChange={(on) => toggle('savedGroupPivots', on)} />
        </>
      )}
    </fieldset>
  );
}

export interface PathEndpoints {
  /** The first artwork item of the active track at the start and at the end key. */
  start?: Shape;
  end?: Shape;
  /** Every artwork item of the active track at the start and at the end key, for the rigid-group preview. */
  startItems?: readonly Shape[];
  endItems?: readonly Shape[];
  /** Open paths and Bezier paths exposed on the stage, offered as guides. */
  guides: readonly Shape[];
}

const origin = (shape: Shape | undefined): Point | undefined => (shape ? { x: shape.x, y: shape.y } : undefined);

/** The motion path control: the path switches, path operations and the canvas. */
export function PathControl({
  label = 'Motion path',
  value,
  endpoints,
  rotation,
  stage,
  onChange,
}: {
  label?: string;
  value: MotionPath | undefined;
  endpoints: PathEndpoints;
  /** The rotation value; with rigid groups on, the canvas draws the group preview. */
  rotation?: MotionRotation;
  /** Receives the path drawn over the stage while the control shows one. */
  stage?: Signal<StagePathEditing | null>;
  onChange: (value: MotionPath | undefined) => void;
}) {
  const [message, setMessage] = useState('');
  const [tolerance, setTolerance] = useState(DEFAULT_FIT_TOLERANCE);
  const [guideId, setGuideId] = useState('');
  // Freehand capture mode: a press in the canvas or on the stage records waypoints.
  const [capturing, setCapturing] = useState(false);
  const start = origin(endpoints.start);
  const end = origin(endpoints.end);
  const anchorStart = start ?? { x: 0, y: 0 };
  const anchorEnd = end ?? { x: 0, y: 0 };
  const attempt = (change: () => MotionPath, fallback: string) => {
    try {
      onChange(change());
      setMessage('');
    } catch (error) {
      setMessage(error instanceof Error && error.message ? error.message : fallback);
    }
  };
  const group = groupRoute(endpoints, rotation);
  useEffect(() => {
    if (!stage) return;
    stage.value = value && start && end ? { path: value, start, end, group: group.route, change: onChange, capturing, setCapturing, report: setMessage } : null;
  });
  useEffect(
    () => () => {
      if (stage) stage.value = null;
    },
    [stage],
  );
  const toggle = (control: PathSwitch, on: boolean) => value && onChange(setPathSwitch(value, control, on, anchorStart, anchorEnd));
  return (
    <fieldset class="motion-control">
      <legend>{label}</legend>
      <Check label={`${label} Position path`} checked={value !== undefined} onChange={(on) => onChange(on ? { ...NEW_POSITION_PATH } : undefined)} />
      {value && (
        <fieldset class="motion-control">
          <legend>Path control offsets</legend>
          <Check label={`${label} Waypoint segments`} checked={value.waypoints !== undefined} onChange={(on) => toggle('waypoints', on)} />
          {value.waypoints && (
            <>
              <Check label={`${label} Curve through waypoints`} checked={value.curvedWaypoints === true} onChange={(on) => toggle('curvedWaypoints', on)} />
              <div class="button-row">
                <button type="button" onClick={() => onChange(addWaypoint(value, anchorStart, anchorEnd))}>
                  Add waypoint
                </button>
                <button type="button" onClick={() => onChange(removeWaypoint(value))}>
                  Remove waypoint
                </button>
              </div>
              {value.curvedWaypoints === true && <Check label={`${label} Custom curve handles`} checked={value.waypointTangents !== undefined} onChange={(on) => toggle('waypointTangents', on)} />}
              {value.waypointTangents && (
                <Check label={`${label} Independent incoming waypoint handles`} checked={value.waypointIncoming !== undefined} onChange={(on) => toggle('waypointIncoming', on)} />
              )}
            </>
          )}
          <Check label={`${label} Even distance along path`} checked={value.distance === true} onChange={(on) => toggle('distance', on)} />
          <Check label={`${label} Add path tangent rotation`} checked={value.tangent === true} onChange={(on) => toggle('tangent', on)} />
          <div class="button-row">
            <button type="button" onClick={() => attempt(() => alignJoins(value, 'tangent', start, end), 'Join alignment failed.')}>
              Align joins for tangent rotation
            </button>
            <button type="button" onClick={() => attempt(() => alignJoins(value, 'match', start, end), 'Join alignment failed.')}>
              Match join directions and lengths
            </button>
          </div>
          <label class="field">
            <span>Stage guide</span>
            <select aria-label={`${label} Stage guide`} value={guideId} onChange={(event) => setGuideId(event.currentTarget.value)}>
              <option value="">Choose open artwork path</option>
              {endpoints.guides.map((guide) => (
                <option key={guide.id} value={guide.id}>
                  {guide.id}
                </option>
              ))}
            </select>
          </label>
          <button type="button" onClick={() => attempt(() => copyStageGuide(value, endpoints.guides.find((guide) => guide.id === guideId), start, end), 'Guide could not be copied.')}>
            Copy stage guide
          </button>
          {value.waypoints && value.curvedWaypoints !== true && (
            <>
              <label class="field">
                <span>Fit tolerance</span>
                <input
                  type="number"
                  aria-label={`${label} Fit tolerance`}
                  step={0.05}
                  min={0.05}
                  value={String(tolerance)}
                  onChange={(event) => {
                    const next = Number(event.currentTarget.value);
                    if (Number.isFinite(next)) setTolerance(next);
                  }}
                />
              </label>
              <button type="button" onClick={() => attempt(() => (start && end ? fitWaypointCurves(value, start, end, tolerance) : value), 'Path fitting failed. Previous settings kept.')}>
                Fit waypoint curves
              </button>
            </>
          )}
          {start && end && <PathCanvas label={label} path={value} start={start} end={end} group={group.route} capturing={capturing} setCapturing={setCapturing} onChange={onChange} onMessage={setMessage} />}
        </fieldset>
      )}
      {message !== '' && (
        <p class="hint" role="alert">
          {message}
        </p>
      )}
      {value && group.error !== '' && (
        <p class="hint" role="alert">
          {group.error}
        </p>
      )}
    </fieldset>
  );
}

/** The rigid-group preview's route when rigid groups are on, or the sentence that refused it. */
function groupRoute(endpoints: PathEndpoints, rotation: MotionRotation | undefined): { route?: Point[]; error: string } {
  if (rotation?.rigidGroups !== true || !endpoints.startItems || !endpoints.endItems) return { error: '' };
  try {
    return { route: groupPreviewRoute(endpoints.startItems, endpoints.endItems, rotation), error: '' };
  } catch (error) {
    return { error: `${error instanceof Error ? error.message : String(error)} Artwork and settings are unchanged.` };
  }
}

interface View {
  x: number;
  y: number;
  size: number;
}

/** The canvas view: the bounds of every drawn point, each side at least 100 units, with a 15 % margin. */
function canvasView(points: readonly Point[]): View {
  const xs = points.map((p) => p.x);
  const ys = points.map((p) => p.y);
  const left = Math.min(...xs);
  const top = Math.min(...ys);
  const width = Math.max(100, Math.max(...xs) - left);
  const height = Math.max(100, Math.max(...ys) - top);
  const larger = Math.max(width, height);
  const margin = larger * 0.15;
  return { x: left - margin, y: top - margin, size: larger + 2 * margin };
}

/** The path drawn in the panel with draggable, keyboard-movable handles and freehand waypoint capture. */
function PathCanvas({
  label,
  path,
  start,
  end,
  group,
  capturing,
  setCapturing,
  onChange,
  onMessage,
}: {
  label: string;
  path: MotionPath;
  start: Point;
  end: Point;
  /** The rigid-group preview's route, drawn dashed beside the path. */
  group?: readonly Point[];
  capturing: boolean;
  setCapturing: (on: boolean) => void;
  onChange: (path: MotionPath) => void;
  onMessage: (text: string) => void;
}) {
  const svg = useRef<SVGSVGElement>(null);
  const drag = useRef<{ handle: PathHandle; from: Point; held: MotionPath; matrix: string } | null>(null);
  const capture = useRef<FreehandCapture | null>(null);
  const handles = pathHandles(path, start, end);
  const view = canvasView([start, end, ...handles.map((handle) => handle.point), ...(group ?? [])]);
  const toDocument = (event: PointerEvent): Point | null => {
    const element = svg.current;
    const matrix = element?.getScreenCTM();
    if (!element || !matrix) return null;
    const point = element.createSVGPoint();
    point.x = event.clientX;
    point.y = event.clientY;
    const mapped = point.matrixTransform(matrix.inverse());
    return { x: mapped.x, y: mapped.y };
  };
  const matrixText = () => String(svg.current?.getScreenCTM()?.toString() ?? '');
  const endDrag = (restore: boolean) => {
    if (drag.current && restore) onChange(drag.current.held);
    drag.current = null;
  };
  return (
    <div class="path-canvas">
      <svg
        ref={svg}
        viewBox={`${view.x} ${view.y} ${view.size} ${view.size}`}
        width={200}
        height={200}
        role="group"
        aria-label={`${label} canvas`}
        class={capturing ? 'capturing' : undefined}
        onPointerDown={(event) => {
          if (!capturing || event.button !== 0) return;
          const point = toDocument(event);
          capture.current = new FreehandCapture(matrixText());
          (event.currentTarget as Element).setPointerCapture(event.pointerId);
          try {
            if (point) capture.current.add(point);
          } catch (error) {
            capture.current = null;
            onMessage((error as Error).message);
          }
        }}
        onPointerMove={(event) => {
          const running = capture.current;
          if (running) {
            const point = toDocument(event);
            try {
              running.add(point ?? { x: NaN, y: NaN }, matrixText());
            } catch (error) {
              capture.current = null;
              onMessage((error as Error).message);
            }
            return;
          }
          const moving = drag.current;
          if (!moving) return;
          const point = toDocument(event);
          if (!point || matrixText() !== moving.matrix || !Number.isFinite(point.x) || !Number.isFinite(point.y)) {
            endDrag(true);
            return;
          }
          onChange(moveHandle(moving.held, moving.handle, point.x - moving.from.x, point.y - moving.from.y));
        }}
        onPointerUp={() => {
          const running = capture.current;
          if (running) {
            capture.current = null;
            try {
              onChange(running.finish(path, start));
              onMessage('');
              setCapturing(false);
            } catch (error) {
              onMessage((error as Error).message);
            }
            return;
          }
          endDrag(false);
        }}
        onLostPointerCapture={() => {
          capture.current = null;
          endDrag(true);
        }}
      >
        <path d={pathCurveText(path, start, end)} fill="none" stroke="currentColor" stroke-width={view.size / 200} />
        {group && (
          <polyline
            class="group-preview"
            points={group.map((p) => `${p.x},${p.y}`).join(' ')}
            fill="none"
            stroke="currentColor"
            stroke-width={view.size / 200}
            stroke-dasharray={`${view.size / 50} ${view.size / 50}`}
          />
        )}
        {[start, end].map((point, index) => (
          <circle key={`end${index}`} cx={point.x} cy={point.y} r={view.size * 0.012} fill="currentColor" />
        ))}
        {handles.map((handle) => (
          <circle
            key={handle.name}
            class="path-handle"
            cx={handle.point.x}
            cy={handle.point.y}
            r={view.size * 0.025}
            tabIndex={0}
            role="button"
            aria-label={`${label} ${handle.name}`}
            onPointerDown={(event) => {
              if (capturing || event.button !== 0) return;
              event.stopPropagation();
              const from = toDocument(event);
              if (!from) return;
              svg.current?.setPointerCapture(event.pointerId);
              drag.current = { handle, from, held: path, matrix: matrixText() };
            }}
            onKeyDown={(event) => {
              if (event.key === 'Escape' && drag.current) {
                endDrag(true);
                return;
              }
              const move = keyboardHandleTravel(event.key, { shift: event.shiftKey, alt: false, ctrl: false, meta: false });
              if (!move) return;
              event.preventDefault();
              onChange(moveHandle(path, handle, move.dx, move.dy));
            }}
          />
        ))}
      </svg>
      <button
        type="button"
        onClick={() => {
          capture.current = null;
          setCapturing(!capturing);
        }}
        onKeyDown={(event) => {
          if (event.key === 'Escape' && capturing) {
            capture.current = null;
            setCapturing(false);
          }
        }}
      >
        {capturing ? 'Cancel freehand capture' : 'Draw freehand waypoints'}
      </button>
    </div>
  );
}
