// The options of the symbol artwork editor's paint tools, shown beside its
// tool list: the Brush's size, the Paint bucket's gap, the Ink stroke's
// scope and the Eyedropper's source. Entries are kept as typed; the tools
// check their ranges when they are used.
import { INK_SCOPES, type EyedropperSource, type InkScope } from '../tools/paintToolOptions';
import { SYMBOL_EYEDROPPER_SOURCES, type SymbolPaintOptions } from '../symbols/symbolPaintTools';

const entered = (event: Event) => Number((event.currentTarget as HTMLInputElement).value);
const chosen = (event: Event) => (event.currentTarget as HTMLSelectElement).value;

export function SymbolPaintToolOptions({ tool, options, disabled }: { tool: string; options: SymbolPaintOptions; disabled: boolean }) {
  if (tool === 'brush') {
    return (
      <label class="field">
        <span>Brush size</span>
        <input type="number" min={1} max={1000} step="any" disabled={disabled} value={options.brushSize.value} onChange={(event) => (options.brushSize.value = entered(event))} />
      </label>
    );
  }
  if (tool === 'bucket') {
    return (
      <label class="field" title="Bucket gap tolerance">
        <span>Close gaps up to</span>
        <input type="number" min={0} max={40} step="any" disabled={disabled} value={options.gap.value} onChange={(event) => (options.gap.value = entered(event))} />
      </label>
    );
  }
  if (tool === 'ink') {
    return (
      <label class="field">
        <span>Ink paint scope</span>
        <select value={options.inkScope.value} disabled={disabled} onChange={(event) => (options.inkScope.value = chosen(event) as InkScope)}>
          {INK_SCOPES.map((scope) => (
            <option key={scope.id} value={scope.id}>
              {scope.label}
            </option>
          ))}
        </select>
      </label>
    );
  }
  if (tool === 'eyedropper') {
    return (
      <label class="field">
        <span>Eyedropper source</span>
        <select value={options.eyedropperSource.value} disabled={disabled} onChange={(event) => (options.eyedropperSource.value = chosen(event) as EyedropperSource)}>
          {SYMBOL_EYEDROPPER_SOURCES.map((source) => (
            <option key={source.id} value={source.id}>
              {source.label}
            </option>
          ))}
        </select>
      </label>
    );
  }
  return null;
}
