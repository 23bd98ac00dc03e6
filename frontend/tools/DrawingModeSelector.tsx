// The stage toolbar's "Drawing mode" selector and, with the Pencil, its mode,
// Simplify % and Optimize.
import { changeDrawingMode, shownDrawingMode, type DrawingMode, type DrawingModeHost } from './drawingModes';
import type { PencilMode } from './pencilTool';

export interface DrawingModeSelectorProps {
  host: DrawingModeHost;
  smoothing: number;
  optimize: boolean;
  setSmoothing(value: number): void;
  setOptimize(on: boolean): void;
}

export function DrawingModeSelector({ host, smoothing, optimize, setSmoothing, setOptimize }: DrawingModeSelectorProps) {
  const pencil = host.tools.tool.value === 'path';
  return (
    <div class="drawing-mode-controls">
      <label>
        Drawing mode
        <select
          value={shownDrawingMode(host)}
          onChange={(event) => {
            const select = event.currentTarget as HTMLSelectElement;
            changeDrawingMode(host, select.value as DrawingMode);
            // A refused change leaves the layer's mode as it was: show that mode again.
            select.value = shownDrawingMode(host);
          }}
        >
          <option value="object">Object drawing</option>
          <option value="merge">Merge · experimental</option>
        </select>
      </label>
      {pencil && (
        <>
          <label>
            Pencil mode
            <select value={host.pencil.mode.value} onChange={(event) => (host.pencil.mode.value = (event.currentTarget as HTMLSelectElement).value as PencilMode)}>
              <option value="ink">Off (Ink)</option>
              <option value="smooth">Simplify</option>
              <option value="straight">Straight line</option>
            </select>
          </label>
          <label>
            Simplify %
            <input
              type="number"
              min={0}
              max={200}
              disabled={host.pencil.mode.value !== 'smooth'}
              value={smoothing}
              onChange={(event) => setSmoothing(Number((event.currentTarget as HTMLInputElement).value))}
            />
          </label>
          <label>
            <input type="checkbox" checked={optimize} onChange={(event) => setOptimize((event.currentTarget as HTMLInputElement).checked)} />
            Optimize
          </label>
        </>
      )}
    </div>
  );
}
