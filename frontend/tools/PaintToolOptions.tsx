// The option strip of the Pen and the paint tools under the tools panel:
// the Pen's smoothing on finish, the bucket's gap, the ink scope, the
// Eraser's diameter, mode and selection restriction, and the Eyedropper's
// source and keep-sampling switch.
import { ERASER_MODES, EYEDROPPER_SOURCES, INK_SCOPES, KEEP_SAMPLING_TOOLTIP, type EraserMode, type EyedropperSource, type InkScope, type PaintToolOptions as Options } from './paintToolOptions';
import { SMOOTH_ON_FINISH_TOOLTIP, type PenOptions } from './penTool';
import type { ToolId } from './toolTable';

export interface PaintToolOptionsProps {
  tool: ToolId;
  options: Options;
  pen: PenOptions;
}

/** A number entry; a blank or non-numeric entry keeps the previous value (the tools check the range). */
function numberEntry(text: string, previous: number): number {
  const value = Number(text);
  return text.trim() === '' || !Number.isFinite(value) ? previous : value;
}

const checked = (event: Event) => (event.currentTarget as HTMLInputElement).checked;
const chosen = (event: Event) => (event.currentTarget as HTMLSelectElement).value;

export function PaintToolOptions({ tool, options, pen }: PaintToolOptionsProps) {
  if (tool === 'pen') {
    return (
      <div class="shape-tool-options" role="group" aria-label="Pen options">
        <label title={SMOOTH_ON_FINISH_TOOLTIP}>
          <input type="checkbox" checked={pen.smoothOnFinish.value} onChange={(event) => (pen.smoothOnFinish.value = checked(event))} />
          Smooth anchors on finish
        </label>
      </div>
    );
  }
  if (tool === 'bucket') {
    return (
      <div class="shape-tool-options" role="group" aria-label="Paint bucket options">
        <label title="Bucket gap tolerance">
          Close gaps up to
          <input
            type="number"
            min={0}
            max={40}
            value={options.gap.value}
            onChange={(event) => (options.gap.value = numberEntry((event.currentTarget as HTMLInputElement).value, options.gap.value))}
          />
        </label>
      </div>
    );
  }
  if (tool === 'ink') {
    return (
      <div class="shape-tool-options" role="group" aria-label="Ink bottle options">
        <label>
          Ink paint scope
          <select value={options.inkScope.value} onChange={(event) => (options.inkScope.value = chosen(event) as InkScope)}>
            {INK_SCOPES.map((scope) => (
              <option key={scope.id} value={scope.id}>
                {scope.label}
              </option>
            ))}
          </select>
        </label>
      </div>
    );
  }
  if (tool === 'eraser') {
    return (
      <div class="shape-tool-options" role="group" aria-label="Eraser options">
        <label>
          Eraser diameter
          <input
            type="number"
            min={2}
            max={200}
            value={options.eraserDiameter.value}
            onChange={(event) =>
              (options.eraserDiameter.value = numberEntry((event.currentTarget as HTMLInputElement).value, options.eraserDiameter.value))
            }
          />
        </label>
        <label>
          Eraser mode
          <select value={options.eraserMode.value} onChange={(event) => (options.eraserMode.value = chosen(event) as EraserMode)}>
            {ERASER_MODES.map((mode) => (
              <option key={mode.id} value={mode.id}>
                {mode.label}
              </option>
            ))}
          </select>
        </label>
        <label>
          <input type="checkbox" checked={options.selectedOnly.value} onChange={(event) => (options.selectedOnly.value = checked(event))} />
          Erase selected only
        </label>
      </div>
    );
  }
  if (tool === 'eyedropper') {
    return (
      <div class="shape-tool-options" role="group" aria-label="Eyedropper options">
        <label>
          Eyedropper source
          <select value={options.eyedropperSource.value} onChange={(event) => (options.eyedropperSource.value = chosen(event) as EyedropperSource)}>
            {EYEDROPPER_SOURCES.map((source) => (
              <option key={source.id} value={source.id}>
                {source.label}
              </option>
            ))}
          </select>
        </label>
        <label title={KEEP_SAMPLING_TOOLTIP}>
          <input type="checkbox" checked={options.keepSampling.value} onChange={(event) => (options.keepSampling.value = checked(event))} />
          Keep sampling
        </label>
      </div>
    );
  }
  return null;
}
