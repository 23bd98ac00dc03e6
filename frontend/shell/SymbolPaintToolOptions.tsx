// The options of the symbol artwork editor's drawing tools, shown beside its
// tool list: the Brush's size, the Paint bucket's gap, the Ink stroke's
// scope, the Eyedropper's source and "Keep sampling", and the Pen's "Smooth
// anchors on finish". Entries are kept as typed; the tools check their
// ranges when they are used.
import type { Signal } from '@preact/signals';
import { INK_SCOPES, KEEP_SAMPLING_TOOLTIP } from '../tools/paintToolOptions';
import { SMOOTH_ON_FINISH_TOOLTIP, type PenOptions } from '../tools/penTool';
import { SYMBOL_EYEDROPPER_SOURCES, type SymbolPaintOptions } from '../symbols/symbolPaintTools';

const entered = (event: Event) => Number((event.currentTarget as HTMLInputElement).value);

/** A labelled select over one option signal and its choices. */
function ChoiceField<T extends string>(props: { label: string; choice: Signal<T>; choices: readonly { id: T; label: string }[]; disabled: boolean }) {
  const { choice } = props;
  return (
    <label class="field">
      <span>{props.label}</span>
      <select value={choice.value} disabled={props.disabled} onChange={(event) => (choice.value = event.currentTarget.value as T)}>
        {props.choices.map((entry) => (
          <option key={entry.id} value={entry.id}>
            {entry.label}
          </option>
        ))}
      </select>
    </label>
  );
}

export function SymbolPaintToolOptions({ tool, options, pen, disabled }: { tool: string; options: SymbolPaintOptions; pen: PenOptions; disabled: boolean }) {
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
    return <ChoiceField label="Ink paint scope" choice={options.inkScope} choices={INK_SCOPES} disabled={disabled} />;
  }
  if (tool === 'eyedropper') {
    return (
      <>
        <ChoiceField label="Eyedropper source" choice={options.eyedropperSource} choices={SYMBOL_EYEDROPPER_SOURCES} disabled={disabled} />
        <label class="check" title={KEEP_SAMPLING_TOOLTIP}>
          <input type="checkbox" checked={options.keepSampling.value} disabled={disabled} onChange={(event) => (options.keepSampling.value = event.currentTarget.checked)} />
          Keep sampling
        </label>
      </>
    );
  }
  if (tool === 'pen') {
    return (
      <label class="check" title={SMOOTH_ON_FINISH_TOOLTIP}>
        <input type="checkbox" checked={pen.smoothOnFinish.value} disabled={disabled} onChange={(event) => (pen.smoothOnFinish.value = event.currentTarget.checked)} />
        Smooth anchors on finish
      </label>
    );
  }
  return null;
}
