// The shape tools' option strip under the tools panel: the no-stroke flag and
// "Remove covered lines" for every shape tool, the corner radius of the
// Rounded rectangle, and the Polystar's point count and inner radius.
import { STAR_INNER_RADII, type ShapeToolOptions as Options } from './shapeTools';
import type { ToolId } from './toolTable';
import type { ToolState } from './toolState';

export interface ShapeToolOptionsProps {
  tool: ToolId;
  tools: ToolState;
  options: Options;
  removeCoveredStrokes: boolean;
  setRemoveCoveredStrokes(on: boolean): void;
}

const SHAPE_TOOLS: readonly ToolId[] = ['line', 'rectangle', 'rounded', 'ellipse', 'star'];

/** A number field's value clamped to its range; a non-numeric entry keeps the previous value. */
function clampedEntry(text: string, low: number, high: number, previous: number): number {
  const value = Number(text);
  return text.trim() === '' || !Number.isFinite(value) ? previous : Math.min(high, Math.max(low, value));
}

export function ShapeToolOptions({ tool, tools, options, removeCoveredStrokes, setRemoveCoveredStrokes }: ShapeToolOptionsProps) {
  if (!SHAPE_TOOLS.includes(tool)) return null;
  return (
    <div class="shape-tool-options" role="group" aria-label="Shape options">
      <button
        type="button"
        class="shape-tool-option"
        aria-pressed={tools.noStroke.value}
        title="No stroke for new shapes"
        aria-label="No stroke for new shapes"
        onClick={() => (tools.noStroke.value = !tools.noStroke.value)}
      >
        <span aria-hidden="true">⊘</span>
      </button>
      <label title="In Merge Drawing, new solid fills and Normal Brush paint remove the portions of earlier lines they cover.">
        <input type="checkbox" checked={removeCoveredStrokes} onChange={(event) => setRemoveCoveredStrokes((event.currentTarget as HTMLInputElement).checked)} />
        Remove covered lines
      </label>
      {tool === 'rounded' && (
        <label>
          Corner radius
          <input
            type="number"
            min={0}
            max={1000}
            value={options.cornerRadius.value}
            onChange={(event) => (options.cornerRadius.value = clampedEntry((event.currentTarget as HTMLInputElement).value, 0, 1000, options.cornerRadius.value))}
          />
        </label>
      )}
      {tool === 'star' && (
        <>
          <label>
            Star points
            <input
              type="number"
              min={3}
              max={32}
              value={options.starPoints.value}
              onChange={(event) => (options.starPoints.value = Math.floor(clampedEntry((event.currentTarget as HTMLInputElement).value, 3, 32, options.starPoints.value)))}
            />
          </label>
          <label>
            Star inner radius
            <select value={String(options.starInnerRadius.value)} onChange={(event) => (options.starInnerRadius.value = Number((event.currentTarget as HTMLSelectElement).value))}>
              {STAR_INNER_RADII.map((choice) => (
                <option key={choice.label} value={String(choice.value)}>
                  {choice.label}
                </option>
              ))}
            </select>
          </label>
        </>
      )}
    </div>
  );
}
