// The option strip of the Selection and Lasso tools under the tools panel:
// "Selection layers" and "Gesture" for the Selection tool (both preferences),
// and the Lasso's mode, selection mode and paint-region switches.
import './selectionToolOptions.css';
import type { ToolId } from '../tools/toolTable';
import type { SelectionMode } from './selectionModel';
import type { LassoOptions } from './selectionTool';
import type { SelectionGesture } from './selectionDrag';

export interface SelectionToolOptionsProps {
  tool: ToolId;
  selectionLayers: 'active' | 'visible';
  gesture: SelectionGesture;
  setSelectionLayers(layers: 'active' | 'visible'): void;
  setGesture(gesture: SelectionGesture): void;
  lasso: LassoOptions;
  /** A polygon is unfinished: "Finish polygon" and "Cancel polygon" show. */
  polygonOpen: boolean;
  finishPolygon(): void;
  cancelPolygon(): void;
}

const GESTURES: readonly [SelectionGesture, string][] = [
  ['box', 'Marquee'],
  ['lasso', 'Lasso'],
  ['polygon', 'Polygon'],
];

const MODES: readonly [SelectionMode, string][] = [
  ['replace', 'Replace'],
  ['add', 'Add'],
  ['subtract', 'Subtract'],
  ['intersect', 'Intersect'],
];

const valueOf = (event: Event) => (event.currentTarget as HTMLSelectElement).value;
const checkedOf = (event: Event) => (event.currentTarget as HTMLInputElement).checked;

export function SelectionToolOptions(props: SelectionToolOptionsProps) {
  const { tool, lasso } = props;
  if (tool !== 'select' && tool !== 'lasso') return null;
  const polygonButtons = props.polygonOpen && (
    <>
      <button type="button" onClick={props.finishPolygon}>
        Finish polygon
      </button>
      <button type="button" onClick={props.cancelPolygon}>
        Cancel polygon
      </button>
    </>
  );
  if (tool === 'select') {
    return (
      <div class="shape-tool-options selection-tool-options" role="group" aria-label="Selection options">
        <label>
          Selection layers
          <select value={props.selectionLayers} onChange={(event) => props.setSelectionLayers(valueOf(event) as 'active' | 'visible')}>
            <option value="active">Active layer</option>
            <option value="visible">Visible unlocked layers</option>
          </select>
        </label>
        <label>
          Gesture
          <select value={props.gesture} onChange={(event) => props.setGesture(valueOf(event) as SelectionGesture)}>
            {GESTURES.map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </select>
        </label>
        {polygonButtons}
      </div>
    );
  }
  return (
    <div class="shape-tool-options selection-tool-options" role="group" aria-label="Lasso options">
      <label>
        Lasso mode
        <select value={lasso.mode.value} onChange={(event) => (lasso.mode.value = valueOf(event) as 'freehand' | 'polygon')}>
          <option value="freehand">Freehand</option>
          <option value="polygon">Polygon</option>
        </select>
      </label>
      <label>
        Lasso selection mode
        <select value={lasso.selectionMode.value} onChange={(event) => (lasso.selectionMode.value = valueOf(event) as SelectionMode)}>
          {MODES.map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </select>
      </label>
      <label>
        <input type="checkbox" checked={lasso.partialRegion.value} onChange={(event) => (lasso.partialRegion.value = checkedOf(event))} />
        Partial paint region
      </label>
      <label>
        <input type="checkbox" checked={lasso.dragRegion.value} onChange={(event) => (lasso.dragRegion.value = checkedOf(event))} />
        Drag paint region
      </label>
      {polygonButtons}
    </div>
  );
}
