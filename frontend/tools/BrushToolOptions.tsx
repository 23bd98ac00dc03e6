// The Brush's option strip under the tools panel: size and how it is
// measured, stabilizer and simplification, pressure, tilt and twist, the nib,
// the paint mode, contact opacity, covered lines and separate objects. The
// options marked as preferences are read from and written to the editor
// preferences; the nib and paint mode last for the window.
import type { BrushPaintMode } from '../geometry/geometryProtocol';
import {
  BRUSH_MINIMUM_SIZES,
  BRUSH_NIBS,
  BRUSH_PAINT_MODES,
  brushSizeHint,
  type BrushNib,
  type BrushOptions,
  type BrushPreferences,
  type PressureOpacity,
} from './brushTool';

export interface BrushToolOptionsProps {
  options: BrushOptions;
  preferences: BrushPreferences;
  setPreferences(change: Partial<BrushPreferences>): void;
  zoom: number;
}

/** A number field's entry within its range; an empty or non-numeric entry keeps the previous value. */
function entry(text: string, low: number, high: number, previous: number): number {
  const value = Number(text);
  return text.trim() === '' || !Number.isFinite(value) ? previous : Math.min(high, Math.max(low, value));
}

type NumberPreference = 'brushSize' | 'stabilization' | 'brushSmoothing' | 'brushResponse' | 'contactOpacityMinimum' | 'contactOpacityResponse';
type SwitchPreference = 'brushScreenSize' | 'brushOptimize' | 'pressureSize' | 'tiltNib' | 'twistNib' | 'removeCoveredStrokes';

export function BrushToolOptions({ options, preferences, setPreferences, zoom }: BrushToolOptionsProps) {
  const size = brushSizeHint(preferences.brushSize, zoom, preferences.brushScreenSize);
  const numberField = (field: NumberPreference, label: string, low: number, high: number, step = 1) => (
    <label>
      {label}
      <input
        type="number"
        min={low}
        max={high}
        step={step}
        value={preferences[field]}
        onChange={(event) => setPreferences({ [field]: entry(event.currentTarget.value, low, high, preferences[field]) })}
      />
    </label>
  );
  const switchField = (field: SwitchPreference, label: string, title?: string) => (
    <label title={title}>
      <input type="checkbox" checked={preferences[field]} onChange={(event) => setPreferences({ [field]: event.currentTarget.checked })} />
      {label}
    </label>
  );
  return (
    <div class="shape-tool-options brush-tool-options" role="group" aria-label="Brush options">
      {numberField('brushSize', 'Size', 1, 200)}
      {switchField('brushScreenSize', 'Keep brush size on screen')}
      <p class="brush-size-hint">{size.hint}</p>
      <p class="brush-size-readout" aria-live="polite">
        {size.readout}
      </p>
      {numberField('stabilization', 'Stabilizer', 0, 100)}
      {numberField('brushSmoothing', 'Simplify %', 0, 200)}
      {switchField('brushOptimize', 'Optimize')}
      {switchField('pressureSize', 'Pressure controls size')}
      <label>
        Minimum size
        <select value={String(preferences.minimumSize)} onChange={(event) => setPreferences({ minimumSize: Number(event.currentTarget.value) })}>
          {BRUSH_MINIMUM_SIZES.map((choice) => (
            <option key={choice.label} value={String(choice.value)}>
              {choice.label}
            </option>
          ))}
          {!BRUSH_MINIMUM_SIZES.some((choice) => choice.value === preferences.minimumSize) && (
            <option value={String(preferences.minimumSize)}>{`${Math.round(preferences.minimumSize * 1000) / 10}%`}</option>
          )}
        </select>
      </label>
      {numberField('brushResponse', 'Response', 0.25, 4, 0.25)}
      {switchField('tiltNib', 'Tilt controls nib')}
      {switchField('twistNib', 'Twist rotates nib')}
      <label>
        Nib
        <select value={options.nib.value} onChange={(event) => (options.nib.value = event.currentTarget.value as BrushNib)}>
          {BRUSH_NIBS.map((choice) => (
            <option key={choice.nib} value={choice.nib}>
              {choice.label}
            </option>
          ))}
        </select>
      </label>
      <label>
        Nib angle
        <input
          type="number"
          min={-180}
          max={180}
          value={options.nibAngle.value}
          onChange={(event) => (options.nibAngle.value = entry(event.currentTarget.value, -180, 180, options.nibAngle.value))}
        />
      </label>
      <label>
        Paint mode
        <select value={options.paintMode.value} onChange={(event) => (options.paintMode.value = event.currentTarget.value as BrushPaintMode)}>
          {BRUSH_PAINT_MODES.map((choice) => (
            <option key={choice.mode} value={choice.mode}>
              {choice.label}
            </option>
          ))}
        </select>
      </label>
      <label>
        Pressure opacity
        <select value={preferences.pressureOpacity} onChange={(event) => setPreferences({ pressureOpacity: event.currentTarget.value as PressureOpacity })}>
          <option value="off">Off</option>
          <option value="initial">At stroke start</option>
          <option value="continuous">Throughout stroke</option>
        </select>
      </label>
      {preferences.pressureOpacity !== 'off' && (
        <>
          {numberField('contactOpacityMinimum', 'Minimum opacity %', 0, 100)}
          {numberField('contactOpacityResponse', 'Opacity response', 0.25, 4, 0.25)}
        </>
      )}
      {switchField('removeCoveredStrokes', 'Remove covered lines', 'In Merge Drawing, new solid fills and Normal Brush paint remove the portions of earlier lines they cover.')}
      <label>
        <input type="checkbox" checked={options.objects.value} onChange={(event) => (options.objects.value = event.currentTarget.checked)} />
        Separate brush objects
      </label>
    </div>
  );
}
